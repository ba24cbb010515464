#include "tools/foliotool/Command.h"
#include "tools/foliotool/ServerTool.h"

namespace {

int Login(QStringList args) {
    TToolPrompt prompt(true);
    auto flows = MakeToolFlows(args);
    if (!args.contains(QStringLiteral("--email")) || !args.contains(QStringLiteral("--password")))
        return Fail(QStringLiteral("usage: login PACKAGE --email E --password P [--server URL] [--ca FILE]"));
    QStringList rest = args;
    TakeOption(rest, QStringLiteral("--email"));
    TakeOption(rest, QStringLiteral("--password"));
    if (rest.size() != 1)
        return Fail(QStringLiteral("usage: login PACKAGE --email E --password P [--server URL] [--ca FILE]"));
    auto set = LoadToolPackage(rest[0]);
    if (ToolLogin(*flows, *set, args) != TToolLogin::Accepted)
        return 1;
    Print(set->fIsSuperUser ? QStringLiteral("Logged in with the master account.")
                            : QStringLiteral("Logged in as ") + set->fuserName.trimmed());
    return 0;
}

} // namespace

FOLIOTOOL_COMMAND(login, "login",
                  "login PACKAGE --email E --password P [--server URL] [--ca FILE]   log in to the document "
                  "server for the package; prints the server's name for the user and stores the account",
                  Login)

/*
 * Adds the login command, which logs in to the document server of a package and remembers the
 * account. The email and password stay in args for ToolLogin, while a copy with --email and
 * --password taken out must hold only the package name. The password comes from --password or from
 * ReadPassword, and in the second case it is appended to args.
 */
#include "tools/foliotool/Command.h"
#include "tools/foliotool/ServerTool.h"

#include <cstdio>

namespace {

const char kLoginUsage[] = "usage: login PACKAGE --email E [--password P] [--server URL] [--ca FILE]";

int Login(QStringList args) {
    TToolPrompt prompt(true);
    auto session = MakeToolSession(args);
    if (!args.contains(QStringLiteral("--email")))
        return Fail(QLatin1String(kLoginUsage));
    QStringList rest = args;
    TakeOption(rest, QStringLiteral("--email"));
    // Checked before TakeOption removes it from the copy; after that the switch can no longer be
    // seen in rest.
    const bool passwordGiven = rest.contains(QStringLiteral("--password"));
    TakeOption(rest, QStringLiteral("--password"));
    if (rest.size() != 1)
        return Fail(QLatin1String(kLoginUsage));
    if (passwordGiven) {
        std::fprintf(stderr, "foliotool: warning: a password on the command line can be read by other users of this "
                             "machine; leave out --password to be asked for it, or pass it on standard input\n");
    } else {
        const QString password = ReadPassword();
        if (password.isEmpty())
            return Fail(QStringLiteral("no password given"));
        // Appended as a --password option, so ToolLogin reads it just as if it had been given on
        // the command line.
        args << QStringLiteral("--password") << password;
    }
    auto set = LoadToolPackage(rest[0]);
    // Any result other than Accepted ends with exit code 1, and no message of its own is printed
    // here.
    if (ToolLogin(*session, *set, args) != TToolLogin::Accepted)
        return 1;
    Print(set->fIsSuperUser ? QStringLiteral("Logged in with the master account.")
                            : QStringLiteral("Logged in as ") + set->fuserName.trimmed());
    return 0;
}

} // namespace

FOLIOTOOL_COMMAND(login, "login",
                  "login PACKAGE --email E [--password P] [--server URL] [--ca FILE]   log in to the document "
                  "server for the package; prints the server's name for the user and remembers the account. The "
                  "password is asked for (not shown), or read from standard input when that is no terminal; "
                  "--password is for scripts that have no other way",
                  Login)

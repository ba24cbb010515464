/*
 * Adds the update-check command. It runs the session's update check, optionally against another
 * catalog, prints each download link, and says so when the installer was started. The check's
 * failure is the only case that exits 1.
 */
#include "tools/foliotool/Command.h"
#include "tools/foliotool/ServerTool.h"

namespace {

const char* kUsage = "update-check [--catalog URL] [--yes] [--server URL] [--ca FILE] [--update-key FILE]   look "
                     "for a program update (HTTPS only, signed with the key of the PEM file or the one built in); "
                     "with --yes download it, check it, unpack it and start its installer. Exit 0: checked; "
                     "1: the check failed";

int UpdateCheck(QStringList args) {
    const bool yes = TakeFlag(args, QStringLiteral("--yes"));
    TToolPrompt prompt(yes);
    auto session = MakeToolSession(args);
    TServerFlows& flows = session->Flows();
    const QString catalog = TakeOption(args, QStringLiteral("--catalog"));
    if (!args.isEmpty())
        return Fail(QStringLiteral(
            "usage: update-check [--catalog URL] [--yes] [--server URL] [--ca FILE] [--update-key FILE]"));
    if (!catalog.isEmpty())
        flows.fURLProductUpdate = catalog;
    // The check is made visible, and installing updates is allowed.
    flows.fSilentCheck = false;
    flows.fCanInstallUpdates = true;
    bool installerStarted = false;
    // endProgram only records that it was called; the flag is reported once the check returns.
    flows.View().endProgram = [&] { installerStarted = true; };
    if (!flows.CheckForUpdates())
        return 1;
    for (const QString& url : std::as_const(flows.fURLDownloadList))
        Print((flows.fpatchExe ? QStringLiteral("patch: ") : QStringLiteral("update: ")) + url);
    if (installerStarted)
        Print(QStringLiteral("The update installer was started."));
    return 0;
}

} // namespace

FOLIOTOOL_COMMAND(updateCheck, "update-check", kUsage, UpdateCheck)

/*
 * Adds the print command. It needs --printer, prepares the run with the shared switches, sends the
 * job to the named queue through RunPrint and reports it under the queue's name.
 */
#include "tools/foliotool/Command.h"
#include "tools/foliotool/PrintSwitches.h"

#include "print/PrintRun.h"

namespace {

int Print(QStringList args) {
    // --printer and --gdi are taken out before PreparePrintRun, so that they are not read as a
    // package name.
    const QString printer = TakeOption(args, QStringLiteral("--printer"));
    const bool gdi = TakeFlag(args, QStringLiteral("--gdi"));
    TToolPrintRun run;
    int code = 0;
    // A name made only of blanks counts as missing.
    if (printer.trimmed().isEmpty())
        code = Fail(QStringLiteral("--printer QUEUE is needed"));
    if (code == 0)
        code = PreparePrintRun(args, run);
    // Unlike pcl and pdf, nothing may remain after the package name.
    if (code == 0 && !args.isEmpty())
        code = Fail(QStringLiteral("usage: foliotool print PACKAGE --printer QUEUE [--gdi] [print switches]"));
    if (code == 0) {
        run.options.printerName = printer;
        run.options.gdi = gdi;
        const TPrintRunResult result = RunPrint(run.tree, run.options, run.selected);
        ReportRun(printer, result);
        code = ReportRunErrors(result);
    }
    return code;
}

} // namespace

FOLIOTOOL_COMMAND(print, "print",
                  "print PACKAGE --printer QUEUE [--gdi] [print switches]\n"
                  "                          print the package's forms on a print queue",
                  [](const QStringList& args) { return Print(args); })

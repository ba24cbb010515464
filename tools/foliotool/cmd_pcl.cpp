/*
 * Holds the switch parsing and the reporting that the pcl, pdf and print commands share, plus the
 * pcl command itself. PreparePrintRun takes every print switch out of the arguments and fills the
 * run's options. It then reads the package, marks forms changed against a history folder, builds
 * the form tree and turns named forms into selected tree nodes. The caller checks the positional
 * arguments that remain. RunPrint makes the job from the tree, the options and the selection.
 * ReportRun and ReportRunErrors write the summary and the failures to standard error, and
 * ReportRunErrors also gives the exit code.
 */
#include "tools/foliotool/Command.h"
#include "tools/foliotool/PrintSwitches.h"

#include "platform/Settings.h"
#include "platform/AtomicFile.h"
#include "docset/PackageFile.h"
#include "print/PrintRun.h"
#include "viewer/FormBrowser.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <functional>

// Has external linkage so that other files can build their usage text from it; the pcl usage
// message below uses it too.
extern const char kPrintSwitchesUsage[] =
    "[--selected NAME,...|--changed|--remaining-from NAME] [--legal-first|--letter-first]\n"
    "                          [--copies N] [--form-names] [--barcodes] [--all-legal] [--duplex]\n"
    "                          [--history DIR]";

// Reads the package and the switches common to the print commands; leaves the positional
// arguments in args. Returns 0, or the exit code of the failure it reported.
int PreparePrintRun(QStringList& args, TToolPrintRun& run) {
    // Every switch is taken out before the package name is read, so that what is left in args is
    // only the positional part.
    const QString selected = TakeOption(args, QStringLiteral("--selected"));
    const QString remainingFrom = TakeOption(args, QStringLiteral("--remaining-from"));
    const QString copies = TakeOption(args, QStringLiteral("--copies"));
    const QString history = TakeOption(args, QStringLiteral("--history"));
    const bool changed = TakeFlag(args, QStringLiteral("--changed"));
    const bool legalFirst = TakeFlag(args, QStringLiteral("--legal-first"));
    const bool letterFirst = TakeFlag(args, QStringLiteral("--letter-first"));
    TPrintRunOptions& o = run.options;
    o.formNames = TakeFlag(args, QStringLiteral("--form-names"));
    o.barCodes = TakeFlag(args, QStringLiteral("--barcodes"));
    o.allOnLegal = TakeFlag(args, QStringLiteral("--all-legal"));
    o.duplex = TakeFlag(args, QStringLiteral("--duplex"));
    // DIVIR Oda and HTML forms go in the job as the browser prints them.
    o.printBrowserForm = BrowserFormPrinter();
    // The trays and the copy footers come from the program's settings and not from switches.
    o.letterTray = GetLetterTray();
    o.legalTray = GetLegalTray();
    o.footers = GetCopyFooters();

    // Counts the selection switches that were given. For example, --selected A together with
    // --changed counts 2 and fails.
    if (int(!selected.isEmpty()) + int(changed) + int(!remainingFrom.isEmpty()) > 1)
        return Fail(QStringLiteral("choose one of --selected, --changed and --remaining-from"));
    if (legalFirst && letterFirst)
        return Fail(QStringLiteral("choose one of --legal-first and --letter-first"));
    // With neither flag set, the forms keep the order in which they are displayed.
    o.order = legalFirst ? TPrintOrder::LegalFirst : letterFirst ? TPrintOrder::LetterFirst : TPrintOrder::AsDisplayed;
    if (!copies.isEmpty()) {
        bool ok = false;
        // A value such as "2x" leaves ok false; "4" parses but is above 3. Both cases fail with
        // the same message.
        o.additionalCopies = copies.toInt(&ok);
        if (!ok || o.additionalCopies < 0 || o.additionalCopies > 3)
            return Fail(QStringLiteral("--copies takes 0 to 3 additional copies, not \"%1\"").arg(copies));
    }
    // Changed forms are found by comparing against the histories in that folder, so --changed
    // cannot work without one.
    if (changed && history.isEmpty())
        return Fail(QStringLiteral("--changed needs --history DIR, the folder of the package histories"));
    if (args.isEmpty())
        return Fail(QStringLiteral("no package named"));

    // Taking the package name out leaves only the command's own positionals, for example OUT.pcl
    // for pcl and nothing for print.
    const QString packageFile = args.takeFirst();
    TQXRMemoryStream bytes;
    // Existence is checked before LoadFromFile, whose outcome is not looked at; a file that exists
    // but holds no package is caught by the empty set below.
    if (!QFile::exists(packageFile))
        return Fail(QStringLiteral("no such file: %1").arg(packageFile));
    bytes.LoadFromFile(packageFile);
    TLoadedPackage package = ReadPackage(bytes);
    if (!package.set)
        return Fail(QStringLiteral("%1 is not a Quirebook or Sheaflet package").arg(packageFile));
    run.set = std::move(package.set);
    run.set->fFileName = packageFile;
    if (!history.isEmpty()) {
        // mkpath creates the folder and any missing parents; the path is then given its absolute
        // form with a trailing slash.
        QDir().mkpath(history);
        run.set->CheckFormsThatHaveChanged(QDir(history).absolutePath() + QLatin1Char('/'));
    }
    run.tree.Build(run.set.get());

    // Each named form is selected by its topmost node, as a click in the tree selects it.
    const QStringList names = !selected.isEmpty() ? selected.split(QLatin1Char(','), Qt::SkipEmptyParts)
                                                  : QStringList{remainingFrom};
    // A name list like "A,,B" gives A and B, because empty parts are skipped and each name is
    // trimmed. A single unknown name fails the whole run.
    if (!selected.isEmpty() || !remainingFrom.isEmpty()) {
        for (const QString& name : names) {
            const TTreeNode* node = run.tree.FindForm(name.trimmed());
            if (!node)
                return Fail(QStringLiteral("no form named \"%1\" in %2").arg(name.trimmed(), packageFile));
            run.selected << node;
        }
        // Only one of the two strings can be non-empty here, because of the check above.
        o.whatToPrint = selected.isEmpty() ? TWhatToPrint::Remaining : TWhatToPrint::Selected;
    } else if (changed) {
        // With no selection switch, whatToPrint keeps the value it was constructed with.
        o.whatToPrint = TWhatToPrint::Changed;
    }
    return 0;
}

// Prints one summary line: pages added, how many of them the browser printed, and the job size.
// "(nothing sent)" is added when the job is empty, and the forms left out are listed on a second
// line.
void ReportRun(const QString& where, const TPrintRunResult& run) {
    std::fprintf(stderr, "%s: %d page(s) (%d printed by the browser), %lld bytes%s\n", qPrintable(where),
                 run.pagesAdded, run.browserPagesPrinted, static_cast<long long>(run.job.size()),
                 run.job.isEmpty() ? " (nothing sent)" : "");
    if (!run.leftOut.isEmpty())
        std::fprintf(stderr, "not printed: %s\n", qPrintable(run.leftOut.join(QStringLiteral(", "))));
}

// Returns 0 only when there are no errors and no failed browser forms; otherwise it returns 1.
int ReportRunErrors(const TPrintRunResult& run) {
    for (const QString& e : run.errors)
        std::fprintf(stderr, "foliotool: %s\n", qPrintable(e));
    if (!run.failed.isEmpty())
        std::fprintf(stderr, "foliotool: the browser could not print %s; the job is missing them\n",
                     qPrintable(run.failed.join(QStringLiteral(", "))));
    return run.errors.isEmpty() && run.failed.isEmpty() ? 0 : 1;
}

namespace {

int Pcl(QStringList args) {
    TToolPrintRun run;
    if (const int failed = PreparePrintRun(args, run))
        return failed;
    // After the shared switches and the package are taken, exactly the output path must remain.
    if (args.size() != 1)
        return Fail(QStringLiteral("usage: foliotool pcl PACKAGE OUT.pcl %1").arg(QLatin1String(kPrintSwitchesUsage)));
    // The job as a printer would get it; nothing is sent anywhere.
    const TPrintRunResult result = RunPrint(run.tree, run.options, run.selected);
    // The job is written whole to the output path, under the name given on the command line.
    WriteFileAtomically(args.first(), result.job);
    ReportRun(args.first(), result);
    return ReportRunErrors(result);
}

} // namespace

// Pcl takes its list by value so it can take switches out of it; the lambda hands it a copy of the
// const list.
FOLIOTOOL_COMMAND(pcl, "pcl",
                  "pcl PACKAGE OUT.pcl [print switches]\n"
                  "                          write the print job of the package's PCL forms; print switches:\n"
                  "                          [--selected NAME,...|--changed|--remaining-from NAME]\n"
                  "                          [--legal-first|--letter-first] [--copies N] [--form-names]\n"
                  "                          [--barcodes] [--all-legal] [--duplex] [--history DIR]",
                  [](const QStringList& args) { return Pcl(args); })

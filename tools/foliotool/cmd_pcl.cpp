#include "tools/foliotool/Command.h"

#include "platform/Settings.h"
#include "docset/PackageFile.h"
#include "platform/Prompt.h"
#include "print/PrintRun.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <functional>

// What the print commands share: the package, the tree, the choices of the printer dialog from
// the switches, the start node. Defined here, used by pcl, pdf and print.
struct TToolPrintRun {
    std::unique_ptr<TDocSet> set;
    TPrintTree tree;
    TPrintRunOptions options;
    int start = 0;
};

// Forwards every message to the console and remembers whether an error was among them.
class TCountingPrompt : public IPrompt {
public:
    TCountingPrompt() : fPrevious(SetPrompt(this)) {}
    ~TCountingPrompt() override { SetPrompt(fPrevious); }
    void ShowMessage(const QString& text, TMessageKind kind, const QString& caption) override {
        if (kind == TMessageKind::Error)
            ++errors;
        fConsole.ShowMessage(text, kind, caption);
    }
    TPromptAnswer Ask(const QString& text, TPromptButtons buttons, TMessageKind kind,
                      const QString& caption) override {
        return fConsole.Ask(text, buttons, kind, caption);
    }
    int errors = 0;

private:
    TConsolePrompt fConsole;
    IPrompt* fPrevious;
};

extern const char kPrintSwitchesUsage[] =
    "[--selected NAME,...|--changed|--remaining-from NAME] [--legal-first|--letter-first]\n"
    "                          [--copies N] [--form-names] [--barcodes] [--all-legal] [--duplex]\n"
    "                          [--history DIR]";

// Reads the package and the switches common to the print commands; leaves the positional
// arguments in args. Returns 0, or the exit code of the failure it reported.
int PreparePrintRun(QStringList& args, TToolPrintRun& run) {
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
    o.letterTray = GetLetterTray();
    o.legalTray = GetLegalTray();

    if (int(!selected.isEmpty()) + int(changed) + int(!remainingFrom.isEmpty()) > 1)
        return Fail(QStringLiteral("choose one of --selected, --changed and --remaining-from"));
    if (legalFirst && letterFirst)
        return Fail(QStringLiteral("choose one of --legal-first and --letter-first"));
    o.order = legalFirst ? TPrintOrder::LegalFirst : letterFirst ? TPrintOrder::LetterFirst : TPrintOrder::AsDisplayed;
    if (!copies.isEmpty()) {
        bool ok = false;
        o.additionalCopies = copies.toInt(&ok);
        if (!ok || o.additionalCopies < 0 || o.additionalCopies > 3)
            return Fail(QStringLiteral("--copies takes 0 to 3 additional copies, not \"%1\"").arg(copies));
    }
    if (changed && history.isEmpty())
        return Fail(QStringLiteral("--changed needs --history DIR, the folder of the package histories"));
    if (args.isEmpty())
        return Fail(QStringLiteral("no package named"));

    const QString packageFile = args.takeFirst();
    TQXRMemoryStream bytes;
    if (!QFile::exists(packageFile))
        return Fail(QStringLiteral("no such file: %1").arg(packageFile));
    bytes.LoadFromFile(packageFile);
    TLoadedPackage package = ReadPackage(bytes);
    if (!package.set)
        return Fail(QStringLiteral("%1 is not a Quirebook or Sheaflet package").arg(packageFile));
    run.set = std::move(package.set);
    run.set->fFileName = packageFile;
    if (!history.isEmpty()) {
        QDir().mkpath(history);
        run.set->CheckFormsThatHaveChanged(QDir(history).absolutePath() + QLatin1Char('/'));
    }
    run.tree = TPrintTree::FromDocSet(*run.set);

    if (!selected.isEmpty()) {
        QString missing;
        if (!run.tree.SelectForms(selected.split(QLatin1Char(','), Qt::SkipEmptyParts), &missing))
            return Fail(QStringLiteral("no form named \"%1\" in %2").arg(missing, packageFile));
        o.whatToPrint = TWhatToPrint::Selected;
    } else if (!remainingFrom.isEmpty()) {
        const int node = run.tree.FindForm(remainingFrom);
        if (node < 0)
            return Fail(QStringLiteral("no form named \"%1\" in %2").arg(remainingFrom, packageFile));
        run.tree.nodes[size_t(node)].selected = true;
        o.whatToPrint = TWhatToPrint::Remaining;
    } else if (changed) {
        o.whatToPrint = TWhatToPrint::Changed;
    }
    return 0;
}

namespace {

int Pcl(QStringList args) {
    TCountingPrompt prompt;
    TToolPrintRun run;
    if (const int failed = PreparePrintRun(args, run))
        return failed;
    if (args.size() != 1)
        return Fail(QStringLiteral("usage: foliotool pcl PACKAGE OUT.pcl %1").arg(QLatin1String(kPrintSwitchesUsage)));
    // The job as a printer would get it; nothing is sent anywhere.
    const TPrintRunResult result = RunPrint(*run.set, run.tree, run.start, run.options);
    QFile out(args.first());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(result.job) != result.job.size())
        return Fail(QStringLiteral("cannot write %1").arg(args.first()));
    std::fprintf(stderr, "%s: %d page(s), %lld bytes\n", qPrintable(args.first()), result.pagesAdded,
                 static_cast<long long>(result.job.size()));
    return prompt.errors ? 1 : 0;
}

} // namespace

FOLIOTOOL_COMMAND(pcl, "pcl",
                  "pcl PACKAGE OUT.pcl [print switches]\n"
                  "                          write the print job of the package's PCL forms; print switches:\n"
                  "                          [--selected NAME,...|--changed|--remaining-from NAME]\n"
                  "                          [--legal-first|--letter-first] [--copies N] [--form-names]\n"
                  "                          [--barcodes] [--all-legal] [--duplex] [--history DIR]",
                  [](const QStringList& args) { return Pcl(args); })

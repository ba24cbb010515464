#include "tools/foliotool/Command.h"

#include "platform/Prompt.h"
#include "print/PrintRun.h"

#include <cstdio>

struct TToolPrintRun {
    std::unique_ptr<TDocSet> set;
    TPrintTree tree;
    TPrintRunOptions options;
    int start = 0;
};
int PreparePrintRun(QStringList& args, TToolPrintRun& run);

namespace {

// Counts error messages on their way to the console: a failed send is a failed command.
class TErrorCountingPrompt : public TConsolePrompt {
public:
    void ShowMessage(const QString& text, TMessageKind kind, const QString& caption) override {
        if (kind == TMessageKind::Error)
            ++errors;
        TConsolePrompt::ShowMessage(text, kind, caption);
    }
    int errors = 0;
};

int Print(QStringList args) {
    TErrorCountingPrompt prompt;
    IPrompt* previous = SetPrompt(&prompt);
    const QString printer = TakeOption(args, QStringLiteral("--printer"));
    const bool gdi = TakeFlag(args, QStringLiteral("--gdi"));
    TToolPrintRun run;
    int code = 0;
    if (printer.trimmed().isEmpty())
        code = Fail(QStringLiteral("--printer QUEUE is needed"));
    if (code == 0)
        code = PreparePrintRun(args, run);
    if (code == 0 && !args.isEmpty())
        code = Fail(QStringLiteral("usage: foliotool print PACKAGE --printer QUEUE [--gdi] [print switches]"));
    if (code == 0) {
        run.options.printerName = printer;
        run.options.gdi = gdi;
        const TPrintRunResult result = RunPrint(*run.set, run.tree, run.start, run.options);
        std::fprintf(stderr, "%s: %d page(s), %lld bytes%s\n", qPrintable(printer), result.pagesAdded,
                     static_cast<long long>(result.job.size()), result.job.isEmpty() ? " (nothing sent)" : "");
        if (prompt.errors)
            code = 1;
    }
    SetPrompt(previous);
    return code;
}

} // namespace

FOLIOTOOL_COMMAND(print, "print",
                  "print PACKAGE --printer QUEUE [--gdi] [print switches]\n"
                  "                          print the package's PCL forms on a print queue",
                  [](const QStringList& args) { return Print(args); })

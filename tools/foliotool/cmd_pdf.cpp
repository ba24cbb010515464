/*
 * Adds the pdf command. It prepares the run with the shared print switches, gathers the PCL of the
 * chosen forms with GetPCLToCreatePDF and converts that to the output file. Progress lines go to
 * standard error through TStderrStatus.
 */
#include "tools/foliotool/Command.h"
#include "tools/foliotool/PrintSwitches.h"

#include "print/PdfExport.h"
#include "print/PrintRun.h"

#include <cstdio>

namespace {

// Status sink for the export: each status is one line on standard error, and closing it does
// nothing.
class TStderrStatus : public IExportStatus {
public:
    void ShowStatus(const QString& text, const QString& detail) override {
        std::fprintf(stderr, "%s %s\n", qPrintable(text), qPrintable(detail));
    }
    void CloseStatus() override {}
};

int Pdf(QStringList args) {
    TToolPrintRun run;
    int code = PreparePrintRun(args, run);
    // Each step runs only while code is still 0, so the first failure decides the exit code.
    if (code == 0 && args.size() != 1)
        code = Fail(QStringLiteral("usage: foliotool pdf PACKAGE OUT.pdf [print switches]"));
    if (code == 0) {
        TStderrStatus status;
        // Only Selected and Changed give a true flag; Remaining and the default both pass false
        // for the two.
        const bool selected = run.options.whatToPrint == TWhatToPrint::Selected;
        const bool changed = run.options.whatToPrint == TWhatToPrint::Changed;
        const QByteArray pcl = GetPCLToCreatePDF(run.tree, run.options, run.selected, selected, changed, &status);
        const TConvertResult result = ConvertPCLStringToPDF(pcl, args.first(), &status);
        // The converter's error is followed by a line saying that no PDF was written.
        if (!result.written)
            code = Fail(result.error + QStringLiteral("\nno PDF was written to %1").arg(args.first()));
    }
    return code;
}

} // namespace

FOLIOTOOL_COMMAND(pdf, "pdf",
                  "pdf PACKAGE OUT.pdf [print switches]\n"
                  "                          save the package's PCL forms as PDF through the embedded converter",
                  [](const QStringList& args) { return Pdf(args); })

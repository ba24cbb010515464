#include "print/PrintRun.h"

#include "codec/PclDefinitions.h"
#include "print/PclCommands.h"
#include "print/PclRaster.h"
#include "print/PdfExport.h"
#include "print/PrintJobStream.h"

#include "platform/Settings.h"

#include <QCoreApplication>
#include <algorithm>
#include <map>

namespace {

// Set while a run builds and sends its job: the run lets events through between pages, and a
// second print command must not start meanwhile.
bool gRunning = false;

class TRunGuard {
public:
    TRunGuard() { gRunning = true; }
    ~TRunGuard() { gRunning = false; }
};

void ProcessPendingEvents() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// A node is printed under Selected when it or a node above it is selected.
bool OnSelectedBranch(const TTreeNode* node, const TTreeSelection& selected) {
    for (const TTreeNode* n = node; n; n = n->parent)
        if (selected.contains(n))
            return true;
    return false;
}

// One chosen page of the run, with the copy it belongs to.
struct TChosenPage {
    const TTreeNode* node;
    int copy;
};

} // namespace

TPrintRunOptions PrintRunOptionsFromSettings() {
    TPrintRunOptions options;
    options.additionalCopies = std::clamp(GetAdditionalCopies(), 0, 3);
    options.formNames = PrintFormNamesOption();
    options.barCodes = BarCodeOption();
    options.allOnLegal = GetPrintAllOnLegal() != 0;
    options.duplex = DuplexOption();
    options.gdi = GetPrintType() == 1;
    options.printerName = GetUsePrinter();
    options.letterTray = GetLetterTray();
    options.legalTray = GetLegalTray();
    options.footers = GetCopyFooters();
    return options;
}

bool PrintRunPending() { return gRunning; }

TPrintRunResult RunPrint(const TDocTreeModel& tree, const TPrintRunOptions& options, const TTreeSelection& selected) {
    TPrintRunResult result;
    if (gRunning) {
        result.errors << QStringLiteral("Current print job still pending.  Please try again momentarily.");
        return result;
    }
    TDocSet* set = tree.DocSet();
    if (!set)
        return result;
    TRunGuard guard;
    result.started = true;
    result.printerName = options.printerName.trimmed();
    result.title = QStringLiteral("Folioview-") + set->fworksheetNumber;

    const TWhatToPrint what = options.whatToPrint;
    const TTreeNode* start = tree.Root();
    if (what == TWhatToPrint::Remaining) {
        // From the first selected node in tree order; with none selected, from the top.
        for (const TTreeNode* n = tree.Root(); n; n = tree.Next(n))
            if (selected.contains(n)) {
                start = n;
                break;
            }
    }

    // A PDF takes every chosen page once in tree order: the paper order only sorts what a
    // printer's trays get. Changed-only PDF runs keep the order's two passes, each page in one.
    const bool sortBySize = options.order != TPrintOrder::AsDisplayed &&
                            (!options.outputAsPdf || what == TWhatToPrint::Changed);
    const int passes = sortBySize ? 2 : 1;
    const int copies = options.outputAsPdf ? 1 : std::clamp(options.additionalCopies, 0, 3) + 1;

    // The pages in print order first, so that progress can say how many there are.
    std::vector<TChosenPage> chosen;
    for (int pass = 1; pass <= passes; ++pass) {
        for (int copy = 0; copy < copies; ++copy) {
            for (const TTreeNode* node = start; node; node = tree.Next(node)) {
                TDocSetForm* form = node->info.fForm;
                if (!node->children.empty() || !form || form->fDeleted ||
                    (what == TWhatToPrint::Selected && !OnSelectedBranch(node, selected)))
                    continue;
                bool inGroup = true;
                if (sortBySize) {
                    const bool letter = IsLetterPageSize(form->fPageSize);
                    const bool firstGroup = options.order == TPrintOrder::LegalFirst ? !letter : letter;
                    inGroup = pass == 1 ? firstGroup : !firstGroup;
                }
                if (inGroup && (what != TWhatToPrint::Changed || form->fChanged))
                    chosen.push_back({node, copy});
            }
        }
    }
    const bool browserForms = !options.outputAsPdf && options.printBrowserForm;
    const auto isBrowserForm = [](const TDocSetForm* form) {
        return form->fDataFormat == fmtHTML || form->fDataFormat == fmtSmartDoc;
    };
    // Steps of the progress: each PCL page, and each browser form (its sheets are not known yet).
    const qint64 steps = std::count_if(chosen.begin(), chosen.end(), [&](const TChosenPage& c) {
        const TDocSetForm* form = c.node->info.fForm;
        return form->fDataFormat == fmtDEFAULT || (browserForms && isBrowserForm(form));
    });

    TQXRPrintJobStream job;
    job.SetDocSet(set);
    job.PageFooters() = options.footers;
    job.SetPDFOutput(options.outputAsPdf);
    job.SetPrintFooters(true);
    job.SetPrintAllOnLegal(options.allOnLegal);
    job.SetPrintFormNames(options.formNames);
    job.SetPrintBarCodes(options.barCodes);
    job.Reset();
    job.SetDuplex(options.duplex);
    job.SetLetterTray(options.letterTray);
    job.SetLegalTray(options.legalTray);

    auto report = [&](TPrintProgress::TPhase phase, qint64 done, qint64 total) {
        if (!options.progress || options.progress({phase, done, total}))
            return true;
        result.cancelled = true;
        return false;
    };
    if (steps > 0 && !report(TPrintProgress::Building, 0, steps))
        return result;
    // A browser form is printed once a run; its copies take the same sheets.
    std::map<const TTreeNode*, QList<QByteArray>> browserSheets;
    qint64 done = 0;
    for (const TChosenPage& page : chosen) {
        TDocSetForm* form = page.node->info.fForm;
        if (form->fDataFormat == fmtDEFAULT) {
            job.SetCurrentSet(page.copy);
            const int before = job.PagesPrinted();
            job.AddPCLPage(page.node->info);
            result.pagesAdded += job.PagesPrinted() - before;
            if (!report(TPrintProgress::Building, ++done, steps))
                return result;
        } else if (browserForms && isBrowserForm(form)) {
            auto sheets = browserSheets.find(page.node);
            if (sheets == browserSheets.end()) {
                QList<QByteArray> raster;
                try {
                    for (const QImage& sheet : options.printBrowserForm(page.node->info))
                        raster << PclRasterSheet(sheet);
                } catch (...) {
                    // The browser's reasons mean nothing to the user; the form is named as not printed.
                    raster.clear();
                }
                sheets = browserSheets.emplace(page.node, raster).first;
            }
            if (sheets->second.isEmpty() && !result.failed.contains(form->fDescription))
                result.failed << form->fDescription;
            job.SetCurrentSet(page.copy);
            for (int s = 0; s < sheets->second.size(); ++s)
                job.AddPicturePage(form, s + 1, sheets->second[s]);
            result.pagesAdded += int(sheets->second.size());
            result.browserPagesPrinted += int(sheets->second.size());
            if (!report(TPrintProgress::Building, ++done, steps))
                return result;
        } else if (!result.leftOut.contains(form->fDescription)) {
            result.leftOut << form->fDescription;
        }
        ProcessPendingEvents();
    }

    if (job.PagesPrinted() > 0) {
        job.Reset();
        job.SetPosition(0);
        result.job = job.Bytes();
        if (!options.outputAsPdf) {
            const TSendResult sent = job.Send(result.printerName, result.title,
                                              options.gdi ? TQXRPrintJobStream::ptGDI : TQXRPrintJobStream::ptRaw,
                                              [&](qint64 done, qint64 total) {
                                                  return report(TPrintProgress::Sending, done, total);
                                              });
            result.errors = sent.errors;
            result.jobId = sent.jobId;
            result.cancelled = sent.cancelled;
        }
    }
    return result;
}

QByteArray PlainPageJobText(const QByteArray& pagePcl, bool allOnLegal, const QList<QByteArray>& pagesBefore) {
    QByteArray page = pagePcl;
    for (const QByteArray& command : {PclOrientPortrait(), PclOrientLandscape(), PclSizeLetter(), PclSizeLegal()})
        page.replace(command, QByteArray());
    QByteArray before;
    for (const QByteArray& earlier : pagesBefore)
        before += earlier;
    const std::string definitions = pcldefs::Definitions(std::string_view(before.constData(), size_t(before.size())));
    return (allOnLegal ? PclSizeLegal() : PclSizeLetter()) + PclOrientPortrait() +
           QByteArray(definitions.data(), qsizetype(definitions.size())) + page;
}

TPrintRunResult SendPrintJob(const QByteArray& job, const TPrintRunOptions& options, const QString& name, int pages) {
    TPrintRunResult result;
    if (gRunning) {
        result.errors << QStringLiteral("Current print job still pending.  Please try again momentarily.");
        return result;
    }
    TRunGuard guard;
    result.started = true;
    result.printerName = options.printerName.trimmed();
    result.title = QStringLiteral("Folioview-") + name;
    result.pagesAdded = pages;
    if (job.isEmpty())
        return result;
    TQXRPrintJobStream stream;
    stream.Reset();
    stream.AppendStr(job);
    stream.Reset();
    stream.SetPosition(0);
    result.job = stream.Bytes();
    const TSendResult sent =
        stream.Send(result.printerName, result.title,
                    options.gdi ? TQXRPrintJobStream::ptGDI : TQXRPrintJobStream::ptRaw,
                    [&](qint64 done, qint64 total) {
                        if (!options.progress || options.progress({TPrintProgress::Sending, done, total}))
                            return true;
                        result.cancelled = true;
                        return false;
                    });
    result.errors = sent.errors;
    result.jobId = sent.jobId;
    result.cancelled = sent.cancelled;
    return result;
}

QString PrintJobStatusText(const TPrintRunResult& run) {
    if (!run.started || !run.errors.isEmpty())
        return QString();
    if (run.cancelled)
        return QStringLiteral("Printing cancelled; nothing was printed.");
    QString text;
    const QString pages = QString::number(run.pagesAdded) + (run.pagesAdded == 1 ? " page" : " pages");
    if (run.job.isEmpty())
        text = QStringLiteral("Nothing was printed: the chosen forms have no page to print");
    else if (run.jobId > 0)
        text = QStringLiteral("Print job %1-%2 (%3): %4 sent to %1")
                   .arg(run.printerName)
                   .arg(run.jobId)
                   .arg(run.title, pages);
    else
        text = QStringLiteral("%1 (%2) sent to %3").arg(pages, run.title, run.printerName);
    if (!run.job.isEmpty() && run.browserPagesPrinted > 0)
        text += QStringLiteral(", %1 of them printed by the browser").arg(run.browserPagesPrinted);
    if (!run.leftOut.isEmpty())
        text += QStringLiteral("; not printed: ") + run.leftOut.join(", ");
    if (!run.failed.isEmpty())
        text += QStringLiteral("; the browser could not print: ") + run.failed.join(", ");
    return text;
}

QString MissingFormsMessage(const TPrintRunResult& run) {
    if (run.failed.isEmpty() || run.cancelled || !run.errors.isEmpty())
        return QString();
    return QStringLiteral("The browser could not print these forms, so the printed stack is missing them:\n\n") +
           run.failed.join("\n");
}

QString PrintFailureMessage(const TPrintRunResult& run) {
    if (run.errors.isEmpty())
        return QString();
    if (!run.started)
        return run.errors.join("\n");
    return QStringLiteral("Printing on %1 failed:\n\n").arg(run.printerName) + run.errors.join("\n");
}

QByteArray GetPCLToCreatePDF(const TDocTreeModel& tree, TPrintRunOptions options, const TTreeSelection& selected,
                             bool PrintOnlySelectedForms, bool PrintOnlyChangedForms, IExportStatus* status,
                             TPrintRunResult* details) {
    if (status)
        status->ShowStatus(QStringLiteral("Creating PCL file for PDF converter"), QStringLiteral("...Please wait..."));
    options.whatToPrint = PrintOnlySelectedForms  ? TWhatToPrint::Selected
                          : PrintOnlyChangedForms ? TWhatToPrint::Changed
                                                  : TWhatToPrint::All;
    options.outputAsPdf = true;
    options.additionalCopies = 0;
    TPrintRunResult run = RunPrint(tree, options, selected);
    if (status)
        status->CloseStatus();
    QByteArray job = std::move(run.job);
    if (details)
        *details = std::move(run);
    return job;
}

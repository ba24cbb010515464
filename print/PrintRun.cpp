#include "print/PrintRun.h"

#include "print/PclCommands.h"
#include "print/PdfExport.h"
#include "print/PrintJobStream.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

// Set while a job is being handed to the printer: the wait inside lets events run, and a second
// print command must not start meanwhile.
bool gSending = false;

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

} // namespace

TPrintRunResult RunPrint(const TDocTreeModel& tree, const TPrintRunOptions& options, const TTreeSelection& selected) {
    TPrintRunResult result;
    if (gSending) {
        result.errors << QStringLiteral("Current print job still pending.  Please try again momentarily.");
        return result;
    }
    TDocSet* set = tree.DocSet();
    if (!set)
        return result;
    result.started = true;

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

    // A PDF takes every chosen page once in tree order: the paper order only sorts what a
    // printer's trays get. Changed-only PDF runs keep the order's two passes, each page in one.
    const bool sortBySize = options.order != TPrintOrder::AsDisplayed &&
                            (!options.outputAsPdf || what == TWhatToPrint::Changed);
    const int passes = sortBySize ? 2 : 1;
    const int copies = options.outputAsPdf ? 1 : std::clamp(options.additionalCopies, 0, 3) + 1;

    for (int pass = 1; pass <= passes; ++pass) {
        for (int copy = 0; copy < copies; ++copy) {
            for (const TTreeNode* node = start; node; node = tree.Next(node)) {
                TDocSetForm* form = node->info.fForm;
                if (node->children.empty() && form && !form->fDeleted &&
                    (what != TWhatToPrint::Selected || OnSelectedBranch(node, selected))) {
                    bool inGroup = true;
                    if (sortBySize) {
                        const bool letter = IsLetterPageSize(form->fPageSize);
                        const bool firstGroup = options.order == TPrintOrder::LegalFirst ? !letter : letter;
                        inGroup = pass == 1 ? firstGroup : !firstGroup;
                    }
                    if (inGroup && (what != TWhatToPrint::Changed || form->fChanged)) {
                        const bool smartDoc = form->fDataFormat == fmtHTML || form->fDataFormat == fmtSmartDoc;
                        if (form->fDataFormat == fmtDEFAULT) {
                            job.SetCurrentSet(copy);
                            const int before = job.PagesPrinted();
                            job.AddPCLPage(node->info);
                            result.pagesAdded += job.PagesPrinted() - before;
                        } else if (smartDoc && !options.outputAsPdf && options.printSmartDoc) {
                            try {
                                options.printSmartDoc(*form);
                            } catch (...) {
                                // The browser's printing reports nothing the user could act on.
                            }
                        } else if (!result.leftOut.contains(form->fDescription)) {
                            result.leftOut << form->fDescription;
                        }
                    }
                }
                ProcessPendingEvents();
            }
        }
    }

    if (job.PagesPrinted() > 0) {
        job.Reset();
        job.SetPosition(0);
        result.job = job.Bytes();
        if (!options.outputAsPdf) {
            gSending = true;
            result.errors = job.PrintIt(options.printerName, QStringLiteral("Folioview-") + set->fworksheetNumber,
                                        options.gdi ? TQXRPrintJobStream::ptGDI : TQXRPrintJobStream::ptRaw);
            gSending = false;
        }
    }
    return result;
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

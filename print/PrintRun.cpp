#include "print/PrintRun.h"

#include "platform/Prompt.h"
#include "print/PclCommands.h"
#include "print/PdfExport.h"
#include "print/PrintJobStream.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

TInfo Info(TDocSetForm* form, int pageIndex, bool multipleBorrower, TNodeType type) {
    TInfo info;
    info.fForm = form;
    info.fPageIndex = pageIndex;
    info.fMultipleBorrower = multipleBorrower;
    info.fNodeType = type;
    return info;
}

int AddNode(TPrintTree& tree, const TInfo& info, int parent) {
    TPrintTreeNode node;
    node.info = info;
    node.parent = parent;
    node.hasData = true;
    if (parent >= 0)
        tree.nodes[size_t(parent)].hasChildren = true;
    tree.nodes.push_back(node);
    return int(tree.nodes.size()) - 1;
}

// A form node (or borrower node) with its page nodes.
void AddForm(TPrintTree& tree, TDocSetForm* form, int parent, bool multipleBorrower) {
    const int pages = form->NumberofPages();
    const bool onePage = pages == 1;
    const int node = AddNode(tree, Info(form, onePage ? 1 : -1, multipleBorrower,
                                        onePage ? ntSinglePageForm : ntMultiPageForm),
                             parent);
    if (pages > 1)
        for (int p = 1; p <= pages; ++p)
            AddNode(tree, Info(form, p, multipleBorrower, ntPage), node);
}

// Set while a job is being handed to the printer: the wait inside lets events run, and a second
// print command must not start meanwhile.
bool gSending = false;

void ProcessPendingEvents() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace

TPrintTree TPrintTree::FromDocSet(const TDocSet& set) {
    TPrintTree tree;
    tree.nodes.push_back(TPrintTreeNode{});  // the root
    std::vector<TDocSetForm*> attachments;
    const int count = set.fForms.Count();
    for (int i = 0; i < count; ++i) {
        TDocSetForm* form = set.Form(i);
        if (form->fDataFormat == fmtUnknown || form->fDataFormat == fmtAttachment) {
            attachments.push_back(form);
            continue;
        }
        if (form->fDataFormat == fmtFO)
            continue;
        if (i + 1 < count && set.Form(i + 1)->fName == form->fName) {
            const int group = AddNode(tree, Info(form, -1, true, ntMultipleBorrower), 0);
            AddForm(tree, form, group, true);
            while (i + 1 < count && set.Form(i + 1)->fName == form->fName)
                AddForm(tree, set.Form(++i), group, true);
        } else {
            AddForm(tree, form, 0, false);
        }
    }
    for (TDocSetForm* form : attachments)
        AddNode(tree, Info(form, 0, false, ntAttachment), -1);
    return tree;
}

int TPrintTree::FindForm(const QString& name) const {
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].info.fForm && nodes[i].info.fForm->fName.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

bool TPrintTree::SelectForms(const QStringList& names, QString* missing) {
    for (const QString& name : names) {
        const int node = FindForm(name.trimmed());
        if (node < 0) {
            if (missing)
                *missing = name.trimmed();
            return false;
        }
        nodes[size_t(node)].selected = true;
    }
    return true;
}

bool TPrintTree::IsOnSelectedBranch(int node) const {
    for (int at = node; at >= 0; at = nodes[size_t(at)].parent)
        if (nodes[size_t(at)].selected)
            return true;
    return false;
}

int TPrintTree::FirstSelected() const {
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].selected)
            return int(i);
    return -1;
}

TPrintRunResult RunPrint(TDocSet& set, const TPrintTree& tree, int startNode, const TPrintRunOptions& options) {
    TPrintRunResult result;
    if (gSending) {
        ShowMessageBox(QStringLiteral("Current print job still pending.  Please try again momentarily."),
                       TMessageKind::Information);
        return result;
    }
    result.started = true;

    const TWhatToPrint what = options.whatToPrint;
    if (what == TWhatToPrint::Remaining)
        startNode = tree.FirstSelected();
    if (startNode < 0)
        startNode = 0;

    TQXRPrintJobStream job;
    job.SetDocSet(&set);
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
            for (size_t i = size_t(startNode); i < tree.nodes.size(); ++i) {
                const TPrintTreeNode& node = tree.nodes[i];
                TDocSetForm* form = node.info.fForm;
                if (!node.hasChildren && node.hasData && form && !form->fDeleted &&
                    (what != TWhatToPrint::Selected || tree.IsOnSelectedBranch(int(i)))) {
                    bool inGroup = true;
                    if (sortBySize) {
                        const bool letter = IsLetterPageSize(form->fPageSize);
                        const bool firstGroup = options.order == TPrintOrder::LegalFirst ? !letter : letter;
                        inGroup = pass == 1 ? firstGroup : !firstGroup;
                    }
                    if (inGroup && (what != TWhatToPrint::Changed || form->fChanged)) {
                        if (form->fDataFormat == fmtDEFAULT) {
                            job.SetCurrentSet(copy);
                            const int before = job.PagesPrinted();
                            job.AddPCLPage(node.info);
                            result.pagesAdded += job.PagesPrinted() - before;
                        } else if ((form->fDataFormat == fmtHTML || form->fDataFormat == fmtSmartDoc) &&
                                   !options.outputAsPdf && options.printSmartDoc) {
                            try {
                                options.printSmartDoc(*form);
                            } catch (...) {
                                // The browser's printing reports nothing the user could act on.
                            }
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
            job.PrintIt(options.printerName, QStringLiteral("Folioview-") + set.fworksheetNumber,
                        options.gdi ? TQXRPrintJobStream::ptGDI : TQXRPrintJobStream::ptRaw);
            gSending = false;
        }
    }
    return result;
}

QByteArray GetPCLToCreatePDF(TDocSet& set, const TPrintTree& tree, TPrintRunOptions options,
                             bool PrintOnlySelectedForms, bool PrintOnlyChangedForms, IExportStatus* status) {
    if (status)
        status->ShowStatus(QStringLiteral("Creating PCL file for PDF converter"), QStringLiteral("...Please wait..."));
    options.whatToPrint = PrintOnlySelectedForms  ? TWhatToPrint::Selected
                          : PrintOnlyChangedForms ? TWhatToPrint::Changed
                                                  : TWhatToPrint::All;
    options.outputAsPdf = true;
    options.additionalCopies = 0;
    QByteArray job = RunPrint(set, tree, 0, options).job;
    if (status)
        status->CloseStatus();
    return job;
}

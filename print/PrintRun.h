#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "docset/DocSet.h"

// The document tree as a print run walks it: the nodes in tree order (root first, then each
// node's children after it), with the data each node carries and whether it is selected.
struct TPrintTreeNode {
    TInfo info;          // fForm is null for the root
    int parent = -1;     // index of the parent node; -1 for top-level nodes
    bool hasData = false;
    bool hasChildren = false;
    bool selected = false;
};

class TPrintTree {
public:
    // The tree the main window shows for the set: form nodes under the root, a group node with
    // a borrower node per form for consecutive forms of one name, page nodes for forms of more
    // than one page, no node for FO forms, attachments at the top level after the root.
    static TPrintTree FromDocSet(const TDocSet& set);

    std::vector<TPrintTreeNode> nodes;

    // The first node whose form has this name (without regard to case); -1 when none.
    int FindForm(const QString& name) const;
    // Selects the topmost node of each named form; false when a name names no form.
    bool SelectForms(const QStringList& names, QString* missing = nullptr);
    bool IsOnSelectedBranch(int node) const;
    int FirstSelected() const;
};

enum class TWhatToPrint { All = 0, Selected = 1, Remaining = 2, Changed = 3 };
enum class TPrintOrder { AsDisplayed = 0, LegalFirst = 1, LetterFirst = 2 };

// The choices of the printer dialog for one run, and where the job goes.
struct TPrintRunOptions {
    TWhatToPrint whatToPrint = TWhatToPrint::All;
    TPrintOrder order = TPrintOrder::AsDisplayed;
    int additionalCopies = 0;  // 0 to 3
    bool formNames = false;
    bool barCodes = false;
    bool allOnLegal = false;
    bool duplex = false;
    bool gdi = false;          // "GDI Driver (Compatibility Mode)"
    QString printerName;
    QString letterTray;        // paper-source commands from the options, without the escape
    QString legalTray;
    bool outputAsPdf = false;  // build the job for the converter and hand back its bytes
    // Prints an HTML or DIVIR Oda form on the chosen printer; printing runs only (the windows
    // supply it). Without it such forms are not printed.
    std::function<void(TDocSetForm& form)> printSmartDoc;
};

struct TPrintRunResult {
    bool started = false;     // false when another run was still sending its job
    int pagesAdded = 0;       // PCL pages put in the job, copies included
    QByteArray job;           // the job's bytes (empty when nothing was added)
};

// One print run from the start node (the root when -1) to the end of the tree: passes for the
// paper order, copies with their footers, deleted forms skipped. A PDF run takes each chosen
// page once and no copies. A printing run sends the job to options.printerName.
TPrintRunResult RunPrint(TDocSet& set, const TPrintTree& tree, int startNode, const TPrintRunOptions& options);

class IExportStatus;

// The PCL of the chosen forms for a PDF: a run of the whole tree with PDF output, shown as
// "Creating PCL file for PDF converter" while it lasts.
QByteArray GetPCLToCreatePDF(TDocSet& set, const TPrintTree& tree, TPrintRunOptions options,
                             bool PrintOnlySelectedForms, bool PrintOnlyChangedForms,
                             IExportStatus* status = nullptr);

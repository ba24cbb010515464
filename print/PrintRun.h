#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "docset/DocTreeModel.h"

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
    QStringList footers;       // the footer of the original and of each copy (settings' copy footers)
    bool outputAsPdf = false;  // build the job for the converter and hand back its bytes
    // Prints an HTML or DIVIR Oda form on the chosen printer; printing runs only (the windows
    // supply it). Without it such forms are not printed.
    std::function<void(TDocSetForm& form)> printSmartDoc;
};

struct TPrintRunResult {
    bool started = false;     // false when another run was still sending its job
    int pagesAdded = 0;       // PCL pages put in the job, copies included
    QByteArray job;           // the job's bytes (empty when nothing was added)
    QStringList errors;       // why the job was not started or not sent, for the caller to show
    QStringList leftOut;      // descriptions of chosen forms the job cannot carry (attachments, and
                              // in a PDF or without a browser printer, HTML and DIVIR Oda forms)
};

// The selected nodes of the tree, in any order.
using TTreeSelection = QList<const TTreeNode*>;

// One print run over the tree in tree order: passes for the paper order, copies with their
// footers, deleted forms skipped. Selected prints the pages under the selected nodes; Remaining
// starts at the first selected node and goes to the end. A PDF run takes each chosen page once
// and no copies. A printing run sends the job to options.printerName.
TPrintRunResult RunPrint(const TDocTreeModel& tree, const TPrintRunOptions& options,
                         const TTreeSelection& selected = {});

class IExportStatus;

// The PCL of the chosen forms for a PDF: a run of the whole tree with PDF output, shown as
// "Creating PCL file for PDF converter" while it lasts. The run's page count and left-out forms go
// to details when given.
QByteArray GetPCLToCreatePDF(const TDocTreeModel& tree, TPrintRunOptions options, const TTreeSelection& selected,
                             bool PrintOnlySelectedForms, bool PrintOnlyChangedForms,
                             IExportStatus* status = nullptr, TPrintRunResult* details = nullptr);

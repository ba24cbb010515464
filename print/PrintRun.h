#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "docset/DocTreeModel.h"

enum class TWhatToPrint { All = 0, Selected = 1, Remaining = 2, Changed = 3 };
enum class TPrintOrder { AsDisplayed = 0, LegalFirst = 1, LetterFirst = 2 };

// How far a run has come: pages put in the job of the pages chosen, then the job going out
// (bytes sent raw, or pages drawn).
struct TPrintProgress {
    enum TPhase { Building, Sending };
    TPhase phase = Building;
    qint64 done = 0;
    qint64 total = 0;
};

// The choices of the printer dialog for one run, and where the job goes.
struct TPrintRunOptions {
    TWhatToPrint whatToPrint = TWhatToPrint::All;
    TPrintOrder order = TPrintOrder::AsDisplayed;
    int additionalCopies = 0; // 0 to 3
    bool formNames = false;
    bool barCodes = false;
    bool allOnLegal = false;
    bool duplex = false;
    bool gdi = false; // "GDI Driver (Compatibility Mode)"
    QString printerName;
    QString letterTray; // paper-source commands from the options, without the escape
    QString legalTray;
    QStringList footers;      // the footer of the original and of each copy (settings' copy footers)
    bool outputAsPdf = false; // build the job for the converter and hand back its bytes
    // The sheets of a page of an HTML or DIVIR Oda form as the browser prints it, pictures at 300
    // dots an inch; the run puts them in its job in the form's place (the browser side of the
    // program supplies it). Without it such forms are not printed; when it throws, the form was not.
    std::function<QList<QImage>(const TInfo& page)> printBrowserForm;
    // Called as the run goes; answering false cancels it, and nothing of the job prints.
    std::function<bool(const TPrintProgress&)> progress;
};

// The print options as stored (the printer dialog's last choices, the options' trays and copy
// footers, the command line's bar-code and form-name switches), for a run without the dialog.
TPrintRunOptions PrintRunOptionsFromSettings();

struct TPrintRunResult {
    bool started = false;        // false when another run was still sending its job
    int pagesAdded = 0;          // pages put in the job, copies included
    QByteArray job;              // the job's bytes (empty when nothing was added)
    QStringList errors;          // why the job was not started or not sent, for the caller to show
    bool cancelled = false;      // the user stopped the run; nothing was printed
    QString printerName;         // where the job went
    QString title;               // the job's title on the print server
    int jobId = 0;               // the print server's number for the job, 0 when it gave none
    int browserPagesPrinted = 0; // of those, sheets of HTML and DIVIR Oda forms the browser printed
    QStringList leftOut;         // descriptions of chosen forms the job cannot carry (attachments, and
                                 // in a PDF or without the browser, HTML and DIVIR Oda forms)
    QStringList failed;          // descriptions of HTML and DIVIR Oda forms the browser could not print:
                                 // the printed stack is missing them
};

// True while a run builds or sends its job: a second one is refused meanwhile.
bool PrintRunPending();

// What the status bar says after a run: the job as the print server names it ("folio-raw-12"),
// its pages and the chosen forms it could not carry; or that it was cancelled or had nothing to
// print. Empty when the run failed: then PrintFailureMessage is the one message to show.
QString PrintJobStatusText(const TPrintRunResult& run);
QString PrintFailureMessage(const TPrintRunResult& run);
// The warning for forms the browser could not print, which the printed stack is missing; empty
// when there are none.
QString MissingFormsMessage(const TPrintRunResult& run);

// The selected nodes of the tree, in any order.
using TTreeSelection = QList<const TTreeNode*>;

// One print run over the tree in tree order: passes for the paper order, copies with their
// footers, deleted forms skipped, HTML and DIVIR Oda forms in their place as the browser prints
// them (one job, so the stack comes out in the order of the tree). Selected prints the pages
// under the selected nodes; Remaining starts at the first selected node and goes to the end. A
// PDF run takes each chosen page once and no copies. A printing run sends the job to
// options.printerName.
TPrintRunResult RunPrint(const TDocTreeModel& tree, const TPrintRunOptions& options,
                         const TTreeSelection& selected = {});

// The job for one page of a plain PCL file: the paper (legal when allOnLegal, else letter) and
// portrait, what the pages before it define (soft fonts, macros, patterns), then the page with its
// own orientation and paper commands taken out.
QByteArray PlainPageJobText(const QByteArray& pagePcl, bool allOnLegal,
                            const QList<QByteArray>& pagesBefore = QList<QByteArray>());
// Sends a finished job as a run does (title "Folioview-" + name, the options' printer, way and
// progress), with the same pending-job guard.
TPrintRunResult SendPrintJob(const QByteArray& job, const TPrintRunOptions& options, const QString& name, int pages);

class IExportStatus;

// The PCL of the chosen forms for a PDF: a run of the whole tree with PDF output, shown as
// "Creating PCL file for PDF converter" while it lasts. The run's page count and left-out forms go
// to details when given.
QByteArray GetPCLToCreatePDF(const TDocTreeModel& tree, TPrintRunOptions options, const TTreeSelection& selected,
                             bool PrintOnlySelectedForms, bool PrintOnlyChangedForms, IExportStatus* status = nullptr,
                             TPrintRunResult* details = nullptr);

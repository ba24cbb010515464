#pragma once

#include "app/MainLogic.h"
#include "docset/DocSet.h"
#include "docset/DocTreeModel.h"
#include "docset/BarcodeVerify.h"
#include "docset/PackageFile.h"
#include "docset/StackingOrder.h"
#include "platform/Permissions.h"
#include "print/PrintRun.h"
#include "server/FlowThread.h"
#include "server/SaveUpload.h"
#include "server/ServerAddresses.h"
#include "server/SessionAccount.h"

#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class TServerFlows;

// The commands whose enabling follows the session's state.
enum class TCommand {
    ViewSelected,
    ViewFirst,
    ShowDocSetErrors,
    ShowErrorReport,
    Save,
    SaveAs,
    SaveSelected,
    AttachDocs,
    PrintAll,
    PrintChanged,
    PrintSelected,
    PrintRemaining,
    PrintButton,
    EmailAll,
    EmailSelected,
    EmailChanged,
    EmaileSign,
    GetNetparcels,
    EmailButton,
    DeleteForms,
    Authenticate,
};
inline constexpr int kCommandCount = int(TCommand::Authenticate) + 1;

// The rights the main window's commands ask for, read once per question.
struct TSessionRights {
    bool saveAs = true;
    bool emailSelected = true;
    bool emailEntire = true;
    bool netparcels = true;
};

// What the selection in the tree is made of, in the terms the commands ask about.
struct TSelectionFacts {
    int count = 0;
    bool firstIsRoot = false;
    bool viewable = false;     // every node has a form that is not deleted
    bool liveForms = false;    // every node is a form node whose form is not deleted
    bool deletedForms = false; // every node is a form node whose form is deleted
    bool firstDeleted = false; // the first node's form is deleted (Delete reads "Undelete")
};
TSelectionFacts SelectionFacts(const QList<const TTreeNode*>& nodes);

// Everything the enabling depends on.
struct TSessionState {
    bool loaded = false;
    bool locked = false;
    bool hasErrors = false;
    bool carriesAttachments = false;
    bool dirty = false;
    bool otherChanges = false; // a new form order or notes of an open viewer
    bool someChanged = false;  // a form changed since the last version and not deleted
    // A server transfer runs: every command waits for it to end.
    bool flowRunning = false;
    TSelectionFacts selection;
    TSessionRights rights;
};

using TEnabledCommands = std::array<bool, kCommandCount>;
// Which commands are enabled in this state.
TEnabledCommands EnabledCommands(const TSessionState& state);

// The pages under the selected nodes: every page of the forms not deleted when the root is
// among them; a form without pages counts as one page unless it is a borrower of a group.
int PagesSelected(const TDocSet* set, const QList<const TTreeNode*>& nodes);

// A package read from bytes or from a file; what went wrong is in the result's error, never thrown.
TLoadedPackage ReadPackageBytes(const QByteArray& bytes);
TLoadedPackage ReadPackageFile(const QString& fileName);

// A PDF is known by its first bytes, whatever its name says.
bool LooksLikePdf(const QString& fileName);
// What opening a file does: by its name, but a file the viewer would show that is a PDF or a
// package under another name opens as what it is.
TOpenAction OpenActionOfFile(const QString& fileName);

// The nodes a command on the selection works on: the root on its own stands for the first node
// below it; the root among other nodes, for none.
QList<TTreeNode*> CommandNodes(const TDocTreeModel& tree, QList<TTreeNode*> nodes);
// The descriptions of the deleted forms under the selected nodes (all of them for the root).
QStringList DeletedFormsUnder(const TDocTreeModel& tree, QList<const TTreeNode*> nodes);
// Why a command on the selected forms does nothing: deleted forms among them, and for
// SelectedFormsRefusal also none selected; closing ends the message. Empty when it goes on.
QString DeletedFormsRefusal(const TDocTreeModel& tree, const QList<const TTreeNode*>& nodes, const QString& closing);
QString SelectedFormsRefusal(const TDocTreeModel& tree, const QList<const TTreeNode*>& nodes, const QString& closing);

// The print commands: from a start node below the root, neither the selection nor the changed
// forms, a run prints the remaining forms; it prints from the start node then, else the selection.
TWhatToPrint PrintCommandChoice(const TTreeNode* start, bool selectedOnly, bool changedOnly);
TTreeSelection PrintRunNodes(TWhatToPrint what, const TTreeNode* start, const TTreeSelection& selection);
// The Email button: everything, the selected forms, or (pages chosen) a refusal.
enum class TEmailButton { All, Selected, Refused };
TEmailButton EmailButtonChoice(const QList<const TTreeNode*>& selection);

// A verification stacks the paper as the printer dialog orders it; a new group takes the selected
// form nodes, or every form node when nothing or the root is selected.
TStackPaperOrder StackPaperOrderFor(TPrintOrder order);
QStringList DocumentsForNewGroup(const TDocTreeModel& tree, const QList<const TTreeNode*>& selection);

// The tracking commands: verification, stacking order, form properties and moving a form.
struct TTrackingCommands {
    bool verify = false;
    bool saveOrder = false;
    bool deleteOrder = false;
    bool properties = false;
    bool moveUp = false;
    bool moveDown = false;
};

// Save as PDF: the pages go through the converter. How it ended, with the words for it (the
// status bar's for a written file, else the message).
struct TPdfExport {
    enum TEnd { Written, NoConverter, NoPages, ConvertFailed } end = NoConverter;
    QString text;
};
class IExportStatus;
TPdfExport ExportPdf(const TDocSet& set, const TDocTreeModel& tree, const QString& fileName,
                     const TTreeSelection& selection, bool selectedOnly, IExportStatus* status);

// Writes an attachment's file into folder (one of this user's own) for the desktop to open;
// empty when the form carries no file. Throws when it cannot be written.
QString WriteAttachmentCopy(const TDocSetForm& form, const QString& folder);

// What the status bar says after a good log-in.
QString LoggedInMessage(const TDocSet& set);

// Main-window work without widgets: the open set, the account in force, the server flows, the
// print state, the upload notices and the permissions, and the rules of the commands over them.
// The windows and foliotool ask it and show the answers.
class TSession {
public:
    // The log-in the session runs when a command needs the set authenticated; true when it is.
    using TAuthenticate = std::function<bool()>;
    using THasPermission = std::function<bool(TPermissions)>;

    TSession();
    ~TSession();
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    TDocSet* Set() const { return fSet.get(); }
    // Takes a new set (or none); the order and upload notices start over with it.
    void Replace(std::unique_ptr<TDocSet> set);

    // The account that logged in during this run, in force for every package of its server.
    TSessionAccount& Account() { return fAccount; }
    const TSessionAccount& Account() const { return fAccount; }
    void SetAuthenticate(TAuthenticate authenticate) { fAuthenticate = std::move(authenticate); }
    // The set is authenticated, by the account in force or by the log-in.
    bool Authenticated();

    void SetPermissions(THasPermission hasPermission) { fHasPermission = std::move(hasPermission); }
    bool HasPermission(TPermissions permission) const { return fHasPermission(permission); }
    TSessionRights Rights() const;

    // --- the document server
    // Makes the flows for this server. Until a window says otherwise (SetFlowRun) they run in
    // place, as in foliotool.
    void OpenServer(const TServerAddresses& addresses);
    bool HasServer() const { return fFlows != nullptr; }
    TServerFlows& Flows() { return *fFlows; }
    // How flows run: the server window runs them on a worker behind its modal progress window.
    void SetFlowRun(TFlowRun run) { fRun = run ? std::move(run) : TFlowRun(RunInPlace); }
    // One flow at a time: RunFlow runs one to its end, false (nothing run) while another runs.
    // A window that runs a flow of its own brackets it with BeginFlow (false while another
    // runs) and EndFlow.
    bool RunFlow(const std::function<void()>& flow);
    bool BeginFlow();
    void EndFlow();
    bool FlowRunning() const { return fFlowRunning; }
    // Told when a flow begins and ends, for the windows' commands.
    void SetFlowWatcher(std::function<void()> changed) { fFlowWatcher = std::move(changed); }
    // Saves of an authenticated Quirebook send its notes and attachments first, and queued
    // uploads go when the set asks; every transfer through RunFlow. Removed with the session.
    void InstallServerHooks();
    // How the upload before the last save went, for the command that saved; once.
    std::optional<TSaveUpload> TakeSaveUpload() { return std::exchange(fSaveUpload, std::nullopt); }

    // The print state: the printer dialog need not come before the next run.
    bool fPrinterHasBeenSet = false;
    // The user moved a form since the order was last saved or the set loaded.
    bool fUserChangedOrder = false;
    TSaveUploadNotices& UploadNotices() { return fUploadNotices; }

    TSessionState State(const QList<const TTreeNode*>& selection, bool viewerNotes) const;
    TEnabledCommands Enabled(const QList<const TTreeNode*>& selection, bool viewerNotes) const {
        return EnabledCommands(State(selection, viewerNotes));
    }

    // Delete or undelete: each node's form decides, every form below it follows. Deleting an
    // attachment changes the server's copy and needs the log-in first. A locked set keeps its
    // forms but counts as changed. False when the log-in was refused (nothing after it changed).
    bool ToggleDeleted(const QList<TTreeNode*>& nodes, const TDocTreeModel& tree);

    // A changed set nobody may annotate is written only by a user who logged in: false when the
    // log-in was refused.
    bool ReadyToWrite();
    // Save: ReadyToWrite, then write() writes the set where it belongs. After a save that wrote it, the order counts as saved and the forms are checked
    // against the history again.
    struct TSaveOutcome {
        bool saved = false;
        bool historyChecked = false;
    };
    TSaveOutcome Save(const std::function<bool()>& write, const QString& historyFolder);
    // Writes the set: the save's messages (an exception's too) are in the result, and what its
    // upload could not send is told once, in uploadNotice.
    struct TWriteOutcome {
        TSaveResult result;
        bool uploaded = false; // an upload went before the save
        QString uploadNotice;
    };
    TWriteOutcome Write(const QString& fileName, TSaveType type, TPackageKind format);
    // Marks the forms a save, print or e-mail of this type takes (stSelected: those of the
    // nodes); deleted forms never.
    void SelectForms(TSaveType type, const QList<const TTreeNode*>& nodes);
    // Notes a viewer could not hand over are not in the file: the set still has changes.
    void KeepUnsavedNotes(bool viewersHaveNotes);
    // E-mail goes out under the user's account, of a set saved first when it changed.
    bool ReadyToEmail(const std::function<bool()>& save);

    // Takes a package that was read as the open set, named fileName: the forms are checked
    // against the history and put in the stored stacking order.
    void Open(std::unique_ptr<TDocSet> set, const QString& fileName, const QString& userEmail,
              const QString& historyFolder);

    // Attach: a refusal (nothing changed), the form added or refreshed, or the error. Nothing at
    // all when the log-in was refused.
    struct TAttachOutcome {
        QString refusal;
        QString error;
        TDocSetForm* added = nullptr;
        TDocSetForm* refreshed = nullptr;
    };
    TAttachOutcome Attach(const QString& path);

    // --- the account on the server
    // Gives the open set the account in force for its server; true when it authenticates it.
    bool ApplyAccount();
    // An open Quirebook with uploads that earlier saves could not send.
    bool HasFailedUploads();
    // Sends them when the set is authenticated.
    void SendFailedUploads();
    // The flows' program facts and right for an update check.
    void PrepareUpdateCheck(const QStringList& programArguments);

    // --- the stacking order
    QString StackingOrderFile() const;
    // Another file than the settings' (tests); looks again whether it exists.
    void SetStackingOrderFile(const QString& file);
    void RefreshStackingOrderFile();
    // A moved form of an authenticated set waits for its order to be saved, by a user who may.
    bool OrderWaitsToBeSaved() const;
    // Save Stacking Order over the tree; until a form moves again there is nothing to save,
    // unless the order was locked. Throws EFolioError when the file cannot be written.
    TStackingOrderSaved SaveStackingOrder(const TDocTreeModel& tree, const TSaveStackingOrderSteps& steps);
    // Only a user who may keep orders moves forms, and only form nodes.
    bool CanMoveForm(const TTreeNode* node) const;
    // Moves dragged before target; false when refused.
    bool MoveForm(TDocTreeModel& tree, TTreeNode* dragged, TTreeNode* target);
    // Moves the node one form up (step -1) or down (step 1) among its kind; false when it cannot.
    bool MoveFormBy(TDocTreeModel& tree, TTreeNode* node, int step);
    // Which tracking commands are enabled; tree is null while no set is shown.
    TTrackingCommands TrackingCommands(const TDocTreeModel* tree, const QList<const TTreeNode*>& selection) const;

private:
    // Marks the forms changed since the last version; false without a worksheet number.
    bool CheckAgainstHistory(const QString& historyFolder);

    std::unique_ptr<TDocSet> fSet;
    TSessionAccount fAccount;
    TAuthenticate fAuthenticate;
    THasPermission fHasPermission;
    TSaveUploadNotices fUploadNotices;
    std::unique_ptr<TServerFlows> fFlows;
    TFlowRun fRun = RunInPlace;
    bool fFlowRunning = false;
    std::function<void()> fFlowWatcher;
    bool fHooksInstalled = false;
    std::optional<TSaveUpload> fSaveUpload;
    QString fStackingOrderFile; // empty: where the settings put it
    bool fStackingOrderFileExists = false;
    bool fStackingOrderSaved = false; // saved since the last load or move of a form
};

#pragma once

#include "docset/DocSet.h"
#include "docset/DocTreeModel.h"
#include "platform/Permissions.h"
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
    ViewSelected, ViewFirst, ShowDocSetErrors, ShowErrorReport, Save, SaveAs, SaveSelected, AttachDocs,
    PrintAll, PrintChanged, PrintSelected, PrintRemaining, PrintButton, EmailAll, EmailSelected,
    EmailChanged, EmaileSign, GetNetparcels, EmailButton, DeleteForms, Authenticate,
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
    bool viewable = false;      // every node has a form that is not deleted
    bool liveForms = false;     // every node is a form node whose form is not deleted
    bool deletedForms = false;  // every node is a form node whose form is deleted
    bool firstDeleted = false;  // the first node's form is deleted (Delete reads "Undelete")
};
TSelectionFacts SelectionFacts(const QList<const TTreeNode*>& nodes);

// Everything the enabling depends on.
struct TSessionState {
    bool loaded = false;
    bool locked = false;
    bool hasErrors = false;
    bool carriesAttachments = false;
    bool dirty = false;
    bool otherChanges = false;  // a new form order or notes of an open viewer
    bool someChanged = false;   // a form changed since the last version and not deleted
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

private:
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
};

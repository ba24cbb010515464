#include "app/Session.h"

#include "docset/PackageEnvironment.h"
#include "docset/PackageFile.h"
#include "docset/Quirebook.h"
#include "platform/Log.h"
#include "server/PackageHooks.h"
#include "server/ServerFlows.h"
#include "server/UploadStatus.h"

#include <algorithm>

TSelectionFacts SelectionFacts(const QList<const TTreeNode*>& nodes) {
    TSelectionFacts facts;
    facts.count = int(nodes.size());
    if (nodes.isEmpty())
        return facts;
    facts.firstIsRoot = nodes.first()->IsRoot();
    facts.firstDeleted = nodes.first()->HasData() && nodes.first()->info.fForm->fDeleted;
    facts.viewable = facts.liveForms = facts.deletedForms = true;
    for (const TTreeNode* n : nodes) {
        const bool data = n->HasData();
        const bool deleted = data && n->info.fForm->fDeleted;
        const bool form = data && n->IsFormNode();
        facts.viewable = facts.viewable && data && !deleted;
        facts.liveForms = facts.liveForms && form && !deleted;
        facts.deletedForms = facts.deletedForms && form && deleted;
    }
    return facts;
}

TEnabledCommands EnabledCommands(const TSessionState& s) {
    TEnabledCommands on{};
    auto set = [&on](TCommand c, bool value) { on[size_t(c)] = value; };
    const TSelectionFacts& sel = s.selection;
    const bool loaded = s.loaded;
    // The root on its own views the first form.
    const bool view = loaded && sel.count > 0 && (sel.viewable || sel.firstIsRoot);
    const bool formsSelected = sel.count > 0 && !(sel.count == 1 && sel.firstIsRoot);
    const bool emailSelected = loaded && s.rights.emailSelected && sel.liveForms;
    set(TCommand::ViewSelected, view);
    set(TCommand::ViewFirst, view);
    set(TCommand::ShowDocSetErrors, loaded && s.hasErrors);
    set(TCommand::ShowErrorReport, loaded);
    set(TCommand::Save, loaded && (s.dirty || s.otherChanges));
    set(TCommand::SaveAs, loaded && s.rights.saveAs);
    set(TCommand::SaveSelected, emailSelected);
    set(TCommand::AttachDocs, loaded && s.carriesAttachments);
    set(TCommand::PrintAll, loaded);
    set(TCommand::PrintChanged, loaded);
    set(TCommand::PrintSelected, loaded && formsSelected);
    set(TCommand::PrintRemaining, loaded && formsSelected);
    set(TCommand::PrintButton, loaded);
    set(TCommand::EmailAll, loaded && s.rights.emailEntire);
    set(TCommand::EmailSelected, emailSelected);
    set(TCommand::EmailChanged, loaded && s.someChanged);
    set(TCommand::EmaileSign, loaded);
    set(TCommand::GetNetparcels, s.rights.netparcels);
    set(TCommand::EmailButton, emailSelected || (loaded && sel.count == 1 && sel.firstIsRoot));
    set(TCommand::DeleteForms, loaded && !s.locked && (sel.liveForms || sel.deletedForms));
    set(TCommand::Authenticate, true);
    // Nothing starts inside a running transfer: what it is doing to the set and the server ends first.
    if (s.flowRunning)
        on.fill(false);
    return on;
}

int PagesSelected(const TDocSet* set, const QList<const TTreeNode*>& nodes) {
    if (!set)
        return 0;
    int pages = 0;
    for (const TTreeNode* n : nodes) {
        if (n->IsRoot())
            return set->TotalPageCount();
        if (!n->HasData())
            continue;
        if (n->info.fNodeType == ntPage) {
            pages += n->info.fForm->fDeleted ? 0 : 1;
            continue;
        }
        for (const TDocSetForm* form : n->Forms())
            if (!form->fDeleted)
                pages += n->info.fNodeType == ntMultipleBorrower ? form->NumberofPages()
                                                                  : std::max(1, form->NumberofPages());
    }
    return pages;
}

TSession::TSession() : fHasPermission([](TPermissions p) { return UserHasPermission(p); }) {}

TSession::~TSession() {
    if (fHooksInstalled) {
        TPackageEnvironment& environment = PackageEnvironment();
        environment.uploadBeforeSave = nullptr;
        environment.hasFailedRequests = nullptr;
        environment.uploadFailedRequests = nullptr;
    }
}

void TSession::OpenServer(const TServerAddresses& addresses) { fFlows = std::make_unique<TServerFlows>(addresses); }

bool TSession::BeginFlow() {
    if (fFlowRunning) {
        LogLine(QStringLiteral("Session : a server command waits for the running transfer; refused"));
        return false;
    }
    fFlowRunning = true;
    if (fFlowWatcher)
        fFlowWatcher();
    return true;
}

void TSession::EndFlow() {
    fFlowRunning = false;
    if (fFlowWatcher)
        fFlowWatcher();
}

bool TSession::RunFlow(const std::function<void()>& flow) {
    if (!BeginFlow())
        return false;
    struct TEnd {
        TSession& session;
        ~TEnd() { session.EndFlow(); }
    } end{*this};
    return fRun(flow);
}

void TSession::InstallServerHooks() {
    TPackageEnvironment& environment = PackageEnvironment();
    fHooksInstalled = true;
    environment.uploadBeforeSave = [this](TQuirebook& set) {
        TSaveUpload upload;
        if (!RunFlow([&] { upload = UploadBeforeSave(*fFlows, set); }))
            upload = QueueBeforeSave(*fFlows, set);
        fSaveUpload = upload;
    };
    environment.hasFailedRequests = [](TQuirebook& set) {
        TQXRMemoryStream payload;
        return TDocsetUploadStatus(set.HistoryDir(), set.SID()).GetRequestPayload(payload) == usHasData;
    };
    environment.uploadFailedRequests = [this](TQuirebook& set) {
        RunFlow([&] {
            TDocsetUploadStatus(set.HistoryDir(), set.SID())
                .UploadNow(*fFlows, QString(), set.flenderNumber, set.fuserPassword, set.fuseremail);
        });
    };
}

void TSession::Replace(std::unique_ptr<TDocSet> set) {
    fSet = std::move(set);
    fUserChangedOrder = false;
    fUploadNotices.Reset();
}

bool TSession::Authenticated() {
    if (!fSet)
        return false;
    if (!fSet->fAuthenticated && fAuthenticate)
        fAuthenticate();
    return fSet && fSet->fAuthenticated;
}

TSessionRights TSession::Rights() const {
    return {HasPermission(TPermissions::SaveAs), HasPermission(TPermissions::EmailSelected),
            HasPermission(TPermissions::EmailEntire), HasPermission(TPermissions::Netparcels)};
}

TSessionState TSession::State(const QList<const TTreeNode*>& selection, bool viewerNotes) const {
    TSessionState s;
    s.flowRunning = fFlowRunning;
    s.rights = Rights();
    s.selection = SelectionFacts(selection);
    if (!fSet)
        return s;
    s.loaded = true;
    s.locked = fSet->fLocked;
    s.hasErrors = fSet->HasErrors();
    s.carriesAttachments = CarriesAttachments(*fSet);
    s.dirty = fSet->fIsDirty;
    s.otherChanges = fUserChangedOrder || viewerNotes;
    for (const auto& item : fSet->fForms)
        s.someChanged = s.someChanged || (item.object && item.object->fChanged && !item.object->fDeleted);
    return s;
}

bool TSession::ToggleDeleted(const QList<TTreeNode*>& nodes, const TDocTreeModel& tree) {
    if (!fSet)
        return false;
    for (TTreeNode* node : nodes) {
        if (!node->HasData())
            continue;
        if (IsAttachmentForm(node->info.fForm)) {
            if (!Authenticated())
                return false;
            node->info.fForm->fIsDirty = true;
        }
        fSet->fIsDirty = true;
        if (fSet->fLocked)
            continue;
        const bool newValue = !node->info.fForm->fDeleted;
        for (TTreeNode* n = node; n && node->Holds(n); n = tree.Next(n))
            for (TDocSetForm* form : n->Forms()) {
                form->fDeleted = newValue;
                form->fIsDirty = true;
            }
    }
    return true;
}

bool TSession::ReadyToWrite() {
    return !fSet || !fSet->fIsDirty || fSet->fCanAnnotateSome || Authenticated();
}

TSession::TSaveOutcome TSession::Save(const std::function<bool()>& write, const QString& historyFolder) {
    TSaveOutcome outcome;
    if (!fSet)
        return outcome;
    if (!ReadyToWrite())
        return outcome;
    outcome.saved = write();
    if (!outcome.saved || !fSet)
        return outcome;
    fUserChangedOrder = false;
    if (fSet->fworksheetNumber.isEmpty())
        return outcome;
    // A history that cannot be read leaves the red marks as they were; the save stands.
    try {
        fSet->CheckFormsThatHaveChanged(historyFolder);
    } catch (const std::exception& e) {
        LogLine(QStringLiteral("Main : change check failed: ") + QString::fromLocal8Bit(e.what()));
    }
    outcome.historyChecked = true;
    return outcome;
}

#include "app/Session.h"

#include "docset/PackageEnvironment.h"
#include "docset/PackageFile.h"
#include "docset/Quirebook.h"
#include "app/MainLogic.h"
#include "docset/Sheaflet.h"
#include "platform/AtomicFile.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Permissions.h"
#include "print/PdfExport.h"
#include "server/PackageHooks.h"
#include "server/ServerFlows.h"
#include "server/UploadStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

TLoadedPackage ReadPackageBytes(const QByteArray& bytes) {
    TLoadedPackage package;
    try {
        package = ReadPackage(TQXRMemoryStream(bytes));
    } catch (const std::exception& e) {
        package = {};
        package.error = ExceptionText(e);
    }
    return package;
}

TLoadedPackage ReadPackageFile(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        TLoadedPackage package;
        package.error = f.errorString();
        return package;
    }
    return ReadPackageBytes(f.readAll());
}

bool LooksLikePdf(const QString& fileName) {
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-";
}

TOpenAction OpenActionOfFile(const QString& fileName) {
    const TOpenAction action = OpenActionFor(fileName);
    if (action != TOpenAction::Viewer)
        return action;
    if (LooksLikePdf(fileName))
        return TOpenAction::Pdf;
    if (QFileInfo(fileName).isFile() && ReadPackageFile(fileName).set)
        return TOpenAction::Package;
    return action;
}

QList<TTreeNode*> CommandNodes(const TDocTreeModel& tree, QList<TTreeNode*> nodes) {
    if (nodes.isEmpty() || !nodes.first()->IsRoot())
        return nodes;
    if (nodes.size() > 1)
        return {};
    TTreeNode* first = tree.Next(nodes.first());
    return first ? QList<TTreeNode*>{first} : QList<TTreeNode*>{};
}

QStringList DeletedFormsUnder(const TDocTreeModel& tree, QList<const TTreeNode*> nodes) {
    QStringList result;
    if (nodes.isEmpty())
        return result;
    if (nodes.first()->IsRoot()) {
        if (nodes.size() > 1)
            return result;
        nodes = {tree.Root()};
    }
    for (const TTreeNode* node : nodes)
        for (const TTreeNode* n = node; n && node->Holds(n); n = tree.Next(n))
            if (n->HasData() && n->info.fForm->fDeleted)
                result << n->info.fForm->fDescription;
    return result;
}

QString DeletedFormsRefusal(const TDocTreeModel& tree, const QList<const TTreeNode*>& nodes, const QString& closing) {
    const QStringList deleted = DeletedFormsUnder(tree, nodes);
    return deleted.isEmpty() ? QString() : DeletedFormsMessage(deleted, closing);
}

QString SelectedFormsRefusal(const TDocTreeModel& tree, const QList<const TTreeNode*>& nodes, const QString& closing) {
    if (nodes.isEmpty())
        return QStringLiteral("No forms selected.");
    return DeletedFormsRefusal(tree, nodes, closing);
}

TWhatToPrint PrintCommandChoice(const TTreeNode* start, bool selectedOnly, bool changedOnly) {
    if (selectedOnly)
        return TWhatToPrint::Selected;
    if (changedOnly)
        return TWhatToPrint::Changed;
    return start && !start->IsRoot() ? TWhatToPrint::Remaining : TWhatToPrint::All;
}

TTreeSelection PrintRunNodes(TWhatToPrint what, const TTreeNode* start, const TTreeSelection& selection) {
    if (what == TWhatToPrint::Remaining && start && !start->IsRoot())
        return {start};
    return selection;
}

TEmailButton EmailButtonChoice(const QList<const TTreeNode*>& selection) {
    if (PrintButtonPrintsAll(selection))
        return TEmailButton::All;
    return SelectionFacts(selection).liveForms ? TEmailButton::Selected : TEmailButton::Refused;
}

TStackPaperOrder StackPaperOrderFor(TPrintOrder order) {
    switch (order) {
    case TPrintOrder::LegalFirst:
        return TStackPaperOrder::LegalFirst;
    case TPrintOrder::LetterFirst:
        return TStackPaperOrder::LetterFirst;
    case TPrintOrder::AsDisplayed:
        break;
    }
    return TStackPaperOrder::AsDisplayed;
}

QStringList DocumentsForNewGroup(const TDocTreeModel& tree, const QList<const TTreeNode*>& selection) {
    QStringList names;
    const bool whole = selection.isEmpty() || selection.first()->IsRoot();
    for (const TTreeNode* n = tree.Root(); n; n = tree.Next(n))
        if (n->HasData() && n->IsFormNode() && (whole || selection.contains(n)))
            names << n->info.fForm->fName;
    return names;
}

TPdfExport ExportPdf(const TDocSet& set, const TDocTreeModel& tree, const QString& fileName,
                     const TTreeSelection& selection, bool selectedOnly, IExportStatus* status) {
    TPdfExport outcome;
    try {
        CheckConverterAvailable();
    } catch (const EFolioError& e) {
        outcome.text = e.Message();
        return outcome;
    }
    TPrintRunResult run;
    const QByteArray pcl = GetPCLToCreatePDF(tree, PrintRunOptionsFromSettings(), selection, selectedOnly, false,
                                             status, &run);
    if (pcl.isEmpty()) {
        outcome.end = TPdfExport::NoPages;
        outcome.text = run.leftOut.isEmpty()
                           ? QStringLiteral("There are no pages to save as PDF.")
                           : "There are no PCL pages to save as PDF; a PDF cannot carry: " + run.leftOut.join(", ");
        return outcome;
    }
    const TConvertResult result = ConvertPCLStringToPDF(pcl, fileName, status, {"-T:" + PdfTitle(set)});
    if (!result.written) {
        outcome.end = TPdfExport::ConvertFailed;
        outcome.text = result.error;
        return outcome;
    }
    outcome.end = TPdfExport::Written;
    outcome.text = PdfSavedMessage(fileName, run.pagesAdded, run.leftOut);
    return outcome;
}

QString WriteAttachmentCopy(const TDocSetForm& form, const QString& folder) {
    if (form.NumberofPages() == 0 || form.Page(0)->fstamp->fname.isEmpty())
        return QString();
    const TDocSetPage* page = form.Page(0);
    const QString path = QDir(folder).filePath(FileNamePart(page->fstamp->fname));
    WriteFileAtomically(path, page->fpclData->Bytes());
    return path;
}

QString LoggedInMessage(const TDocSet& set) {
    const QString name = set.fuserName.trimmed();
    return QStringLiteral("Logged in to the document server as %1.")
        .arg(name.isEmpty() ? set.fuseremail : name + " (" + set.fuseremail + ")");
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

bool TSession::ReadyToWrite() { return !fSet || !fSet->fIsDirty || fSet->fCanAnnotateSome || Authenticated(); }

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
    outcome.historyChecked = CheckAgainstHistory(historyFolder);
    return outcome;
}

bool TSession::CheckAgainstHistory(const QString& historyFolder) {
    if (fSet->fworksheetNumber.isEmpty())
        return false;
    // A history that cannot be read leaves the red marks as they were; the load or save stands.
    try {
        fSet->CheckFormsThatHaveChanged(historyFolder);
    } catch (const std::exception& e) {
        LogLine(QStringLiteral("Main : change check failed: ") + QString::fromLocal8Bit(e.what()));
    }
    return true;
}

TSession::TWriteOutcome TSession::Write(const QString& fileName, TSaveType type, TPackageKind format) {
    TWriteOutcome outcome;
    try {
        outcome.result = SavePackage(*fSet, fileName, format, type);
    } catch (const std::exception& e) {
        outcome.result.messages << ExceptionText(e);
    }
    const std::optional<TSaveUpload> upload = TakeSaveUpload();
    if (!upload || outcome.result.where == TSavedTo::Nowhere)
        return outcome;
    outcome.uploaded = true;
    outcome.uploadNotice = fUploadNotices.Notice(*upload, outcome.result.fileName);
    return outcome;
}

void TSession::SelectForms(TSaveType type, const QList<const TTreeNode*>& nodes) {
    if (!fSet)
        return;
    fSet->ClearSelectedForms();
    if (type == stSelected) {
        for (const TTreeNode* n : nodes)
            for (TDocSetForm* form : n->Forms())
                form->fSelected = !form->fDeleted;
        return;
    }
    for (auto& item : fSet->fForms)
        if (!item.object->fDeleted)
            item.object->fSelected = type == stALL || item.object->fChanged;
}

void TSession::KeepUnsavedNotes(bool viewersHaveNotes) {
    if (fSet && viewersHaveNotes)
        fSet->fIsDirty = true;
}

bool TSession::ReadyToEmail(const std::function<bool()>& save) {
    if (!fSet || !Authenticated())
        return false;
    return !fSet->fIsDirty || save();
}

void TSession::Open(std::unique_ptr<TDocSet> set, const QString& fileName, const QString& userEmail,
                    const QString& historyFolder) {
    Replace(std::move(set));
    if (!fSet)
        return;
    fSet->fUploadStatus = -1;
    fSet->fuseremail = userEmail;
    CheckAgainstHistory(historyFolder);
    fStackingOrderSaved = false;
    RefreshStackingOrderFile();
    try {
        ApplyStoredStackingOrder(*fSet, StackingOrderFile());
    } catch (const std::exception& e) {
        LogLine(QStringLiteral("Main : stacking order not read: ") + QString::fromLocal8Bit(e.what()));
    }
    fSet->fFileName = fileName;
}

TSession::TAttachOutcome TSession::Attach(const QString& path) {
    TAttachOutcome outcome;
    if (!fSet) {
        outcome.refusal = QStringLiteral("A document must be loaded before you can attach additional documents.");
        return outcome;
    }
    outcome.refusal = AttachmentPlaceRefusal(*fSet);
    if (outcome.refusal.isEmpty())
        outcome.refusal = AttachmentRefusal(path);
    if (!outcome.refusal.isEmpty() || !Authenticated())
        return outcome;
    try {
        bool refreshed = false;
        TDocSetForm* form = AttachFileToSet(*fSet, path, refreshed);
        (refreshed ? outcome.refreshed : outcome.added) = form;
    } catch (const std::exception& e) {
        outcome.error = ExceptionText(e);
    }
    return outcome;
}

bool TSession::ApplyAccount() { return fSet && fFlows && fAccount.ApplyTo(*fSet, fFlows->Addresses().requestHandler); }

bool TSession::HasFailedUploads() {
    auto* quirebook = dynamic_cast<TQuirebook*>(fSet.get());
    return quirebook && quirebook->HasFailedRequests();
}

void TSession::SendFailedUploads() {
    auto* quirebook = dynamic_cast<TQuirebook*>(fSet.get());
    if (quirebook && quirebook->fAuthenticated)
        quirebook->UploadFailedRequests();
}

void TSession::PrepareUpdateCheck(const QStringList& programArguments) {
    fFlows->fCanInstallUpdates = HasPermission(TPermissions::AutoUpdates);
    fFlows->fApplicationName = QStringLiteral("Folioview");
    fFlows->fProgramArguments = programArguments;
}

QString TSession::StackingOrderFile() const {
    return fStackingOrderFile.isEmpty() ? PlanCodeOrderFile() : fStackingOrderFile;
}

void TSession::SetStackingOrderFile(const QString& file) {
    fStackingOrderFile = file;
    RefreshStackingOrderFile();
}

void TSession::RefreshStackingOrderFile() { fStackingOrderFileExists = QFile::exists(StackingOrderFile()); }

bool TSession::OrderWaitsToBeSaved() const {
    return fSet && fSet->fAuthenticated && fUserChangedOrder && HasPermission(TPermissions::StackingOrder);
}

TStackingOrderSaved TSession::SaveStackingOrder(const TDocTreeModel& tree, const TSaveStackingOrderSteps& steps) {
    struct TLookAgain {
        TSession& session;
        ~TLookAgain() { session.RefreshStackingOrderFile(); }
    } lookAgain{*this};
    const TStackingOrderSaved saved = ::SaveStackingOrder(tree, StackingOrderFile(), steps);
    fStackingOrderSaved = saved != TStackingOrderSaved::Locked;
    if (saved == TStackingOrderSaved::Saved)
        fUserChangedOrder = false;
    return saved;
}

bool TSession::CanMoveForm(const TTreeNode* node) const {
    return HasPermission(TPermissions::StackingOrder) && node && node->HasData() && node->IsFormNode();
}

bool TSession::MoveForm(TDocTreeModel& tree, TTreeNode* dragged, TTreeNode* target) {
    if (!CanMoveForm(dragged) || !tree.MoveForm(dragged, target))
        return false;
    fUserChangedOrder = true;
    fStackingOrderSaved = false;
    return true;
}

bool TSession::MoveFormBy(TDocTreeModel& tree, TTreeNode* node, int step) {
    if (!CanMoveForm(node))
        return false;
    TTreeNode* other = tree.SiblingForm(node, step);
    if (!other)
        return false;
    // Down is the form below moving up before this one.
    return step < 0 ? MoveForm(tree, node, other) : MoveForm(tree, other, node);
}

TTrackingCommands TSession::TrackingCommands(const TDocTreeModel* tree,
                                             const QList<const TTreeNode*>& selection) const {
    TTrackingCommands on;
    const bool loaded = tree && fSet;
    const bool mayOrder = HasPermission(TPermissions::StackingOrder);
    const TTreeNode* one = selection.size() == 1 ? selection.first() : nullptr;
    on.verify = loaded;
    on.saveOrder = loaded && mayOrder && !fStackingOrderSaved;
    on.deleteOrder = mayOrder && fStackingOrderFileExists;
    on.properties = loaded && one && one->HasData() && !one->info.fForm->fDeleted;
    const TTreeNode* movable = loaded && CanMoveForm(one) ? one : nullptr;
    on.moveUp = movable && tree->SiblingForm(movable, -1);
    on.moveDown = movable && tree->SiblingForm(movable, 1);
    return on;
}

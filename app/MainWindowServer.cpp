// The main window's commands that talk to the document server: log-in, pickup, download by
// address, e-mail, the request/response log, the upload offer and the update check at start.
#include "app/MainWindow.h"

#include "app/EmailForm.h"
#include "app/ErrorsWindow.h"
#include "app/LoginForm.h"
#include "app/OptionsForm.h"
#include "app/MainLogic.h"
#include "app/WebForm.h"
#include "docset/PackageEnvironment.h"
#include "docset/Quirebook.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/Errors.h"
#include "platform/Log.h"
#include "platform/Permissions.h"
#include "platform/Prompt.h"
#include "platform/Settings.h"
#include "platform/UserFolders.h"

#include <QAction>
#include <QApplication>
#include <QStatusBar>
#include <QThread>
#include <QTreeView>

// Opens the server in the session before any window is built, because the web window is given the
// session and the login form is built on the web window. frmErrors and frmOptions must already
// exist, since both are used here. After this call, frmWeb and frmLogin are set, and EmailForm,
// Authenticate and every server command rely on that.
void TfrmMain::CreateServerWindows(const TServerAddresses& server) {
    LogLine("Main : create frmDownload form");
    fSession.OpenServer(server);
    TServerFlows& flows = fSession.Flows();
    frmWeb = new TfrmWeb(fSession, this);
    frmWeb->SetErrorsWindow(frmErrors);
    flows.fDataFolder = PerUserDataFolder();
    flows.fApplicationName = QStringLiteral("Folioview");
    // mid(1) drops the first command-line entry, the program itself, and keeps only its arguments.
    flows.fProgramArguments = CommandLine().mid(1);
    frmLogin = new TfrmLogin(*frmWeb, this);
    // "Check for Updates Now" shows its progress in this window too.
    frmOptions->SetUpdateCheck([this](const QString& catalogUrl) {
        // Each manual check sets the catalog address and the install permission again, so a change
        // of permission since the start takes effect. It passes false where the start-up check
        // passes true.
        TServerFlows& updates = fSession.Flows();
        updates.fURLProductUpdate = catalogUrl;
        updates.fCanInstallUpdates = fSession.HasPermission(TPermissions::AutoUpdates);
        frmWeb->CheckForUpdates(false);
    });
    // Commands wait for a running transfer: none is enabled while it runs.
    fSession.SetFlowWatcher([this] { CheckOptionsAvailable(); });
    // Saves of an authenticated Quirebook upload its notes and attachments through the session.
    fSession.InstallServerHooks();
}

// Made lazily and kept for later calls. It is built on frmWeb, so it is only valid after
// CreateServerWindows.
TfrmEmailViaQXR* TfrmMain::EmailForm() {
    if (!frmEmailViaQXR)
        frmEmailViaQXR = new TfrmEmailViaQXR(*frmWeb, this);
    return frmEmailViaQXR;
}

// An already-authenticated set returns at once without the login form. Otherwise the result is
// read back from the set's flag after the form, so with no set the answer is false. The status
// line shows "Name (email)", or just the email when the trimmed name is empty, for 15000 ms.
bool TfrmMain::Authenticate() {
    if (DocSet() && DocSet()->fAuthenticated)
        return true;
    frmLogin->DoAuthenticate(DocSet());
    const bool authenticated = DocSet() && DocSet()->fAuthenticated;
    if (authenticated) {
        const QString name = DocSet()->fuserName.trimmed();
        statusBar()->showMessage(QString("Logged in to the document server as %1.")
                                     .arg(name.isEmpty() ? DocSet()->fuseremail
                                                         : name + " (" + DocSet()->fuseremail + ")"),
                                 15000);
    }
    SetStatusBar();
    return authenticated;
}

void TfrmMain::AuthenticateAgain() {
    // Clearing first stops Authenticate from returning early on the old account, so the user is
    // always asked.
    frmLogin->ClearAuthentication(DocSet());
    if (!Authenticate())
        return;
    // What earlier saves could not send goes with the log-in.
    if (auto* quirebook = dynamic_cast<TQuirebook*>(DocSet()))
        quirebook->UploadFailedRequests();
    SetStatusBar();
}

// A read that throws is treated like a read that gave no set. The error text goes into the
// message, and the current set, tree and viewers are left untouched. Only once the bytes have
// proved to be a package are the viewers closed and the old tree destroyed.
bool TfrmMain::LoadPackageBytes(const QByteArray& bytes, const QString& diskName) {
    TLoadedPackage package;
    try {
        package = ReadPackage(TQXRMemoryStream(bytes));
    } catch (const std::exception& e) {
        package.error = ExceptionText(e);
    }
    if (!package.set) {
        ShowMessageBox(PackageUnreadableMessage(diskName, package.error), TMessageKind::Error);
        return false;
    }
    // Copied because package is moved into LoadTree below, after which its problems cannot be
    // read.
    const QStringList problems = package.problems;
    CloseAnyOpenForms();
    DestroyTree();
    fDiskFileName = diskName;
    LoadTree(std::move(package));
    Tree()->setFocus();
    SetStatusBar();
    SetCaptionAndPosition();
    if (!problems.isEmpty())
        ShowMessageBox(PackageProblemsMessage(diskName, problems), TMessageKind::Warning);
    // Reports whether the tree ended up loaded, not merely whether the bytes parsed.
    return fTreeIsLoaded;
}

void TfrmMain::GetNetparcels() {
    // The open set is put away first, so that nothing fetched is thrown away afterwards.
    if (!ReadyToReplaceSet())
        return;
    TQXRMemoryStream package;
    if (!frmWeb->GetNetparcels(package)) {
        SetStatusBar();  // the server may have turned out unreachable
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool loaded = LoadPackageBytes(package.Bytes(), QStringLiteral("RemoteRequest.SHF"));
    QApplication::restoreOverrideCursor();
    // A set fetched from the server starts with Save disabled.
    if (loaded)
        if (QAction* save = Action("mnuFileSave"))
            save->setEnabled(false);
}

bool TfrmMain::LoadFromUrl(const QString& url) {
    TQXRMemoryStream package;
    bool fetched = false;
    // A fetch that throws is shown as an error and counts as not fetched. The web window is hidden
    // in both cases.
    try {
        fetched = frmWeb->GetWebShflet(url, package);
    } catch (const std::exception& e) {
        ShowMessageBox(ExceptionText(e), TMessageKind::Error);
    }
    frmWeb->hide();
    if (!fetched)
        return false;
    return LoadPackageBytes(package.Bytes(), QStringLiteral("RemoteShflet.shf"));
}

void TfrmMain::ResumeServerSession() {
    if (!DocSet())
        return;
    // The account that logged in during this run holds for every package of its server.
    if (frmLogin->Logic().ApplySessionAccount(*DocSet()))
        SetStatusBar();
    auto* quirebook = dynamic_cast<TQuirebook*>(DocSet());
    if (!quirebook)
        return;
    // A Quirebook with queued failed uploads is authenticated, but only when the login form
    // already holds an email and a password. The queue is then sent if the set ends up
    // authenticated, whether by this call or by the account applied above.
    if (!frmLogin->UserEmail().isEmpty() && !frmLogin->Password().isEmpty() && quirebook->HasFailedRequests())
        Authenticate();
    if (quirebook->fAuthenticated)
        quirebook->UploadFailedRequests();
}

void TfrmMain::ReportSaveUpload(const TSaveResult& result) {
    // Taking the pending upload clears it even when the save went nowhere, so a later save never
    // reports it again. An empty notice shows nothing.
    const std::optional<TSaveUpload> upload = fSession.TakeSaveUpload();
    if (!upload || result.where == TSavedTo::Nowhere)
        return;
    SetStatusBar();
    const QString notice = fSession.UploadNotices().Notice(*upload, result.fileName);
    if (!notice.isEmpty())
        ShowMessageBox(notice, TMessageKind::Warning);
}

// --------------------------------------------------------------- e-mail

void TfrmMain::Email() {
    if (!DocSet())
        return;
    if (!fSession.Authenticated())
        return;
    // A changed set is saved before mailing; a failed or cancelled save stops the e-mail.
    if (DocSet()->fIsDirty && !FileSave(false))
        return;
    TfrmEmailViaQXR* form = EmailForm();
    form->SetIsESign(false);
    form->SetDocSet(DocSet());
    form->exec();
    SetStatusBar();
}

void TfrmMain::EmailAll() {
    // The forms are marked in the set first, and the e-mail window then works on that marking.
    fEmailDocs = stALL;
    SelectDocSetForms(stALL);
    Email();
}

void TfrmMain::EmailChanged() {
    fEmailDocs = stChanged;
    SelectDocSetForms(stChanged);
    Email();
}

void TfrmMain::EmailSelected() {
    // fEmailDocs is set even when the command is refused below. A selection holding any deleted
    // form sends nothing at all.
    fEmailDocs = stSelected;
    if (SelectedNodes().isEmpty()) {
        ShowMessageBox("No forms selected.", TMessageKind::Information);
        return;
    }
    const QStringList deleted = DeletedSelectedDescriptions();
    if (!deleted.isEmpty()) {
        ShowMessageBox(DeletedFormsMessage(deleted, "Nothing will be emailed."), TMessageKind::Information);
        return;
    }
    SelectDocSetForms(stSelected);
    Email();
}

void TfrmMain::EmaileSign() {
    if (!DocSet())
        return;
    // The invitation goes out under the user's account, as every e-mail does.
    if (!fSession.Authenticated())
        return;
    TfrmEmailViaQXR* form = EmailForm();
    // Unlike Email, a changed set is not saved first. The disclosure delivery is chosen before the
    // window is switched to e-signing.
    form->ChooseDisclosureDelivery();
    form->SetIsESign(true);
    form->SetDocSet(DocSet());
    form->exec();
    SetStatusBar();
}

void TfrmMain::EmailButton() {
    const QList<const TTreeNode*> selected = Selection();
    // The same rule that makes the Print button print everything decides between all and the
    // selection here.
    if (PrintButtonPrintsAll(selected))
        EmailAll();
    else if (SelectionFacts(selected).liveForms)
        EmailSelected();
    else
        ShowMessageBox("Only forms nodes can be emailed; not pages", TMessageKind::Information);
}

void TfrmMain::UpdateEmailButton() {
    if (QAction* button = Action("btnEmail"))
        button->setToolTip(Action(PrintButtonPrintsAll(Selection()) ? "actEmail" : "actEmailSelected")->toolTip());
}

// --------------------------------------------------------------- logs and updates

void TfrmMain::ShowRequestResponseLog() {
    // The log is decoded as UTF-8 and shown one line per entry. An empty log gets a single
    // placeholder line instead.
    const QByteArray log = fSession.Flows().RequestResponseLog().Bytes();
    if (log.isEmpty()) {
        frmErrors->ShowReport("Last Request/Response Log", {"There is no request/response log yet"}, true);
        return;
    }
    frmErrors->ShowReport("Last Request/Response Log", QString::fromUtf8(log).split(u'\n'), true);
}

void TfrmMain::CheckForUpdatesAtStart() {
    // Today is kept as month/day/year text, the same form that is stored once the check has run.
    const QString today = Now().toString("MM/dd/yyyy");
    // A program that never checked is due at once.
    if (!UpdateCheckDue(GetDateLastCheckedForUpdates(QString()), today, GetDaysBetweenUpdateChecks()))
        return;
    LogLine("About to check for available updates");
    TServerFlows& flows = fSession.Flows();
    flows.fCanInstallUpdates = fSession.HasPermission(TPermissions::AutoUpdates);
    flows.fApplicationName = QStringLiteral("Folioview");
    flows.fProgramArguments = CommandLine().mid(1);
    frmWeb->CheckForUpdates(true);
    // The check ran, answered or not (a failure is in the log): the next waits for the interval.
    SetDateLastCheckedForUpdates(today);
}

// The server windows and the main window's server commands, driven offscreen against a docserver
// of the test's own over HTTPS on 127.0.0.1.
#include "app/EmailForm.h"
#include "app/LoginForm.h"
#include "app/MainLogic.h"
#include "app/MainWindow.h"
#include "app/OptionsForm.h"
#include "app/Session.h"
#include "app/WebForm.h"
#include "DocServerProcess.h"
#include "ScratchSettings.h"
#include "docset/DocTreeModel.h"
#include "docset/PackageFile.h"
#include "docset/Quirebook.h"
#include "server/Credentials.h"
#include "server/DocSetRequests.h"
#include "server/LiveUpdateChecks.h"
#include "server/RequestBuilder.h"
#include "server/UploadStatus.h"
#include "platform/AccountStore.h"
#include "platform/CommandLine.h"
#include "platform/DesktopOpen.h"
#include "platform/Log.h"
#include "platform/UserFolders.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "platform/Settings.h"
#include "windows/WindowSteps.h"
#include "windows/WindowTestEnvironment.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Registered during static initialisation, so gtest takes ownership of the environment and sets it
// up before the first test of this program runs. The pointer is only kept so the call has
// somewhere to go.
[[maybe_unused]] testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(
    new TWindowTestEnvironment({.program = "server_windows_tests", .settingsStore = false, .folioviewIdentity = true}));

// An unreadable or absent file yields an empty array. Callers then see `contains` fail or a count
// of zero rather than an error.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Parent folders are made first, so paths such as packages/demo.shf work in a fresh temporary
// folder. A failed open is a fatal gtest failure, which returns from this helper only and not from
// the calling test.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Each test gets its own data folder for the docserver and its own scratch folder for the client
// side. It also gets a private settings store, a freshly started server, a scripted prompt that
// records messages and plays back queued answers, and a desktop opener that only records paths.
class ServerWindowsTest : public testing::Test {
protected:
    // These must match the single account that SetUp writes into docserver.json; log-ins with them
    // succeed and "Demo Closer" is the name the server returns.
    static constexpr const char* kEmail = "demo@quillory.example";
    static constexpr const char* kPassword = "demo-pass";

    // The order matters. The registry is installed before anything reads settings. The server
    // config and packages are written before Start, which reads them. The CA file and base URL are
    // taken from the running server. The upload queue is cleared before any window can read it.
    void SetUp() override {
        // QTemporaryDir reports invalid when it could not create its folder; every helper below
        // builds paths from these two.
        ASSERT_TRUE(fData.isValid() && fScratch.isValid());
        // Each test has a settings store of its own.
        fRegistry = std::make_unique<TQXRRegistry>(ScratchSettingsFiles(fScratch.path()));
        // The registry is handed over as a raw pointer while fRegistry keeps ownership; TearDown
        // clears the global before the fixture destroys fRegistry.
        SetQXRRegistry(fRegistry.get());
        SetShfletHistoryDir(fScratch.filePath("history"));
        SetCommandLine({"folioview"});

        // Adds the pickup code to a field object; for example, pickup("DEMO-4711",
        // {{"package","demo.shf"}}) gives {"code":"DEMO-4711","package":"demo.shf"}.
        auto pickup = [](const char* code, QJsonObject fields) {
            fields.insert("code", QString::fromLatin1(code));
            return fields;
        };
        // There is one account and four pickup codes. The codes give a plain package, the same
        // package behind a pass phrase whose question text the server sends, an HTML page instead
        // of a package, and a "package" whose file is really an error page.
        const QJsonObject config{
            {"accounts", QJsonArray{QJsonObject{{"email", kEmail}, {"password", kPassword}, {"name", "Demo Closer"}}}},
            {"pickups", QJsonArray{pickup("DEMO-4711", {{"package", "demo.shf"}}),
                                   pickup("SECURE-4711", {{"package", "demo.shf"},
                                                          {"passPhrase", "maple"},
                                                          {"passType", "Street of the property"}}),
                                   pickup("NOTICE-4711", {{"html", "notice.html"}}),
                                   pickup("ERROR-4711", {{"package", "error.shf"}})}}};
        // The relative names here (packages/, pages/) are where the server looks for the files the
        // pickups name.
        WriteAll(Data("docserver.json"), QJsonDocument(config).toJson());
        WriteAll(Data("packages/demo.shf"), Sample("demo.shf"));
        // An HTML error page stored as a package, so a pickup of ERROR-4711 delivers bytes that
        // are not a readable package.
        WriteAll(Data("packages/error.shf"), "<html><body><h1>500 Internal Server Error</h1></body></html>\n");
        WriteAll(Data("pages/notice.html"),
                 "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<p>Withdrawn.</p>\n");
        QString why;
        // The empty list means no extra server arguments; on failure `why` carries the reason into
        // the assertion message.
        ASSERT_TRUE(fServer.Start(fData.path(), {}, why)) << why.toStdString();
        SetTrustedCAFile(fServer.CaFile());
        // Every window in the tests is built from these addresses. A test that restarts the server
        // on a new port must recompute them, as CommandsClickedDuringATransfer does.
        fAddresses = TServerAddresses::Defaults().WithBase(fServer.BaseUrl());
        // No test finds another's queued uploads.
        QFile::remove(QueueFile());
        // Nothing is really opened. The path is recorded and true reports success, so tests can
        // check which file or link would have been shown. The previous opener is kept for
        // TearDown.
        fPreviousOpener = SetDesktopOpener([this](const QString& path) {
            fOpened << path;
            return true;
        });
    }

    // Undoes SetUp's globals in reverse; the registry pointer must be cleared while fRegistry
    // still owns a live object.
    void TearDown() override {
        SetDesktopOpener(fPreviousOpener);
        SetQXRRegistry(nullptr);
    }

    // Resolves a path inside the server's data folder, where the server reads its config and
    // writes outbox/, uploads/ and requests.log.
    QString Data(const QString& relative) const { return QDir(fData.path()).filePath(relative); }
    // The public half of the key the server signs its updates with, as ./folio run hands it over.
    QByteArray UpdateKey() const {
        // The reason for a failed read is dropped. An empty key is returned instead, which the
        // update checks then receive as their key.
        QString why;
        return ReadUpdateKeyFile(Data("tls/update-key.pub.pem"), why).value_or(QByteArray());
    }
    // Samples come from the folder compiled in as FOLIO_SAMPLES_DIR; a missing sample reads as
    // empty bytes.
    static QByteArray Sample(const char* name) {
        return ReadAll(QDir(QStringLiteral(FOLIO_SAMPLES_DIR)).filePath(QString::fromLatin1(name)));
    }
    // The demo Quirebook: a set that needs a log-in.
    static std::unique_ptr<TDocSet> DemoSet() {
        // EXPECT rather than ASSERT, because this helper returns a value. A failed read is
        // reported and a null set is returned for the caller to trip over.
        TLoadedPackage package = ReadPackage(TQXRMemoryStream(Sample("demo.qrb")));
        EXPECT_TRUE(package.set) << package.error.toStdString();
        return std::move(package.set);
    }
    QStringList Outbox(const QString& prefix) const {
        // Matches files whose names hold "-" plus the prefix. For example, prefix "esign-" matches
        // a name ending in "-esign-4711.xml". The results are sorted by name.
        return QDir(Data("outbox")).entryList({"*-" + prefix + "*"}, QDir::Files, QDir::Name);
    }
    // The server's request log lines that name the path.
    int Requests(const QString& path) const {
        // Counts log lines naming the path but skips any naming its signature. For path
        // "/packages/demo.shf", a line with "/packages/demo.shf.sig" is not counted. With no log
        // yet the count is 0.
        int count = 0;
        for (const QString& line : QString::fromUtf8(ReadAll(Data("requests.log"))).split(u'\n'))
            count += line.contains(path) && !line.contains(path + ".sig") ? 1 : 0; // not its signature
        return count;
    }
    QByteArray Uploaded() const {
        // Concatenates every file in every subfolder of uploads/. Callers only search it with
        // `contains`, so the order of the pieces does not matter.
        QByteArray all;
        for (const QString& folder : QDir(Data("uploads")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString& file : QDir(Data("uploads/" + folder)).entryList(QDir::Files))
                all += ReadAll(Data("uploads/" + folder + "/" + file));
        return all;
    }
    QString DemoCopy(const char* sample = "demo.qrb") const {
        // Rewrites the scratch copy from the sample each call, so notes saved by an earlier step
        // of the same test do not carry into a fresh load.
        const QString path = fScratch.filePath(QString::fromLatin1(sample));
        WriteAll(path, Sample(sample));
        return path;
    }
    // Waits, with the events handled as the window's own loop handles them, until the pickup
    // submitted has been answered: the transfer runs on its worker.
    static void Answered(TfrmWeb& web) {
        // The 30-second limit keeps a stuck transfer from hanging the suite. If it runs out, the
        // EXPECT below records the failure.
        const QDeadlineTimer deadline(30000);
        while (web.Session().FlowRunning() && !deadline.hasExpired())
            QTest::qWait(5);
        EXPECT_FALSE(web.Session().FlowRunning());
    }
    // Logs in through the menu's Authenticate with the demo account.
    void LogInThroughTheMenu(TfrmMain& w) {
        // The handler is armed before the trigger, because the log-in window runs modally inside
        // trigger() and control returns here only once it has closed.
        WhenShown(w.LoginForm(), [&] {
            Child<QLineEdit>(w.LoginForm(), "edUsername")->setText(kEmail);
            Child<QLineEdit>(w.LoginForm(), "edPassword")->setText(kPassword);
            Child<QPushButton>(w.LoginForm(), "btnOk")->click();
        });
        w.Action("mnuAuthenticate")->trigger();
    }
    static void AddNoteTo(TDocSet& set, const QString& text) {
        // The note is placed at 300,400 on the first page of the first form. The set is marked
        // dirty so that a following FileSave has something to write and upload.
        auto note = std::make_unique<TDocSetAnnotation>();
        note->DocSetAnnotation(text, 300, 400, QString(), QString(), QString());
        set.Form(0)->fPageList.front()->AddDocSetAnnotation(std::move(note));
        set.fIsDirty = true;
    }
    // The upload queue a package read by the main window uses.
    static QString QueueFile() {
        // Builds a throw-away demo set only to learn its history folder and SID. With an empty SID
        // the name falls back to uploadstatus, giving uploadstatus.xml.
        auto set = DemoSet();
        auto* quirebook = dynamic_cast<TQuirebook*>(set.get());
        const QString name = quirebook->SID().isEmpty() ? QString("uploadstatus") : quirebook->SID();
        return QDir(quirebook->HistoryDir()).filePath(name + ".xml");
    }

    // The server's side: its config, packages, pages and the outbox, uploads and request log it
    // writes.
    QTemporaryDir fData;
    // The client's side: settings files, the history folder and the package copies the windows
    // open and save.
    QTemporaryDir fScratch;
    std::unique_ptr<TQXRRegistry> fRegistry;
    TDocServerProcess fServer;
    TServerAddresses fAddresses;
    // Stands in for message boxes. Texts() and Entries() list what was shown in order, and
    // QueueAnswer supplies the reply to the next question.
    TScriptedPrompt fPrompt;
    QStringList fOpened;
    TDesktopOpener fPreviousOpener;
};

// ------------------------------------------------------------------ the server window

TEST_F(ServerWindowsTest, PickupAsksForThePassPhraseByTheServersNameAndDeliversThePackage) {
    // The window does all its network work through this session, which is why Answered polls the
    // session and not the window.
    TSession webSession;
    webSession.OpenServer(fAddresses);
    TfrmWeb web(webSession);
    QString label;
    int heightAsked = 0;
    bool codeEditLocked = false;
    // Starts true so that, if the handler never ran, the check that the button began disabled
    // fails.
    bool submitBeforeCode = true;
    WhenShown(&web, [&] {
        auto* code = Child<QLineEdit>(&web, "edNetparcelsCode");
        auto* submit = Child<QPushButton>(&web, "btnNetparcelsPost");
        submitBeforeCode = submit->isEnabled();
        // Whitespace only must not enable submit; the code is judged after trimming.
        code->setText("   ");
        EXPECT_FALSE(submit->isEnabled()); // a blank code is no code
        code->setText("SECURE-4711");
        ASSERT_TRUE(submit->isEnabled());
        // The first submit sends only the code; the server answers that a pass phrase is needed,
        // and Answered waits for that reply.
        submit->click();
        Answered(web);
        // The server wants the pass phrase and says what it is.
        label = Child<QLabel>(&web, "lblPassPhrase")->text();
        heightAsked = web.height();
        codeEditLocked = !code->isEnabled();
        EXPECT_TRUE(Child<QWidget>(&web, "pnlPassword")->isVisible());
        // This differs from the configured "maple" only in case, and the package still arrives
        // below, so the comparison ignores case.
        Child<QLineEdit>(&web, "edPassPhrase")->setText("Maple");
        submit->click();
    });
    TQXRMemoryStream package;
    // The caption is set by GetNetparcels when it shows the window, not by the constructor.
    EXPECT_EQ(web.windowTitle(), "");
    ASSERT_TRUE(web.GetNetparcels(package));
    EXPECT_EQ(web.windowTitle(), "Netparcels");
    EXPECT_FALSE(submitBeforeCode);
    EXPECT_EQ(label, "Street of the property:");
    EXPECT_EQ(heightAsked, TfrmWeb::kPassPhraseHeight);
    EXPECT_TRUE(codeEditLocked);
    EXPECT_EQ(package.Bytes(), Sample("demo.shf"));
    // The whole exchange, including the pass-phrase question, happened in the window; no message
    // box appeared.
    EXPECT_TRUE(fPrompt.Texts().isEmpty()) << fPrompt.Texts().join("|").toStdString();
    EXPECT_EQ(Child<QLabel>(&web, "imgLock")->toolTip(), "SSL Secured (128 Bit)");
}

TEST_F(ServerWindowsTest, AWrongPassPhraseIsTypedAgainAndNoEndsOnlyThePickup) {
    const QString pickup = "/webservices/netparcels/Process";
    // The leading newline is part of the expected prompt text and must be kept for the comparison
    // to hold.
    const QString question = "\nThe pass phrase does not match.\nAuthentication failure. Try again?";
    // Yes: the field comes back empty and focused; nothing goes to the server until it is submitted.
    {
        TSession webSession;
        webSession.OpenServer(fAddresses);
        TfrmWeb web(webSession);
        QString afterYes = "unset";
        bool focused = false, open = false;
        int sentAfterYes = 0;
        // One queued Yes answers the single wrong-pass-phrase question; a second question would
        // find no answer.
        fPrompt.QueueAnswer(TPromptAnswer::Yes);
        WhenShown(&web, [&] {
            Child<QLineEdit>(&web, "edNetparcelsCode")->setText("SECURE-4711");
            Child<QPushButton>(&web, "btnNetparcelsPost")->click();
            Answered(web);
            auto* pass = Child<QLineEdit>(&web, "edPassPhrase");
            pass->setText("oak");
            QTest::keyClick(pass, Qt::Key_Return); // Enter submits, as a user types it
            Answered(web);
            // Taken after "oak" was answered and before "Maple" is sent: one request for the code
            // and one for "oak".
            sentAfterYes = Requests(pickup);
            afterYes = pass->text();
            focused = web.focusWidget() == pass;
            open = web.isVisible();
            // The retry is sent only by this submit; clearing the field after Yes sent nothing.
            pass->setText("Maple");
            QTest::keyClick(pass, Qt::Key_Return);
        });
        TQXRMemoryStream package;
        ASSERT_TRUE(web.GetNetparcels(package));
        EXPECT_EQ(sentAfterYes, 2); // the code, then "oak" once
        EXPECT_EQ(afterYes, "");
        EXPECT_TRUE(focused);
        EXPECT_TRUE(open);
        EXPECT_EQ(fPrompt.Texts(), QStringList{question});
        EXPECT_EQ(package.Bytes(), Sample("demo.shf"));
        // Three requests in all: code, "oak", "Maple".
        EXPECT_EQ(Requests(pickup), 3);
    }
    // No: the pickup ends, with no second request and no second question.
    fPrompt.Clear();
    // The request log keeps growing across both halves on the same server, so the second half
    // counts from here.
    const int before = Requests(pickup);
    TSession webSession;
    webSession.OpenServer(fAddresses);
    TfrmWeb web(webSession);
    fPrompt.QueueAnswer(TPromptAnswer::No);
    WhenShown(&web, [&] {
        Child<QLineEdit>(&web, "edNetparcelsCode")->setText("SECURE-4711");
        Child<QPushButton>(&web, "btnNetparcelsPost")->click();
        Answered(web);
        auto* pass = Child<QLineEdit>(&web, "edPassPhrase");
        pass->setText("oak");
        QTest::keyClick(pass, Qt::Key_Return);
    });
    TQXRMemoryStream package;
    EXPECT_FALSE(web.GetNetparcels(package));
    // Two requests: the code and "oak". No answers Yes-or-No with No, so nothing more is sent.
    EXPECT_EQ(Requests(pickup) - before, 2);
    EXPECT_EQ(fPrompt.Texts(), QStringList{question});
    EXPECT_TRUE(package.Bytes().isEmpty());
}

TEST_F(ServerWindowsTest, AnHtmlAnswerIsSavedAndOpenedAndTheWindowStaysOpen) {
    TSession webSession;
    webSession.OpenServer(fAddresses);
    TfrmWeb web(webSession);
    bool stillOpen = false;
    WhenShown(&web, [&] {
        // This code makes the server answer with HTML instead of a package.
        Child<QLineEdit>(&web, "edNetparcelsCode")->setText("NOTICE-4711");
        Child<QPushButton>(&web, "btnNetparcelsPost")->click();
        Answered(web);
        stillOpen = web.isVisible();
        EXPECT_TRUE(Child<QPushButton>(&web, "btnNetparcelsPost")->isEnabled());
        // The window stayed open after the HTML answer, so the test has to close it; GetNetparcels
        // then returns false.
        web.reject();
    });
    TQXRMemoryStream package;
    EXPECT_FALSE(web.GetNetparcels(package));
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(fOpened.size(), 1);
    // The page is saved under a fixed name and handed to the desktop opener, which records the
    // path.
    EXPECT_TRUE(fOpened[0].endsWith("/Netparcels.htm"));
    EXPECT_TRUE(ReadAll(fOpened[0]).contains("<p>Withdrawn.</p>"));
    EXPECT_TRUE(package.Bytes().isEmpty());
}

TEST_F(ServerWindowsTest, AnUnknownCodeAsksToTryAgainAndNoEndsThePickup) {
    TSession webSession;
    webSession.OpenServer(fAddresses);
    TfrmWeb web(webSession);
    // No is the answer to the "Try again?" question, which ends GetNetparcels without a package.
    fPrompt.QueueAnswer(TPromptAnswer::No);
    WhenShown(&web, [&] {
        Child<QLineEdit>(&web, "edNetparcelsCode")->setText("NO-SUCH-CODE");
        Child<QPushButton>(&web, "btnNetparcelsPost")->click();
    });
    TQXRMemoryStream package;
    EXPECT_FALSE(web.GetNetparcels(package));
    EXPECT_EQ(fPrompt.Texts(), QStringList{"Invalid code. Try again?"});
}

TEST_F(ServerWindowsTest, ADownloadShowsItsAddressAndClosingTheWindowCancelsIt) {
    const QString url = fServer.BaseUrl() + "/packages/demo.shf";
    {
        TSession webSession;
        webSession.OpenServer(fAddresses);
        TfrmWeb web(webSession);
        TQXRMemoryStream package;
        QString status;
        // The meter and status line are up while the transfer runs.
        auto* poll = new QTimer(&web);
        QObject::connect(poll, &QTimer::timeout, [&] {
            if (status.isEmpty() && web.isVisible())
                status = Child<QLabel>(&web, "pnlBottom")->text();
        });
        poll->start(1);
        ASSERT_TRUE(web.GetWebShflet(url, package));
        EXPECT_EQ(web.windowTitle(), "Downloading Sheaflet from URL");
        // The status line shows the full URL being fetched.
        EXPECT_EQ(status, "Downloading : " + url);
        EXPECT_EQ(package.Bytes(), Sample("demo.shf"));
    }
    TSession webSession;
    webSession.OpenServer(fAddresses);
    TfrmWeb web(webSession);
    TQXRMemoryStream package;
    // The user closes the window as soon as the download has begun.
    auto* closer = new QTimer(&web);
    // Closes the window as soon as the status line shows a download under way, as a user pressing
    // close would.
    QObject::connect(closer, &QTimer::timeout, [&] {
        if (web.isVisible() && Child<QLabel>(&web, "pnlBottom")->text().startsWith("Downloading : "))
            web.reject();
    });
    // An interval of 0 fires on every pass of the event loop, so the cancel lands early in the
    // transfer.
    closer->start(0);
    EXPECT_FALSE(web.GetWebShflet(url, package));
    EXPECT_TRUE(package.Bytes().isEmpty());
    // A cancel made by closing is recorded as the user's, not as a failed transfer.
    EXPECT_TRUE(web.Flows().QXRWebCopy.FUserCanceled);
}

TEST_F(ServerWindowsTest, AnOfferedUpdateCanBeDeclined) {
    // The zip's content is never a valid update; the test only checks that, after No, no zip
    // reaches the download folder.
    WriteAll(Data("updates/folioview_99.0.0.0.zip"), "not downloaded");
    WriteAll(Data("updates/qxrsoftwareversions.xml"),
             QStringLiteral("<?xml version=\"1.0\"?>\n<SoftwareProducts>\n"
                            "<Application Name=\"Folioview\" Version=\"99.0.0.0\" CRC=\"\" URL=\"%1\"/>\n"
                            "</SoftwareProducts>\n")
                 .arg(fServer.BaseUrl() + "/media/download/software/folioview_99.0.0.0.zip")
                 .toUtf8());
    TSession webSession;
    webSession.OpenServer(fAddresses);
    TfrmWeb web(webSession);
    // The flow is given the server's update key, permission to install and a data folder in
    // scratch, so only the user's answer stands between the offer and a download.
    web.Flows().fUpdateKey = UpdateKey();
    web.Flows().fCanInstallUpdates = true;
    web.Flows().fDataFolder = fScratch.filePath("user");
    fPrompt.QueueAnswer(TPromptAnswer::No);
    web.CheckForUpdates(false);
    EXPECT_EQ(fPrompt.Texts(),
              QStringList{"An update is available for Folioview!\n\nWould you like to download it now? "});
    EXPECT_TRUE(web.windowTitle().startsWith("Live update ("));
    EXPECT_FALSE(web.isVisible());
    // Declining means no archive was fetched into the download folder.
    EXPECT_TRUE(QDir(web.Flows().DownloadFolder()).entryList({"*.zip"}, QDir::Files).isEmpty());
}

// ------------------------------------------------------------------ log-in

TEST_F(ServerWindowsTest, ARefusedLogInShowsTheServersReasonAndAnAcceptedOneIsRemembered) {
    auto set = DemoSet();
    {
        TSession webSession;
        webSession.OpenServer(fAddresses);
        TfrmWeb web(webSession);
        // The log-in window talks to the server through this web window's session.
        TfrmLogin login(web);
        EXPECT_EQ(login.windowTitle(), "Please Log In:");
        EXPECT_EQ(login.UserEmail(), "");
        QString refusal;
        bool openAfterRefusal = false;
        WhenShown(&login, [&] {
            Child<QLineEdit>(&login, "edUsername")->setText(kEmail);
            Child<QLineEdit>(&login, "edPassword")->setText("wrong");
            Child<QPushButton>(&login, "btnOk")->click();
            // Read while the window is still open after the refusal; the server's reason is shown
            // in place.
            refusal = Child<QLabel>(&login, "lblErrors")->text();
            openAfterRefusal = login.isVisible();
            Child<QLineEdit>(&login, "edPassword")->setText(kPassword);
            Child<QPushButton>(&login, "btnOk")->click();
        });
        // DoAuthenticate shows the window modally, and the handler above makes the wrong attempt
        // and then the right one.
        login.DoAuthenticate(set.get());
        EXPECT_TRUE(openAfterRefusal);
        EXPECT_FALSE(refusal.isEmpty());
        // The reason is shown on one line even if the server's text had line breaks.
        EXPECT_FALSE(refusal.contains(u'\n'));
        EXPECT_TRUE(set->fAuthenticated);
        EXPECT_EQ(set->fuserName.trimmed(), "Demo Closer");
        EXPECT_EQ(Child<QLineEdit>(&login, "edPassword")->echoMode(), QLineEdit::Password);
        // The reminder link opens the server's page in the browser.
        emit Child<QLabel>(&login, "lblForgot")->linkActivated("reminder");
        ASSERT_EQ(fOpened.size(), 1);
        EXPECT_EQ(fOpened[0], fAddresses.passwordReminder);
    }
    // A successful log-in stores the account, but never the password as plain text.
    EXPECT_FALSE(ReadStoredAccount().isEmpty());
    EXPECT_FALSE(ReadStoredAccount().contains(kPassword));
    // The next window reads the account back and logs in without showing itself.
    TSession webSession;
    webSession.OpenServer(fAddresses);
    TfrmWeb web(webSession);
    // A new window on a new session reads the stored account back in its constructor.
    TfrmLogin again(web);
    EXPECT_EQ(again.UserEmail(), kEmail);
    EXPECT_EQ(again.Password(), kPassword);
    auto second = DemoSet();
    // With stored credentials DoAuthenticate returns 0 and authenticates without showing the
    // window.
    EXPECT_EQ(again.DoAuthenticate(second.get()), 0);
    EXPECT_TRUE(second->fAuthenticated);
    EXPECT_FALSE(again.isVisible());
}

TEST_F(ServerWindowsTest, CancellingTheLogInLeavesTheSetUnauthenticatedAndTheEditsEmpty) {
    auto set = DemoSet();
    TSession webSession;
    webSession.OpenServer(fAddresses);
    TfrmWeb web(webSession);
    TfrmLogin login(web);
    WhenShown(&login, [&] {
        Child<QLineEdit>(&login, "edUsername")->setText(kEmail);
        // Cancel after typing an e-mail still leaves both edits empty and stores nothing.
        Child<QPushButton>(&login, "btnCancel")->click();
    });
    login.DoAuthenticate(set.get());
    EXPECT_FALSE(set->fAuthenticated);
    EXPECT_EQ(login.UserEmail(), "");
    EXPECT_EQ(login.Password(), "");
    EXPECT_TRUE(ReadStoredAccount().isEmpty());
    // With no set loaded, DoAuthenticate only shows the message checked below.
    login.DoAuthenticate(nullptr);
    EXPECT_EQ(fPrompt.Texts().back(), "No document set is loaded and therefore authentication can not proceed.");
}

// ------------------------------------------------------------------ e-mail

TEST_F(ServerWindowsTest, TheEmailWindowRefusesBadInputInOrderThenSendsTheChosenForms) {
    auto set = DemoSet();
    set->fuseremail = kEmail;
    set->fuserPassword = kPassword;
    // The set is marked logged in directly, so the e-mail window can be tested without a log-in
    // round trip.
    set->fAuthenticated = true;
    // An attachment besides the documents: listed, but not enough alone.
    auto attachment = std::make_unique<TDocSetForm>("memo.txt.zip", "memo.txt", 1, "BORROWER", "LTR", false, false,
                                                    false, QString());
    attachment->fDataFormat = fmtAttachment;
    attachment->addPage(std::make_unique<TDocSetPage>(1, QString(), false, QString(), QDateTime::currentDateTime(),
                                                      QByteArray("memo")));
    set->fForms.Add("memo.txt.zip", std::move(attachment));
    // Seeds the remembered To list; the combo box starts with just this entry.
    SetEmailToAddresses({"old@example.com"});

    TSession webSession;
    webSession.OpenServer(fAddresses);
    TfrmWeb web(webSession);
    TfrmEmailViaQXR email(web);
    email.SetDocSet(set.get());
    QStringList refusals;
    QStringList sentForms;
    int rows = 0;
    // Each of the first four Send clicks is refused with its own message, in a fixed order. The
    // order is a bad address, nothing ticked, only the attachment ticked, and password required
    // but empty. The fifth click sends.
    WhenShown(&email, [&] {
        auto* grid = Child<QTableWidget>(&email, "grdEmail");
        auto* to = Child<QComboBox>(&email, "cbxTo");
        auto* send = Child<QPushButton>(&email, "btnSend");
        rows = grid->rowCount();
        EXPECT_EQ(to->count(), 1); // the remembered address
        to->setCurrentText("nobody");
        send->click();
        to->setCurrentText("closer@example.com, second@example.com");
        send->click();
        // The test takes the attachment's row as the grid's last and confirms it by its
        // description.
        const int attachmentRow = rows - 1;
        EXPECT_EQ(grid->item(attachmentRow, TfrmEmailViaQXR::colDescription)->text(), "MEMO.TXT");
        grid->item(attachmentRow, TfrmEmailViaQXR::colSend)->setCheckState(Qt::Checked);
        send->click();
        Child<QCheckBox>(&email, "cbxRequirePassword")->setChecked(true);
        grid->item(0, TfrmEmailViaQXR::colSend)->setCheckState(Qt::Checked);
        grid->item(1, TfrmEmailViaQXR::colSend)->setCheckState(Qt::Checked);
        // Annotate is ticked on row 1 only, so only form 1 gains fCanAnnotate after the send.
        grid->item(1, TfrmEmailViaQXR::colAnnotate)->setCheckState(Qt::Checked);
        send->click();
        // The refusals are kept and the prompt is cleared, so only the success message remains for
        // the check after exec.
        refusals = fPrompt.Texts();
        fPrompt.Clear();
        Child<QCheckBox>(&email, "cbxRequirePassword")->setChecked(false);
        // A password is set although no longer required; the request still carries it.
        Child<QLineEdit>(&email, "edPassword")->setText("opensesame");
        grid->item(attachmentRow, TfrmEmailViaQXR::colSend)->setCheckState(Qt::Unchecked);
        Child<QComboBox>(&email, "cbxCC")->setCurrentText("copy@example.com");
        for (int row = 0; row < 2; ++row)
            sentForms << grid->item(row, TfrmEmailViaQXR::colFormName)->text();
        send->click();
    });
    // exec runs the dialog modally; the handler runs inside it once the dialog shows.
    email.exec();

    EXPECT_EQ(rows, set->fForms.Count());
    ASSERT_EQ(refusals.size(), 4);
    EXPECT_EQ(refusals[0], "Folioview does not recognize \"nobody\".  Please enter a valid email address.");
    EXPECT_EQ(refusals[1], "No forms selected for emailing.");
    EXPECT_EQ(refusals[2], "You must choose at least 1 form to email.  Emailing attachments only is not allowed at "
                           "this time.");
    EXPECT_EQ(refusals[3], "You have chosen to require a password, however a password has not been set.");
    EXPECT_EQ(fPrompt.Texts(), QStringList{"The documents were successfully emailed."});
    EXPECT_FALSE(email.isVisible());
    // A successful send sets the upload status to 1.
    EXPECT_EQ(set->fUploadStatus, 1);

    const QStringList sent = Outbox("email-");
    ASSERT_EQ(sent.size(), 1);
    const QString request = QString::fromUtf8(ReadAll(Data("outbox/" + sent[0])));
    EXPECT_TRUE(request.contains("closer@example.com"));
    EXPECT_TRUE(request.contains("second@example.com"));
    EXPECT_TRUE(request.contains("copy@example.com"));
    EXPECT_TRUE(request.contains("opensesame")); // sent although not required
    EXPECT_FALSE(request.contains("memo.txt.zip"));
    for (const QString& form : sentForms)
        EXPECT_TRUE(request.contains(form)) << form.toStdString();
    EXPECT_TRUE(set->fForms.Objects(1)->fCanAnnotate);
    EXPECT_FALSE(set->fForms.Objects(0)->fCanAnnotate);
    // The new address joins the remembered ones.
    EXPECT_EQ(GetEmailToAddresses(), (QStringList{"old@example.com", "closer@example.com, second@example.com"}));
    EXPECT_EQ(GetEmailCCAddresses(), QStringList{"copy@example.com"});
}

TEST_F(ServerWindowsTest, SelectAllTicksEveryRowAndTheDaysFieldKeepsToItsRange) {
    auto set = DemoSet();
    TSession webSession;
    webSession.OpenServer(fAddresses);
    TfrmWeb web(webSession);
    TfrmEmailViaQXR email(web);
    email.SetDocSet(set.get());
    // A form selected in the set arrives in the grid already ticked.
    set->Form(0)->fSelected = true;
    WhenShown(&email, [&] {
        auto* grid = Child<QTableWidget>(&email, "grdEmail");
        auto* selectAll = Child<QCheckBox>(&email, "chkSelectAll");
        EXPECT_EQ(email.FormCountToEmail(), 1); // the selected form comes ticked
        EXPECT_FALSE(selectAll->isChecked());
        selectAll->click();
        EXPECT_EQ(email.FormCountToEmail(), grid->rowCount());
        // Unticking any row clears Select all; ticking it again, with every row ticked, sets
        // Select all back.
        grid->item(0, TfrmEmailViaQXR::colSend)->setCheckState(Qt::Unchecked);
        EXPECT_FALSE(selectAll->isChecked());
        grid->item(0, TfrmEmailViaQXR::colSend)->setCheckState(Qt::Checked);
        EXPECT_TRUE(selectAll->isChecked());

        auto* expires = Child<QCheckBox>(&email, "chkExpires");
        auto* days = Child<QLineEdit>(&email, "edDays");
        EXPECT_FALSE(expires->isChecked());
        EXPECT_FALSE(days->isEnabled());
        expires->click();
        EXPECT_TRUE(days->isEnabled());
        days->setText("");
        // Keys are typed one by one. "61" ends as "3" while "45" is kept, so an entry outside the
        // field's range falls back to 3. Unticking Expires also puts 3 back.
        QTest::keyClicks(days, "61");
        EXPECT_EQ(days->text(), "3");
        days->setText("");
        QTest::keyClicks(days, "45");
        EXPECT_EQ(days->text(), "45");
        expires->click();
        EXPECT_EQ(days->text(), "3");
        // The eSign panel stays hidden for the plain e-mail window opened this way.
        EXPECT_TRUE(Child<QWidget>(&email, "pnleSign")->isHidden());
        email.reject();
    });
    email.exec();
}

TEST_F(ServerWindowsTest, ESignSendsWhatWasTypedAndChosenForTheFormsOfThePackage) {
    TfrmMain w(fAddresses);
    ASSERT_TRUE(w.LoadFile(DemoCopy()));
    LogInThroughTheMenu(w);
    ASSERT_TRUE(w.DocSet()->fAuthenticated);
    // Cleared after the log-in, so only messages from the eSign send are checked.
    fPrompt.Clear();
    bool panel = false, disclosure = false, annotateShown = true, annotateColumn = true;
    QString subject;
    WhenShown(w.EmailForm(), [&] {
        TfrmEmailViaQXR* email = w.EmailForm();
        panel = Child<QWidget>(email, "pnleSign")->isVisible();
        disclosure = Child<QRadioButton>(email, "rgeDisclosureDelivery")->isChecked();
        annotateShown = Child<QCheckBox>(email, "chkAnnotate")->isVisible();
        annotateColumn = !Child<QTableWidget>(email, "grdEmail")->isColumnHidden(TfrmEmailViaQXR::colAnnotate);
        subject = Child<QLineEdit>(email, "edSubject")->text();
        // The apostrophe, ampersand, non-ASCII letters, angle brackets and line break test how the
        // request escapes text. Expect &apos; and &amp; in elements, and each body line in its own
        // CDATA Note.
        Child<QComboBox>(email, "cbxTo")->setCurrentText("o'neil@example.com");
        Child<QLineEdit>(email, "edSubject")->setText("Please sign & return");
        Child<QPlainTextEdit>(email, "edBody")->setPlainText(QString::fromUtf8("Grüße <from> the closer\nSecond line"));
        Child<QRadioButton>(email, "rgSecureLink")->click();
        EXPECT_FALSE(Child<QCheckBox>(email, "cbEnableVidovErir")->isChecked());
        Child<QCheckBox>(email, "chkSelectAll")->click();
        Child<QPushButton>(email, "btnSend")->click();
    });
    w.Action("actEmaileSign")->trigger(); // Ctrl+E
    EXPECT_TRUE(panel);
    EXPECT_TRUE(disclosure);
    EXPECT_FALSE(annotateShown);
    EXPECT_FALSE(annotateColumn);
    // The subject is filled in from the package's worksheet number before the user edits it.
    EXPECT_TRUE(subject.startsWith("eSign Invitation Worksheet Number: 4711, ")) << subject.toStdString();
    EXPECT_EQ(fPrompt.Texts(), QStringList{"The documents were successfully emailed."});
    const QStringList sent = Outbox("esign-");
    ASSERT_EQ(sent.size(), 1);
    // eSign requests are written under their own prefix, named by worksheet number; no ordinary
    // e-mail request is made.
    EXPECT_TRUE(sent[0].endsWith("esign-4711.xml")) << sent[0].toStdString();
    EXPECT_TRUE(Outbox("email-").isEmpty());

    const QString request = QString::fromUtf8(ReadAll(Data("outbox/" + sent[0])));
    EXPECT_TRUE(request.contains("<WebsheetNumber>4711</WebsheetNumber>"));
    EXPECT_TRUE(request.contains("<EmailAddress>o&apos;neil@example.com</EmailAddress>"));
    EXPECT_TRUE(request.contains("<Subject>Please sign &amp; return</Subject>"));
    EXPECT_TRUE(request.contains(QString::fromUtf8("<Note><![CDATA[Grüße <from> the closer]]></Note>")));
    EXPECT_TRUE(request.contains("<Note><![CDATA[Second line]]></Note>"));
    EXPECT_TRUE(request.contains("<EPortal vidovErir=\"N\" delivery=\"SecureLink\"/>"));
    EXPECT_TRUE(request.contains("packageType=\"" + w.DocSet()->VerbosePackageType() + "\""));
    // Every form ticked, and only forms of this package.
    QStringList expected, named;
    for (const auto& item : w.DocSet()->fForms)
        if (item.object && !item.object->fDeleted && item.object->fDataFormat != fmtFO &&
            item.object->fDataFormat != fmtAttachment && item.object->fDataFormat != fmtUnknown)
            expected << EmailFormName(item.object->fName);
    static const QRegularExpression form("<Form BorrowerNumber=\"\\d+\">([^<]*)</Form>");
    for (auto match = form.globalMatch(request); match.hasNext();)
        named << match.next().captured(1);
    // A name may occur in several Form elements, with a different BorrowerNumber each, so both
    // lists are reduced to unique names before comparing.
    named.removeDuplicates();
    expected.removeDuplicates();
    EXPECT_EQ(named, expected);
    EXPECT_FALSE(request.contains("1003.LGL"));
}

// ------------------------------------------------------------------ the main window

TEST_F(ServerWindowsTest, TheMainWindowFetchesByPickupCodeAndTheSaveUploadsTheNotes) {
    TfrmMain w(fAddresses);
    WhenShown(w.WebForm(), [&] {
        Child<QLineEdit>(w.WebForm(), "edNetparcelsCode")->setText("DEMO-4711");
        Child<QPushButton>(w.WebForm(), "btnNetparcelsPost")->click();
    });
    // The trigger opens the web window modally; the handler above submits the code inside it.
    w.Action("actGetNetparcels")->trigger();
    ASSERT_NE(w.DocSet(), nullptr);
    // A package fetched by pickup code gets this fixed name, and Save stays off for it.
    EXPECT_EQ(w.DiskFileName(), "RemoteRequest.SHF");
    EXPECT_FALSE(w.Action("mnuFileSave")->isEnabled());

    // Open the demo Quirebook, log in and annotate: the save sends the note to the server.
    const QString qrb = fScratch.filePath("demo.qrb");
    WriteAll(qrb, Sample("demo.qrb"));
    ASSERT_TRUE(w.LoadFile(qrb));
    WhenShown(w.LoginForm(), [&] {
        Child<QLineEdit>(w.LoginForm(), "edUsername")->setText(kEmail);
        Child<QLineEdit>(w.LoginForm(), "edPassword")->setText(kPassword);
        Child<QPushButton>(w.LoginForm(), "btnOk")->click();
    });
    // Authenticate shows the log-in window, which the handler fills and confirms.
    ASSERT_TRUE(w.Authenticate());
    TDocSetPage* page = w.DocSet()->Form(0)->fPageList.front().get();
    auto note = std::make_unique<TDocSetAnnotation>();
    note->DocSetAnnotation("Checked by the closer", 300, 400, QString(), QString(), QString());
    page->AddDocSetAnnotation(std::move(note));
    w.DocSet()->fIsDirty = true;
    // The save both writes the file and sends the note to the server's upload folder.
    ASSERT_TRUE(w.FileSave(false));
    EXPECT_EQ(w.DocSet()->fUploadStatus, 1);
    QStringList uploaded;
    for (const QString& folder : QDir(Data("uploads")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& file : QDir(Data("uploads/" + folder)).entryList(QDir::Files))
            uploaded << ReadAll(Data("uploads/" + folder + "/" + file));
    ASSERT_FALSE(uploaded.isEmpty());
    EXPECT_TRUE(uploaded.join("").contains("Checked by the closer"));

    // Every exchange is in the request/response log.
    w.ShowRequestResponseLog();
    // The log collects every request and response of the session, each closed by the end marker.
    const QString log = QString::fromUtf8(w.WebForm()->Flows().RequestResponseLog().Bytes());
    EXPECT_TRUE(log.contains("------ END OF REQUEST/RESPONSE ------"));
    EXPECT_TRUE(log.contains("Checked by the closer"));
}

TEST_F(ServerWindowsTest, TheAccountThatLoggedInHoldsForTheNextPackageAndItsSaveUploads) {
    // The day as staff begin it: a package by pickup code, then Tools > Authenticate.
    TfrmMain w(fAddresses);
    WhenShown(w.WebForm(), [&] {
        Child<QLineEdit>(w.WebForm(), "edNetparcelsCode")->setText("DEMO-4711");
        Child<QPushButton>(w.WebForm(), "btnNetparcelsPost")->click();
    });
    w.Action("actGetNetparcels")->trigger();
    ASSERT_NE(w.DocSet(), nullptr);
    LogInThroughTheMenu(w);
    // The log-in says that it succeeded.
    EXPECT_EQ(w.statusBar()->currentMessage(),
              QString("Logged in to the document server as Demo Closer (%1).").arg(kEmail));
    // The network panel is only checked when the system reports itself reachable.
    if (SystemReachable())
        EXPECT_EQ(w.StatusPanelText(2), "Online +");

    // Another package of the same server: no second log-in, and Save sends the notes.
    ASSERT_TRUE(w.LoadFile(DemoCopy()));
    EXPECT_TRUE(w.DocSet()->fAuthenticated);
    EXPECT_EQ(w.DocSet()->fuseremail, kEmail);
    AddNoteTo(*w.DocSet(), "Checked by the closer");
    ASSERT_TRUE(w.FileSave(true));
    EXPECT_EQ(w.DocSet()->fUploadStatus, 1);
    EXPECT_TRUE(Uploaded().contains("Checked by the closer"));
    EXPECT_TRUE(QString::fromUtf8(ReadAll(Data("requests.log"))).contains("UploadAnnotation"));
    // Status panel 4 reports the result of the last upload.
    EXPECT_EQ(w.StatusPanelText(4), "Uploaded");
    EXPECT_TRUE(fPrompt.Texts().isEmpty()) << fPrompt.Texts().join('|').toStdString();
}

TEST_F(ServerWindowsTest, CommandsClickedDuringATransferWaitForItAndNeverRunInsideIt) {
    // A busy server: every document-server answer takes a second and a half.
    fServer.Stop();
    QString why;
    ASSERT_TRUE(fServer.Start(fData.path(), {"--answer-delay", "1500"}, why)) << why.toStdString();
    // The restarted server listens on a new port, so the addresses are rebuilt before the window
    // is made.
    fAddresses = TServerAddresses::Defaults().WithBase(fServer.BaseUrl());
    TfrmMain w(fAddresses);
    ASSERT_TRUE(w.LoadFile(DemoCopy()));
    LogInThroughTheMenu(w);
    ASSERT_TRUE(w.DocSet()->fAuthenticated);
    AddNoteTo(*w.DocSet(), "Sent while the user clicks");
    w.CheckOptionsAvailable();

    // Had Authenticate run inside the upload, its window would have come up.
    bool logInShown = false;
    // If Authenticate ran during the upload, its window would show and this handler would record
    // it.
    WhenShown(w.LoginForm(), [&] {
        logInShown = true;
        w.LoginForm()->reject();
    });
    // Each field starts opposite to the value expected, so the checks fail if the timer never got
    // to fill them in.
    struct {
        bool running = false;
        bool modal = false;
        bool saveEnabled = true;
        bool authenticateEnabled = true;
        int answered = -1;
    } during;
    bool clicked = false;
    auto* user = new QTimer(&w);
    // Every 10 ms, until the first time the web window is visible, it takes a snapshot and then
    // fires the commands a user might click.
    QObject::connect(user, &QTimer::timeout, [&] {
        if (clicked || !w.WebForm()->isVisible())
            return;
        clicked = true;
        during = {w.Session().FlowRunning(), QApplication::activeModalWidget() == w.WebForm(),
                  w.Action("mnuFileSave")->isEnabled(), w.Action("mnuAuthenticate")->isEnabled(),
                  Requests("/webservices/qydirect/xml")};
        // What a click on the menu item or its shortcut does.
        w.Action("mnuFileSave")->trigger();
        w.Action("mnuAuthenticate")->trigger();
        QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    });
    user->start(10);
    // The save's upload runs with the web window modal; the timer fires inside that loop.
    ASSERT_TRUE(w.FileSave(true));
    ASSERT_TRUE(clicked);
    // While the upload ran: the progress window was modal, the session knew, the commands were off.
    EXPECT_TRUE(during.running);
    EXPECT_TRUE(during.modal);
    EXPECT_FALSE(during.saveEnabled);
    EXPECT_FALSE(during.authenticateEnabled);
    EXPECT_EQ(during.answered, 1); // the log-in; the upload was still waiting for its answer
    EXPECT_FALSE(logInShown);
    EXPECT_EQ(w.DocSet()->fUploadStatus, 1);
    EXPECT_TRUE(w.DocSet()->fAuthenticated);
    EXPECT_FALSE(w.Session().FlowRunning());

    // Afterwards the commands work again, one after the other.
    EXPECT_TRUE(w.Action("mnuAuthenticate")->isEnabled());
    AddNoteTo(*w.DocSet(), "Sent after the first");
    w.CheckOptionsAvailable();
    w.Action("mnuFileSave")->trigger();
    QStringList seen;
    // Lines are reduced to "log-in" or "upload". Any other line is kept whole, so an unexpected
    // request shows in the failure output.
    for (const QString& line : QString::fromUtf8(ReadAll(Data("requests.log"))).split(u'\n', Qt::SkipEmptyParts))
        if (line.contains("/webservices/qydirect/xml"))
            seen << (line.contains("UploadAnnotation") ? "upload" : line.contains("log-in check") ? "log-in" : line);
    // The clicks made during the first transfer added no requests; only the later save adds the
    // second upload.
    EXPECT_EQ(seen, (QStringList{"log-in", "upload", "upload"}));
    EXPECT_TRUE(Uploaded().contains("Sent after the first"));
    EXPECT_TRUE(fPrompt.Texts().isEmpty()) << fPrompt.Texts().join('|').toStdString();
}

TEST_F(ServerWindowsTest, ASaveThatCannotUploadSaysSoOnceAndTheQueueSendsTheNotesLater) {
    const QString qrb = DemoCopy();
    {
        // Nobody logged in: the notes stay in the file and the queue, and the user hears it once.
        TfrmMain w(fAddresses);
        ASSERT_TRUE(w.LoadFile(qrb));
        ASSERT_FALSE(w.DocSet()->fAuthenticated);
        AddNoteTo(*w.DocSet(), "Noted while logged out");
        ASSERT_TRUE(w.FileSave(true));
        // The first failed upload warns once, as a Warning kind.
        ASSERT_EQ(fPrompt.Entries().size(), 1u);
        EXPECT_EQ(fPrompt.Entries()[0].kind, TMessageKind::Warning);
        EXPECT_TRUE(fPrompt.Texts()[0].startsWith("The notes were saved to demo.qrb, but not sent to the document "
                                                  "server: nobody is logged in."));
        EXPECT_EQ(w.StatusPanelText(4), "Not Uploaded");
        AddNoteTo(*w.DocSet(), "And another");
        ASSERT_TRUE(w.FileSave(true));
        EXPECT_EQ(fPrompt.Entries().size(), 1u); // told once
        EXPECT_TRUE(ReadAll(QueueFile()).contains("Noted while logged out"));
        // With nobody logged in, no request was sent to the document server at all.
        EXPECT_EQ(Requests("/webservices/qydirect/xml"), 0);
    }
    // Emptied between halves, so the second half's queue holds only its own notes.
    QFile::remove(QueueFile());
    fPrompt.Clear();

    // Logged in, then the server goes down.
    TfrmMain w(fAddresses);
    ASSERT_TRUE(w.LoadFile(qrb));
    LogInThroughTheMenu(w);
    ASSERT_TRUE(w.DocSet()->fAuthenticated);
    // The port is kept so the message can be checked against it and the server restarted where the
    // window expects it.
    const quint16 port = fServer.Port();
    fServer.Stop();
    AddNoteTo(*w.DocSet(), "Noted while the server was down");
    ASSERT_TRUE(w.FileSave(true));
    ASSERT_EQ(fPrompt.Entries().size(), 1u) << fPrompt.Texts().join('|').toStdString();
    EXPECT_TRUE(fPrompt.Texts()[0].startsWith(
        QString("The notes were saved to demo.qrb, but not sent: the document server at 127.0.0.1:%1 cannot be "
                "reached")
            .arg(port)))
        << fPrompt.Texts()[0].toStdString();
    EXPECT_FALSE(fPrompt.Texts()[0].contains("WinInet"));
    // The status bar no longer says the server is there.
    EXPECT_EQ(w.StatusPanelText(2), "Offline");
    EXPECT_EQ(w.StatusPanelText(4), "Not Uploaded");
    EXPECT_TRUE(ReadAll(QueueFile()).contains("Noted while the server was down"));
    // The queued request does not hold the account password.
    EXPECT_FALSE(ReadAll(QueueFile()).contains(kPassword));
    AddNoteTo(*w.DocSet(), "Still down");
    ASSERT_TRUE(w.FileSave(true));
    EXPECT_EQ(fPrompt.Entries().size(), 1u); // told once

    // The server is back: opening the package again sends what waited, under the same account.
    QString why;
    // Restarted on the same port, so the window's addresses still point at it.
    ASSERT_TRUE(fServer.Start(fData.path(), {"--port", QString::number(port)}, why)) << why.toStdString();
    fPrompt.Clear();
    // Yes to the offer to upload what waited; the second expected text is the success message.
    fPrompt.QueueAnswer(TPromptAnswer::Yes);
    ASSERT_TRUE(w.LoadFile(qrb));
    EXPECT_EQ(fPrompt.Texts(), (QStringList{"There are annotations and/or attachments that have not been uploaded to "
                                            "QXR.  Do you wish to upload them now?",
                                            "The upload was successful."}));
    EXPECT_TRUE(Uploaded().contains("Noted while the server was down"));
    // After a successful upload the queue file is removed.
    EXPECT_FALSE(QFile::exists(QueueFile()));
}

TEST_F(ServerWindowsTest, AQuirebookWithQueuedUploadsOffersThemOnceTheUserIsKnown) {
    // A save made while the server was down left its request in the queue.
    {
        auto set = DemoSet();
        auto* quirebook = dynamic_cast<TQuirebook*>(set.get());
        ASSERT_NE(quirebook, nullptr);
        set->fuseremail = kEmail;
        set->fuserPassword = kPassword;
        auto note = std::make_unique<TDocSetAnnotation>();
        note->DocSetAnnotation("Queued while offline", 300, 400, QString(), QString(), QString());
        set->Form(0)->fPageList.front()->AddDocSetAnnotation(std::move(note));
        // Puts an upload request into the queue file for this set's history folder and SID, the
        // same file QueueFile names.
        TDocsetUploadStatus(quirebook->HistoryDir(), quirebook->SID())
            .AppendRequest(GetAnnotationAttachmentXMLRequest(*set, fAddresses.dtd), QByteArray());
    }
    // The account of an earlier log-in.
    TCredentials account;
    account.fuseremail = kEmail;
    account.fuserPassword = kPassword;
    // Stored in encrypted form, as a real log-in would leave it; the load below authenticates from
    // it.
    StoreAccount(account.encrypt());

    TfrmMain w(fAddresses);
    const QString qrb = fScratch.filePath("demo.qrb");
    WriteAll(qrb, Sample("demo.qrb"));
    fPrompt.QueueAnswer(TPromptAnswer::Yes);
    ASSERT_TRUE(w.LoadFile(qrb));
    // The set is authenticated from the stored account before the queued upload is offered.
    EXPECT_TRUE(w.DocSet()->fAuthenticated);
    EXPECT_EQ(fPrompt.Texts(), (QStringList{"There are annotations and/or attachments that have not been uploaded to "
                                            "QXR.  Do you wish to upload them now?",
                                            "The upload was successful."}));
    QByteArray uploaded;
    for (const QString& folder : QDir(Data("uploads")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& file : QDir(Data("uploads/" + folder)).entryList(QDir::Files))
            uploaded += ReadAll(Data("uploads/" + folder + "/" + file));
    EXPECT_TRUE(uploaded.contains("Queued while offline"));
    // Nothing is offered twice.
    fPrompt.Clear();
    ASSERT_TRUE(w.LoadFile(qrb));
    EXPECT_TRUE(fPrompt.Texts().isEmpty());
}

TEST_F(ServerWindowsTest, CheckForUpdatesNowRunsInTheServerWindowWithEveryAnswerShown) {
    // The catalog lists the program's own version, so no update is offered.
    WriteAll(Data("updates/qxrsoftwareversions.xml"),
             QStringLiteral("<?xml version=\"1.0\"?>\n<SoftwareProducts>\n"
                            "<Application Name=\"Folioview\" Version=\"%1\" CRC=\"\" URL=\"\"/>\n"
                            "</SoftwareProducts>\n")
                 .arg(FOLIO_VERSION)
                 .toUtf8());
    TfrmMain w(fAddresses);
    w.WebForm()->Flows().fUpdateKey = UpdateKey();
    // The options window checks the address in this edit, set to the test server's catalog.
    Child<QLineEdit>(w.OptionsDlg(), "edUpdateURL")->setText(fAddresses.productCatalog);
    QString caption;
    // Records the caption whenever the web window is visible during the check.
    auto* watch = new QTimer(w.WebForm());
    QObject::connect(watch, &QTimer::timeout, [&] {
        if (w.WebForm()->isVisible())
            caption = w.WebForm()->windowTitle();
    });
    watch->start(1);
    Child<QPushButton>(w.OptionsDlg(), "btnCheckForUpdatesNow")->click();
    EXPECT_TRUE(caption.startsWith("Live update (")) << caption.toStdString();
    EXPECT_EQ(fPrompt.Texts(), QStringList{"No Updates are currently available"});
    // The day of a check is stored as MM/dd/yyyy.
    EXPECT_EQ(GetDateLastCheckedForUpdates(), QDate::currentDate().toString("MM/dd/yyyy"));
}

TEST_F(ServerWindowsTest, TheStartChecksForUpdatesQuietlyAndRemembersTheDay) {
    WriteAll(Data("updates/qxrsoftwareversions.xml"),
             QStringLiteral("<?xml version=\"1.0\"?>\n<SoftwareProducts>\n"
                            "<Application Name=\"Folioview\" Version=\"%1\" CRC=\"\" URL=\"\"/>\n"
                            "</SoftwareProducts>\n")
                 .arg(FOLIO_VERSION)
                 .toUtf8());
    // A date far enough back that a check is due at start.
    SetDateLastCheckedForUpdates("01/02/2020");
    TfrmMain w(fAddresses);
    w.WebForm()->Flows().fUpdateKey = UpdateKey();
    // At start, an up-to-date answer is not reported to the user.
    w.StartUp(true);
    // Up to date: nothing to say at start.
    EXPECT_TRUE(fPrompt.Texts().isEmpty()) << fPrompt.Texts().join("|").toStdString();
    EXPECT_EQ(GetDateLastCheckedForUpdates(), QDate::currentDate().toString("MM/dd/yyyy"));
    bool catalogAsked = false;
    // Scans the whole request log, so the check passes if any line names the catalog.
    for (const QString& line : QString::fromUtf8(ReadAll(Data("requests.log"))).split(u'\n'))
        catalogAsked = catalogAsked || line.contains("qxrsoftwareversions.xml");
    EXPECT_TRUE(catalogAsked);
}

// An error page handed out as the package, by pickup code or by address: the package that was
// open stays open and the user is told why.
TEST_F(ServerWindowsTest, WhatIsNoPackageReplacesNothing) {
    TfrmMain w(fAddresses);
    const QString qrb = fScratch.filePath("demo.qrb");
    WriteAll(qrb, Sample("demo.qrb"));
    ASSERT_TRUE(w.LoadFile(qrb));
    // Compared by address below, so the check is that the open set was kept, not merely that an
    // equal one was loaded.
    const TDocSet* open = w.DocSet();
    WhenShown(w.WebForm(), [&] {
        Child<QLineEdit>(w.WebForm(), "edNetparcelsCode")->setText("ERROR-4711");
        Child<QPushButton>(w.WebForm(), "btnNetparcelsPost")->click();
    });
    w.Action("actGetNetparcels")->trigger();
    EXPECT_EQ(w.DocSet(), open);
    EXPECT_EQ(w.DiskFileName(), qrb);
    ASSERT_FALSE(fPrompt.Texts().isEmpty());
    // The message names the download's fixed file name, not the server path.
    EXPECT_TRUE(fPrompt.Texts().back().startsWith("Folioview cannot open \"RemoteRequest.SHF\"."))
        << fPrompt.Texts().back().toStdString();
    EXPECT_TRUE(fPrompt.Texts().back().endsWith("The package that was open stays open."));

    // The same failure by address: LoadFromUrl returns false and the open set is kept.
    EXPECT_FALSE(w.LoadFromUrl(fServer.BaseUrl() + "/packages/error.shf"));
    EXPECT_EQ(w.DocSet(), open);
    EXPECT_TRUE(fPrompt.Texts().back().startsWith("Folioview cannot open \"RemoteShflet.shf\"."));
}

TEST_F(ServerWindowsTest, TheStartChecksAtTheIntervalSetAndOnlyLogsACheckThatFails) {
    // A desktop to register the file types with, as at a first start (the options save then).
    TSettingsFiles files = ScratchSettingsFiles(fScratch.path());
    files.associationDirs = {fScratch.filePath("share"), {}, fScratch.filePath("config"), false};
    fRegistry = std::make_unique<TQXRRegistry>(files);
    SetQXRRegistry(fRegistry.get());
    WriteAll(Data("updates/qxrsoftwareversions.xml"),
             QStringLiteral("<?xml version=\"1.0\"?>\n<SoftwareProducts>\n"
                            "<Application Name=\"Folioview\" Version=\"%1\" CRC=\"\" URL=\"\"/>\n"
                            "</SoftwareProducts>\n")
                 .arg(FOLIO_VERSION)
                 .toUtf8());
    QTemporaryDir logDir;
    TQXRLog log(logDir.path(), "Folioview");
    SetProgramLog(&log);
    const QString catalog = "/media/download/software/versions/qxrsoftwareversions.xml";
    const QDate today = QDate::currentDate();
    auto daysAgo = [&](int days) { return today.addDays(-days).toString("MM/dd/yyyy"); };
    // The interval is stored as text, "7" days.
    SetDaysBetweenUpdateChecks("7");
    const struct {
        int lastCheckedDaysAgo;                     // -1: never checked
        int catalogRequests;                        // so far
    } starts[] = {{-1, 1}, {6, 1}, {7, 2}, {0, 2}}; // the last: the day of the check was stored
    for (const auto& start : starts) {
        if (start.lastCheckedDaysAgo >= 0)
            SetDateLastCheckedForUpdates(daysAgo(start.lastCheckedDaysAgo));
        TfrmMain w(fAddresses); // its options window stores no day of its own
        w.WebForm()->Flows().fUpdateKey = UpdateKey();
        w.StartUp(true);
        // The count is cumulative over the loop, since the request log is not reset between
        // starts.
        EXPECT_EQ(Requests(catalog), start.catalogRequests) << start.lastCheckedDaysAgo << " days ago";
    }
    EXPECT_EQ(GetDateLastCheckedForUpdates(), daysAgo(0));

    // Due, and no server answers: nothing is shown, the log says why, and the day counts as checked.
    SetDateLastCheckedForUpdates(daysAgo(30));
    TServerAddresses dead = fAddresses;
    dead.productCatalog = "https://127.0.0.1:1" + catalog;
    {
        TfrmMain w(dead);
        w.WebForm()->Flows().fUpdateKey = UpdateKey();
        w.StartUp(true);
    }
    SetProgramLog(nullptr);
    EXPECT_TRUE(fPrompt.Texts().isEmpty()) << fPrompt.Texts().join('|').toStdString();
    // The failure goes only to the program log, with the host and port it tried.
    EXPECT_TRUE(log.Bytes().contains("The server at 127.0.0.1:1 cannot be reached.")) << log.Bytes().toStdString();
    // A failed check still stores today's date, so it is not retried at every start.
    EXPECT_EQ(GetDateLastCheckedForUpdates(), daysAgo(0));
}

TEST_F(ServerWindowsTest, TheLogOfAnOrdinaryRunHoldsTheDayWithoutPasswordsWhereAboutSays) {
    // A log opened as an ordinary run opens it; its folder is the one About names.
    const std::unique_ptr<TQXRLog> log = OpenProgramLog("Folioview");
    SetProgramLog(log.get());
    {
        TfrmMain w(fAddresses);
        ASSERT_TRUE(w.LoadFile(DemoCopy()));
        LogInThroughTheMenu(w);
        AddNoteTo(*w.DocSet(), "Logged note");
        ASSERT_TRUE(w.FileSave(true));
        WhenShown(w.EmailForm(), [&] {
            TfrmEmailViaQXR* email = w.EmailForm();
            Child<QComboBox>(email, "cbxTo")->setCurrentText("buyer@example.com");
            Child<QLineEdit>(email, "edPassword")->setText("opensesame");
            Child<QPushButton>(email, "btnSend")->click();
        });
        w.Action("actEmail")->trigger();
        const QString damaged = fScratch.filePath("damaged.qrb");
        // The first 9000 bytes of the sample give a file that opens with damage, which the log
        // records as a warning.
        WriteAll(damaged, Sample("demo.qrb").left(9000));
        w.LoadFile(damaged);
        // About's message is the last prompt text and must contain the log folder.
        w.ShowAbout();
    }
    SetProgramLog(nullptr);
    const QString file = log->OutputFileName();
    // The folder About names for logs.
    EXPECT_TRUE(fPrompt.Texts().back().contains(QFileInfo(file).absolutePath()))
        << fPrompt.Texts().back().toStdString();
    const QString text = QString::fromLatin1(ReadAll(file));
    for (const QString& event : {QString("Login : %1 logged in as Demo Closer").arg(kEmail),
                                 QString("Upload : worksheet 4711: notes and attachments sent"),
                                 QString("Email : forms of worksheet 4711 to buyer@example.com: sent"),
                                 QString("Warning : \"damaged.qrb\" was opened, but parts of it are damaged")})
        EXPECT_TRUE(text.contains(event)) << event.toStdString() << "\n" << text.toStdString();
    // Neither the account password nor the e-mail password typed above may reach the log.
    EXPECT_FALSE(text.contains(kPassword));
    EXPECT_FALSE(text.contains("opensesame"));
}

TEST_F(ServerWindowsTest, AnAddressOnTheCommandLineIsDownloadedAtStart) {
    // The URL as a command-line argument is downloaded by StartUp. The command line is reset
    // afterwards so nothing else in this test sees it.
    SetCommandLine({"folioview", fServer.BaseUrl() + "/packages/demo.shf"});
    TfrmMain w(fAddresses);
    w.StartUp();
    SetCommandLine({"folioview"});
    ASSERT_NE(w.DocSet(), nullptr);
    EXPECT_EQ(w.DiskFileName(), "RemoteShflet.shf");
    // The download at start leaves no web window showing.
    EXPECT_FALSE(w.WebForm()->isVisible());
}

TEST_F(ServerWindowsTest, TheEmailButtonRefusesPagesAndTheMenuAuthenticateForgetsTheAccount) {
    TfrmMain w(fAddresses);
    const QString qrb = fScratch.filePath("demo.qrb");
    WriteAll(qrb, Sample("demo.qrb"));
    ASSERT_TRUE(w.LoadFile(qrb));
    EXPECT_TRUE(w.Action("btnEmail")->isEnabled());
    // The toolbar button and the action share one tooltip.
    EXPECT_EQ(w.Action("btnEmail")->toolTip(), w.Action("actEmail")->toolTip());
    TTreeNode* page = nullptr;
    // Walks the tree in order until the first page node, which the e-mail button must refuse.
    for (TTreeNode* n = w.TreeModel()->Root(); n && !page; n = w.TreeModel()->Next(n))
        if (n->info.fNodeType == ntPage)
            page = n;
    ASSERT_NE(page, nullptr);
    w.SelectNodes({page});
    w.EmailButton();
    EXPECT_EQ(fPrompt.Texts().back(), "Only forms nodes can be emailed; not pages");

    // Logged in once; the menu's Authenticate asks again with empty edits.
    w.DocSet()->fAuthenticated = true;
    bool emptyEdits = false;
    WhenShown(w.LoginForm(), [&] {
        emptyEdits = Child<QLineEdit>(w.LoginForm(), "edUsername")->text().isEmpty();
        w.LoginForm()->reject();
    });
    w.Action("mnuAuthenticate")->trigger();
    EXPECT_TRUE(emptyEdits);
    EXPECT_FALSE(w.DocSet()->fAuthenticated);
}

TEST(UpdateInterval, ACheckIsDueOnceTheIntervalHasPassed) {
    // Each case gives the last check day, today, the interval in days, and whether a check is due.
    struct Case {
        const char* last;
        const char* today;
        int interval;
        bool due;
    } cases[] = {
        {"05/06/2024", "05/06/2024", 0, true},                                      // 0 days: every start
        {"05/06/2024", "05/07/2024", 1, true},                                      // 1 day passed, 1 asked
        {"05/06/2024", "05/12/2024", 7, false},                                     // 6 of 7 days
        {"05/06/2024", "05/13/2024", 7, true},  {"garbage", "05/13/2024", 7, true}, // unreadable: long ago
    };
    // Tracing the cases: 0 days is due on the same day, 1 day passed with interval 1 is due, 6 of
    // 7 days is not, and 7 of 7 is. An unreadable last date counts as long ago.
    for (const Case& c : cases)
        EXPECT_EQ(UpdateCheckDue(c.last, c.today, c.interval), c.due) << c.last << " " << c.today;
}

} // namespace

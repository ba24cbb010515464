/*
 * Client flows run against the local document server that DocServerTest starts. The flows cover
 * log-in, uploads, e-mail, pickup by code, fetching a package by address, the save-time upload
 * queue, the session account, save notices and the flow thread. The fixture supplies fFlows to
 * drive requests, fServer to stop and restart, fPrompt to record message boxes and hand out queued
 * answers, and fUser as the user's folder. Results are read from three places: files the server
 * stored (through Data and Files), the prompt's texts and the server's RequestLog. Tests that save
 * packages first install session hooks and point the history folder at fUser, which decides where
 * upload queues are written.
 */
#include "ServerTestSupport.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "docset/PackageEnvironment.h"
#include "docset/Quirebook.h"
#include "platform/DesktopOpen.h"
#include "platform/Errors.h"
#include "server/DocSetRequests.h"
#include "server/FlowThread.h"
#include "server/Login.h"
#include "server/PackageHooks.h"
#include "server/UploadStatus.h"

namespace {

// Adds a recorder for error reports to the server fixture, so tests can tell a report that is only
// filled from one that is also shown.
class FlowsTest : public DocServerTest {
protected:
    void SetUp() override {
        DocServerTest::SetUp();
        // Each report becomes the caption, " (shown)" when it is displayed, and its lines joined
        // by '|', so a whole run compares as one list.
        fFlows->View().errorReport = [this](const QString& caption, const QStringList& lines, bool show) {
            fReports << caption + (show ? " (shown): " : ": ") + lines.join('|');
        };
    }
    // Several tests point historyDir at a lambda capturing this. Clearing it keeps later tests
    // from calling into a destroyed fixture.
    void TearDown() override { PackageEnvironment().historyDir = nullptr; }
    // The set a user would upload: two notes on an application and a changed attachment.
    void FillSet(TDocSet& set, const QString& password = QString::fromLatin1(kPassword)) {
        // The server stores this worksheet's uploads under uploads/12345, which is where the tests
        // look.
        set.fworksheetNumber = "DEMO_12345";
        set.fPackageType = "C";
        set.fuseremail = kEmail;
        set.fuserPassword = password;
        // Form 0 gets a note on each of its two pages. Form 1 is marked dirty so that its data is
        // sent as a changed attachment.
        auto application = MakeServerForm("1003.010", 1, fmtDEFAULT, 2);
        AddNote(*application->Page(0), "Sign here", 100, 200, "ann", "02/29/2024", "09:15:00");
        AddNote(*application->Page(1), "Initial & date", 300, 400, "ann", "02/29/2024", "09:16:00");
        AddForm(set, std::move(application));
        auto attachment = MakeServerForm("appraisal.pdf", 1, fmtAttachment);
        attachment->fIsDirty = true;
        AddForm(set, std::move(attachment));
    }
    // File names in the server's data folder that match the pattern, sorted by name.
    QStringList Files(const QString& folder, const QString& pattern = "*") const {
        return QDir(Data(folder)).entryList({pattern}, QDir::Files, QDir::Name);
    }
    // Error reports in the order they were made, as formatted in SetUp.
    QStringList fReports;
};

} // namespace

TEST_F(FlowsTest, LogInAcceptedAndRefused) {
    TDocSet set;
    set.fuseremail = kEmail;
    set.fuserPassword = kPassword;
    // ValidateUser gives 1 when the server accepts the account and fills the user name from the
    // answer.
    EXPECT_EQ(fFlows->ValidateUser(set), 1);
    EXPECT_EQ(set.fuserName, " Demo Closer");
    EXPECT_EQ(fFlows->QXRServerMsg(), "");
    const QByteArray log = fFlows->RequestResponseLog().Bytes();
    // Each exchange is logged as a newline, the request, a blank line, the response, a blank line
    // and the end marker.
    EXPECT_TRUE(log.startsWith(
        "\n" + GetValidateUserXMLRequest(set, fFlows->Addresses().dtd) +
        "\r\n\r\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QXRDocumentServerResponse status=\"Success\">"));
    EXPECT_TRUE(log.endsWith("</QXRDocumentServerResponse>\n\r\n\r\n------ END OF REQUEST/RESPONSE ------"));

    set.fuserPassword = "wrong";
    // A refusal gives 0, keeps the server's message and clears the user name.
    EXPECT_EQ(fFlows->ValidateUser(set), 0);
    EXPECT_EQ(fFlows->QXRServerMsg(), "Invalid user name or password.\n");
    EXPECT_EQ(set.fuserName, "");
    // The log-in check is silent: the error report is filled, not shown.
    EXPECT_EQ(fReports, QStringList{"Failed to upload to QXR: Invalid user name or password."});
    EXPECT_TRUE(fPrompt.Entries().empty());
    // Both exchanges are logged, the refused one too.
    EXPECT_EQ(fFlows->RequestResponseLog().Bytes().count("------ END OF REQUEST/RESPONSE ------"), 2);
}

TEST_F(FlowsTest, UploadsAreRecordedOnTheServer) {
    TDocSet set;
    FillSet(set);
    // A return of 1 and fUploadStatus 1 both mark the accepted upload.
    EXPECT_EQ(fFlows->PostAnnotationsAndAttachmentsToQXR(&set,
                                                         GetAnnotationAttachmentXMLRequest(set,
                                                                                           fFlows->Addresses().dtd)),
              1);
    EXPECT_EQ(set.fUploadStatus, 1);
    const QStringList annotations = Files("uploads/12345", "*UploadAnnotation.xml");
    ASSERT_EQ(annotations.size(), 1);
    const QByteArray stored = ReadFile(Data("uploads/12345/" + annotations[0]));
    // Note texts are stored as CDATA, so the ampersand stays raw.
    EXPECT_TRUE(stored.contains("<![CDATA[Sign here]]>"));
    EXPECT_TRUE(stored.contains("<![CDATA[Initial & date]]>"));
    TQXRMemoryStream zip(ReadFile(Data("uploads/12345/attachments/appraisal.pdf.zip")));
    QString entry, comment;
    QDateTime date;
    // Unzip replaces the stream's content with the entry, which must equal the page data that was
    // sent.
    ASSERT_TRUE(zip.Unzip(entry, comment, date));
    EXPECT_EQ(zip.Bytes(), set.Form(1)->Page(0)->fpclData->Bytes());

    // A refusal of an upload is shown.
    set.fuserPassword = "wrong";
    // Unlike the log-in check, this upload shows its refusal.
    EXPECT_EQ(fFlows->PostAnnotationsToQXR(set), 0);
    EXPECT_EQ(fReports, QStringList{"Failed to upload to QXR (shown): Invalid user name or password."});
}

TEST_F(FlowsTest, TheEmailRequestArrivesAsBuilt) {
    TDocSet set;
    FillSet(set);
    // Selecting form 0 puts it in the e-mail request.
    set.Form(0)->fSelected = true;
    TEmailMessage m;
    m.aEmailTo = "a@x.example, b@y.example";
    m.aSubject = "Posterly for WebSheet 12345, BORROWER 1";
    m.aBody = {"Please sign.", "Thanks"};
    m.aVerbosePackageType = set.VerbosePackageType();
    const QByteArray request = GetEmailXMLRequest(set, m, fFlows->Addresses().dtd);
    EXPECT_EQ(fFlows->PostEmail(request), 1);
    const QStringList outbox = Files("outbox");
    ASSERT_EQ(outbox.size(), 1);
    EXPECT_TRUE(outbox[0].endsWith("-email-12345.xml"));
    // As sent, but for the account's password.
    const QByteArray password = QByteArray("<Password>") + kPassword + "</Password>";
    ASSERT_TRUE(request.contains(password));
    // The server's stored copy must be the request byte for byte, except that the password is
    // replaced by eight asterisks.
    EXPECT_EQ(ReadFile(Data("outbox/" + outbox[0])),
              QByteArray(request).replace(password, "<Password>********</Password>"));
    // The comma-separated list gives two recipients.
    EXPECT_TRUE(fFlows->LastAnswer().contains("2 recipient(s)"));
}

TEST_F(FlowsTest, PickupAnswerCodes) {
    using O = TPickupResult::TOutcome;
    // For each retrieval code: the pass phrase sent, the answer queued for any question, and the
    // expected outcome, server code, message and pass-phrase label.
    const struct {
        const char* code;
        const char* pass;
        TPromptAnswer answer;
        O outcome;
        int answerCode;
        QString message;
        QString label;
    } cases[] = {
        {"DEMO-4711", "", TPromptAnswer::Yes, O::Package, -1, "", ""},
        {"secure-4711", "", TPromptAnswer::Yes, O::PassPhraseNeeded, 1, "", "Street of the property:"},
        {"SECURE-4711", "oak", TPromptAnswer::Yes, O::PassPhraseNeeded, 203,
         "\nThe pass phrase does not match.\nAuthentication failure. Try again?", "Street of the property:"},
        {"SECURE-4711", "oak", TPromptAnswer::No, O::Cancelled, 203,
         "\nThe pass phrase does not match.\nAuthentication failure. Try again?", "Street of the property:"},
        {"SECURE-4711", "Maple", TPromptAnswer::Yes, O::Package, -1, "", ""},
        {"STAR-4711", "", TPromptAnswer::Yes, O::PassPhraseNeeded, 1, "", "Password:"},
        {"UNKNOWN", "", TPromptAnswer::No, O::Cancelled, 201, "Invalid code. Try again?", "Password:"},
        {"  ", "", TPromptAnswer::Yes, O::TryAgain, 202, "Retrieval code required and missing or blank. Try again?",
         "Password:"},
        {"CODE-0", "", TPromptAnswer::Yes, O::TryAgain, 0, "Successful retrieval. Try again?", "Password:"},
        {"CODE-200", "", TPromptAnswer::Yes, O::TryAgain, 200, "Unknown error. Try again?", "Password:"},
        {"CODE-204", "", TPromptAnswer::Yes, O::TryAgain, 204,
         "\nNo lender profile.\nA configuration error has occurred on the server. Try again?", "Password:"},
        {"CODE-205", "", TPromptAnswer::Yes, O::TryAgain, 205, "\nExpired.\nAsk the sender.\n(205)", "Password:"},
        {"CODE-206", "", TPromptAnswer::No, O::Cancelled, 206,
         "\nRender failed.\nA processing error has occurred. Try again?", "Password:"},
        {"CODE-999", "", TPromptAnswer::Yes, O::TryAgain, 999, "Something else.", "Password:"},
    };
    for (const auto& c : cases) {
        fPrompt.Clear();
        // An answer is queued only when a question will be asked. Neither a delivered package nor
        // code 1 asks one.
        if (c.outcome != O::Package && c.answerCode != 1)
            fPrompt.QueueAnswer(c.answer);
        TQXRMemoryStream package;
        // SubmitNetparcels fills `package` only when the outcome is Package.
        const TPickupResult result = fFlows->SubmitNetparcels(c.code, c.pass, package);
        EXPECT_EQ(result.outcome, c.outcome) << c.code;
        if (c.outcome == O::Package) {
            EXPECT_EQ(package.Bytes(), Sample("demo.shf"));
            EXPECT_TRUE(fPrompt.Entries().empty());
            continue;
        }
        EXPECT_EQ(result.code, c.answerCode) << c.code;
        EXPECT_EQ(result.message, c.message) << c.code;
        EXPECT_EQ(result.passPhraseLabel, c.label) << c.code;
        // Code 1 asks nothing: the window shows the pass-phrase edit.
        EXPECT_EQ(fPrompt.Texts(), c.answerCode == 1 ? QStringList() : QStringList{c.message}) << c.code;
        // A pickup that yields no package leaves the stream empty.
        EXPECT_EQ(package.Size(), 0);
    }
}

TEST_F(FlowsTest, PickupPagesAndTheRawAnswer) {
    QStringList opened;
    const TDesktopOpener previous = SetDesktopOpener([&](const QString& file) {
        opened << file;
        return true;
    });
    // Reports Ctrl as held for the rest of this test.
    fFlows->View().keyboardModifiers = [] { return Qt::KeyboardModifiers(Qt::ControlModifier); };
    TQXRMemoryStream package;
    const TPickupResult result = fFlows->SubmitNetparcels("NOTICE-4711", "", package);
    // An HTML answer is saved as a page and opened rather than treated as a package.
    EXPECT_EQ(result.outcome, TPickupResult::TOutcome::HtmlPage);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith("/Netparcels.htm"));
    EXPECT_EQ(ReadFile(opened[0]), ReadFile(Data("pages/notice.html")));
    // With Ctrl held the raw answer goes to the user's own data folder.
    EXPECT_EQ(ReadFile(fUser.filePath("response.txt")), ReadFile(Data("pages/notice.html")));
    EXPECT_EQ(package.Size(), 0);
    EXPECT_TRUE(fPrompt.Entries().empty());
    SetDesktopOpener(previous);
}

TEST_F(FlowsTest, SheafletFromAnAddress) {
    std::vector<int> percents;
    // Records every progress percentage the transfer reports.
    fFlows->View().progress = [&](const TTransferProgress& p) { percents.push_back(p.percent); };
    TQXRMemoryStream package;
    EXPECT_TRUE(fFlows->GetWebShflet(Url("/packages/demo.shf"), package));
    EXPECT_EQ(package.Bytes(), Sample("demo.shf"));
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    // A 404 gives false and leaves the stream as it was.
    EXPECT_FALSE(fFlows->GetWebShflet(Url("/packages/gone.shf"), package));
    EXPECT_EQ(package.Bytes(), Sample("demo.shf")); // untouched
    // One failure, one box, saying what the server answered.
    EXPECT_EQ(fPrompt.Texts(), QStringList{"The server at 127.0.0.1:" + QString::number(fServer.Port()) +
                                           " answered with HTTP error 404 for\n" + Url("/packages/gone.shf")});
    // An HTTP error is still an answer, so the server is not named as unreachable.
    EXPECT_EQ(fFlows->UnreachableServer(), ""); // it answered
}

TEST_F(FlowsTest, AServerThatCannotBeReachedIsNamedOnceAndNoLongerCountsAsOnline) {
    const QString host = "127.0.0.1:" + QString::number(fServer.Port());
    // With the server stopped, the next request fails at the network level.
    fServer.Stop();
    TDocSet set;
    FillSet(set);
    EXPECT_EQ(fFlows->PostAnnotationsToQXR(set), 0);
    // Not a Windows error number: the server and the network's reason, in one box.
    ASSERT_EQ(fPrompt.Texts().size(), 1);
    EXPECT_TRUE(fPrompt.Texts()[0].startsWith("The document server at " + host + " cannot be reached.\n\n"))
        << fPrompt.Texts()[0].toStdString();
    EXPECT_FALSE(fPrompt.Texts()[0].contains("WinInet"));
    // The unreachable host is remembered as host:port, and the server message says the same.
    EXPECT_EQ(fFlows->UnreachableServer(), host);
    EXPECT_TRUE(fFlows->QXRServerMsg().startsWith("The document server at " + host + " cannot be reached."));
    // A caller that reports the outcome itself gets no box.
    fPrompt.Clear();
    // With TFailureReport::ToCaller no box is shown, but TransportFailure records that the network
    // failed.
    EXPECT_EQ(fFlows->PostAnnotationsAndAttachmentsToQXR(&set, GetAnnotationXMLRequest(set, fFlows->Addresses().dtd),
                                                         TFailureReport::ToCaller),
              0);
    EXPECT_TRUE(fPrompt.Entries().empty());
    EXPECT_TRUE(fFlows->TransportFailure().Happened());
    // Once it answers again it is online again.
    RestartServer();
    // The first request that is answered clears both the unreachable host and the transport
    // failure.
    EXPECT_EQ(fFlows->PostAnnotationsToQXR(set), 1);
    EXPECT_EQ(fFlows->UnreachableServer(), "");
    EXPECT_FALSE(fFlows->TransportFailure().Happened());
}

TEST_F(FlowsTest, NoAnswerQueuesTheSaveUploadUntilALaterUploadNow) {
    // The hooks send a package's notes to the server whenever an authenticated set is saved.
    fSession.InstallServerHooks();
    PackageEnvironment().historyDir = [this] { return fUser.path() + '/'; };
    // The queue file is named after the package, in the history folder set on the line above.
    const QString queueFile = fUser.filePath("jane-1000.xml");
    fServer.Stop();
    {
        TQuirebook set("jane-1000");
        FillSet(set);
        set.fAuthenticated = true;
        set.SaveToFile(fUser.filePath("saved.qrb"), stALL, true, false);
        EXPECT_EQ(set.fUploadStatus, 0);
    }
    EXPECT_TRUE(QFile::exists(fUser.filePath("saved.qrb")));
    ASSERT_TRUE(QFile::exists(queueFile));
    const QByteArray queued = ReadFile(queueFile);
    EXPECT_TRUE(queued.contains("Sign here"));
    // The queued request holds the notes but neither the e-mail address nor the password; these
    // are supplied again when the queue is sent.
    EXPECT_FALSE(queued.contains(kEmail));
    EXPECT_FALSE(queued.contains(kPassword));
    // The save reports the outcome itself; the flows show nothing.
    EXPECT_TRUE(fPrompt.Entries().empty());
    const std::optional<TSaveUpload> upload = fSession.TakeSaveUpload();
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->outcome, TSaveUpload::TOutcome::Unreachable);
    EXPECT_EQ(upload->server, "127.0.0.1:" + QString::number(fServer.Port()));
    EXPECT_FALSE(upload->reason.isEmpty());
    // The outcome is handed out once and then cleared.
    EXPECT_FALSE(fSession.TakeSaveUpload()); // taken once
    // No answer came, so there is no answer file to keep.
    EXPECT_FALSE(QFile::exists(fUser.filePath("lastresponse.xml")));

    RestartServer();
    fPrompt.Clear();
    // A set with the same name finds the queue file left by the failed save.
    TQuirebook later("jane-1000");
    later.fuseremail = kEmail;
    later.fuserPassword = kPassword;
    ASSERT_TRUE(later.HasFailedRequests());
    later.UploadFailedRequests();
    // The user is asked first whether to upload now, and then told that the upload succeeded.
    EXPECT_EQ(fPrompt.Texts(),
              (QStringList{"There are annotations and/or attachments that have not been uploaded to QXR.  "
                           "Do you wish to upload them now?",
                           "The upload was successful."}));
    // A successful upload removes the queue file and sends both the notes and the attachment.
    EXPECT_FALSE(QFile::exists(queueFile));
    EXPECT_FALSE(later.HasFailedRequests());
    ASSERT_EQ(Files("uploads/12345", "*UploadAnnotation.xml").size(), 1);
    EXPECT_TRUE(ReadFile(Data("uploads/12345/attachments/appraisal.pdf.zip")).size() > 0);
}

TEST_F(FlowsTest, ARefusedSaveUploadKeepsTheAnswer) {
    fSession.InstallServerHooks();
    PackageEnvironment().historyDir = [this] { return fUser.path() + '/'; };
    TQuirebook set;
    FillSet(set, "wrong");
    set.fAuthenticated = true;
    set.SaveToFile(fUser.filePath("saved.qrb"), stALL, true, false);
    // A refusal keeps the server's answer in lastresponse.xml and writes no upload status file.
    EXPECT_TRUE(ReadFile(fUser.filePath("lastresponse.xml")).contains("Invalid user name or password."));
    EXPECT_FALSE(QFile::exists(fUser.filePath("uploadstatus.xml")));
    // The error report is filled for the status bar's log, but the save tells the refusal itself.
    EXPECT_EQ(fReports, QStringList{"Failed to upload to QXR: Invalid user name or password."});
    EXPECT_TRUE(fPrompt.Entries().empty());
    const std::optional<TSaveUpload> upload = fSession.TakeSaveUpload();
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->outcome, TSaveUpload::TOutcome::Refused);
    EXPECT_EQ(upload->reason, "Invalid user name or password.\n");
    // A super user's save sends nothing.
    const int requests = int(RequestLog().size());
    set.fIsSuperUser = true;
    set.SaveToFile(fUser.filePath("saved.qrb"), stALL, true, false);
    EXPECT_EQ(int(RequestLog().size()), requests);
}

TEST_F(FlowsTest, ASaveWithoutALogInQueuesTheNotesAndSendsNothing) {
    fSession.InstallServerHooks();
    PackageEnvironment().historyDir = [this] { return fUser.path() + '/'; };
    {
        TQuirebook set("jane-1000");
        FillSet(set);
        set.fuserPassword.clear();
        // The save itself succeeds even though nothing can be sent.
        ASSERT_TRUE(set.SaveToFile(fUser.filePath("saved.qrb"), stALL, true, false).Saved());
        EXPECT_EQ(set.fUploadStatus, 0);
    }
    // Without a password no request reaches the server.
    EXPECT_TRUE(RequestLog().isEmpty());
    const std::optional<TSaveUpload> upload = fSession.TakeSaveUpload();
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->outcome, TSaveUpload::TOutcome::NotLoggedIn);
    // The notes wait in the queue for a later upload.
    EXPECT_TRUE(ReadFile(fUser.filePath("jane-1000.xml")).contains("Sign here"));
    // A package without notes or changed attachments has nothing to queue.
    TQuirebook empty("jane-1000");
    // Nothing of this package may end up in the queue.
    empty.fworksheetNumber = "777";
    empty.SaveToFile(fUser.filePath("empty.qrb"), stALL, true, false);
    const std::optional<TSaveUpload> nothing = fSession.TakeSaveUpload();
    ASSERT_TRUE(nothing);
    // A package with no notes and no changed attachments reports NothingToSend rather than queuing
    // anything.
    EXPECT_EQ(nothing->outcome, TSaveUpload::TOutcome::NothingToSend);
    EXPECT_FALSE(ReadFile(fUser.filePath("jane-1000.xml")).contains("777"));
}

TEST_F(FlowsTest, AFailedRetryAsksToKeepTheQueue) {
    const QString queueFile = fUser.filePath("q.xml");
    {
        TDocSet set;
        FillSet(set);
        // Builds a one-request queue stored as q.xml in the user folder; the block closes it
        // before the retries begin.
        TDocsetUploadStatus queue(fUser.path() + '/', "q");
        queue.AppendRequest(GetAnnotationXMLRequest(set, fFlows->Addresses().dtd), QByteArray());
    }
    const QString tryLater =
        "The upload was NOT successful.\nIf you wish, these can be uploaded again later, otherwise "
        "these changes will be lost.\nDo you wish to try again later?";
    // The password "wrong" makes every retry fail. The first queued Yes answers "upload now?", and
    // `answer` replies to the question of keeping the queue. Yes runs first so the queue still
    // exists for the No round, which deletes it.
    for (const TPromptAnswer answer : {TPromptAnswer::Yes, TPromptAnswer::No}) {
        fPrompt.Clear();
        fPrompt.QueueAnswer(TPromptAnswer::Yes);
        fPrompt.QueueAnswer(answer);
        TDocsetUploadStatus(fUser.path() + '/', "q").UploadNow(*fFlows, QString(), "4711", "wrong", kEmail);
        EXPECT_EQ(fPrompt.Texts().last(), tryLater);
        EXPECT_EQ(QFile::exists(queueFile), answer == TPromptAnswer::Yes);
    }
}

TEST_F(FlowsTest, TheAccountThatLoggedInHoldsForLaterPackagesOfItsServerOnly) {
    TSessionAccount session;
    // TLogin keeps the account that logged in within `session`.
    TLogin login(*fFlows, session);
    login.fEditEmail = kEmail;
    login.fEditPassword = kPassword;
    TDocSet first;
    ASSERT_TRUE(login.Ok(first));
    // The number of server requests after the log-in; reusing the account must not add any.
    const qsizetype exchanges = RequestLog().size();
    // A package opened later works under that account without asking the user or the server again.
    TDocSet later;
    int shown = 0;
    // The lambda stands in for the log-in dialog and counts how often it would be shown. mrNone
    // with a count of 0 means the session account was applied silently.
    EXPECT_EQ(login.DoAuthenticate(&later, [&] { return ++shown, int(TLogin::mrCancel); }), TLogin::mrNone);
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(later.fAuthenticated);
    EXPECT_EQ(later.fuseremail, kEmail);
    EXPECT_EQ(later.fuserPassword, kPassword);
    EXPECT_EQ(later.fuserName.trimmed(), "Demo Closer");
    EXPECT_EQ(RequestLog().size(), exchanges);
    // Not for another server's packages.
    const TServerAddresses own = fFlows->Addresses();
    // While the addresses point at another base, the session account does not apply.
    fFlows->Addresses() = TServerAddresses::Defaults().WithBase("https://127.0.0.1:9");
    TDocSet elsewhere;
    EXPECT_FALSE(login.ApplySessionAccount(elsewhere));
    EXPECT_FALSE(elsewhere.fAuthenticated);
    EXPECT_TRUE(elsewhere.fuserPassword.isEmpty());
    fFlows->Addresses() = own;
    // Logging in anew (the menu's Authenticate) takes it out of force first.
    login.ClearAuthentication(&later);
    EXPECT_FALSE(later.fAuthenticated);
    TDocSet afterwards;
    EXPECT_FALSE(login.ApplySessionAccount(afterwards));
}

// Each step saves with one outcome and says whether a notice is due. NothingToSend is never told.
// A failure repeated after itself is silent, and Sent rearms every failure. A different failure,
// such as Refused after Unreachable, is told at once.
TEST(SaveUploadNotices, EachFailureIsToldOnceUntilASaveGetsThrough) {
    using O = TSaveUpload::TOutcome;
    const struct {
        O outcome;
        bool told;
    } steps[] = {
        {O::NothingToSend, false}, {O::NotLoggedIn, true},  {O::NotLoggedIn, false},
        {O::Unreachable, true},    {O::Unreachable, false}, {O::Sent, false},
        {O::Unreachable, true},    {O::Refused, true},      {O::Refused, false},
    };
    TSaveUploadNotices notices;
    int step = 0;
    for (const auto& s : steps) {
        TSaveUpload upload{s.outcome, "docs.example:8443", "Connection refused"};
        // A notice is due when Notice returns non-empty text.
        EXPECT_EQ(!notices.Notice(upload, "/loans/demo.qrb").isEmpty(), s.told) << "step " << step;
        ++step;
    }
    // After Reset each failure is told again. The texts name only the file, not its folder; an
    // Unreachable notice puts the reason in parentheses, and a refusal's trailing newline is
    // dropped.
    notices.Reset(); // another package
    const QString notLoggedIn = notices.Notice({O::NotLoggedIn, "docs.example:8443", {}}, "/loans/demo.qrb");
    EXPECT_EQ(notLoggedIn, "The notes were saved to demo.qrb, but not sent to the document server: nobody is logged "
                           "in.\n\nThey are kept in the upload queue and sent with the next upload. Log in with Tools "
                           "> Authenticate to send them now.");
    EXPECT_EQ(notices.Notice({O::Unreachable, "docs.example:8443", "Connection refused"}, "/loans/demo.qrb"),
              "The notes were saved to demo.qrb, but not sent: the document server at docs.example:8443 cannot be "
              "reached (Connection refused).\n\nThey are kept in the upload queue and sent with the next upload.");
    EXPECT_EQ(notices.Notice({O::Refused, "docs.example:8443", "Invalid user name or password.\n"}, "/loans/demo.qrb"),
              "The notes were saved to demo.qrb, but the document server at docs.example:8443 refused "
              "them:\n\nInvalid user name or password.");
}

namespace {
// Answers No and remembers on which thread it was asked.
class TThreadNotingPrompt : public IPrompt {
public:
    // Installs itself as the prompt and keeps the previous one, which the destructor puts back.
    TThreadNotingPrompt() : fPrevious(SetPrompt(this)) {}
    ~TThreadNotingPrompt() override { SetPrompt(fPrevious); }
    // Records the calling thread for each message and each question.
    void ShowMessage(const QString&, TMessageKind, const QString&) override { fThreads << QThread::currentThread(); }
    TPromptAnswer Ask(const QString&, TPromptButtons, TMessageKind, const QString&) override {
        fThreads << QThread::currentThread();
        // Declining makes the flow's AskQuestion return No.
        return TPromptAnswer::No;
    }
    QList<QThread*> fThreads;

private:
    IPrompt* fPrevious;
};
} // namespace

TEST(FlowThread, AFlowAsksOnTheStartingThreadOneRunsAtATimeAndDoneGetsWhatItThrew) {
    // Installed before the flow starts, so the flow's questions and messages reach this prompt.
    TThreadNotingPrompt prompt;
    TFlowThread flows;
    QThread* flowThread = nullptr;
    TPromptAnswer answer = TPromptAnswer::Yes;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    // Start runs the first function on another thread. The second is called after it ends, with
    // whatever the first function threw.
    ASSERT_TRUE(flows.Start(
        [&] {
            flowThread = QThread::currentThread();
            answer = AskQuestion("Go on?");
            ShowMessageBox("Stopping.");
            throw EFolioError("broken");
        },
        [&](std::exception_ptr thrown) {
            done = true;
            error = thrown;
            loop.quit();
        }));
    EXPECT_TRUE(flows.Running());
    // A second Start while the first flow runs is refused.
    EXPECT_FALSE(flows.Start([] {}, nullptr)); // a second flow waits for the first
    // The event loop runs until the done callback quits it.
    loop.exec();
    EXPECT_TRUE(done);
    EXPECT_FALSE(flows.Running());
    EXPECT_NE(flowThread, QThread::currentThread());
    EXPECT_EQ(answer, TPromptAnswer::No);
    // Both the question and the message were handled on the test's own thread, not the flow's.
    EXPECT_EQ(prompt.fThreads, (QList<QThread*>{QThread::currentThread(), QThread::currentThread()}));
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), EFolioError);
    // After the flow ends, the prompt in force is again the one this test installed.
    EXPECT_EQ(&Prompt(), &prompt); // the flow's prompt is gone with it
}

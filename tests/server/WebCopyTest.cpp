/*
 * Exercises TQXRWebCopy against the fixture's local TLS document server and, in the limit tests,
 * against a TStallingServer. Each test queues items with AddItem, usually through the Download and
 * Post helpers, then runs Execute. It then checks item.Success, the item's FStream or target file,
 * and the events a TRecorder caught through the copy's callbacks. Before every fixture test, SetUp
 * writes a 1 MiB random package that the server hands out under /packages/big.shf and trusts the
 * server's CA file. A test that overwrites a callback must call Attach again before it relies on
 * the recorder for that callback.
 */
#include "ServerTestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <QTimer>
#include <QUrl>

#include "StallingServer.h"
#include "server/WebCopy.h"

namespace {

// Events of a run, as the owner sees them.
struct TRecorder {
    // Pairs of (bytes so far, announced total) in arrival order.
    std::vector<std::pair<qint64, qint64>> progress;
    // Codes passed to OnError: HTTP statuses such as 401 or 404, or the copy's own codes such as
    // kAnswerTooLarge and kTimedOut.
    std::vector<int> errors;
    QStringList errorInfos;
    QStringList notFound;
    int noNewFile = 0;
    // Counts OnCopyDone; a cancelled run is expected to raise it once too.
    int done = 0;

    // Replaces all six callbacks with lambdas bound to this recorder, so the recorder must outlive
    // every Execute it watches. Calling it again restores handlers a test overwrote, and it keeps
    // the events already recorded.
    void Attach(TQXRWebCopy& copy) {
        copy.OnCopyProgress = [this](TQXRWebCopy&, int, qint64 size, qint64 total, const QByteArray&) {
            progress.emplace_back(size, total);
        };
        copy.OnError = [this](TQXRWebCopy&, int, int code) { errors.push_back(code); };
        copy.OnErrorInfo = [this](TQXRWebCopy&, int, const QString& text, int) { errorInfos << text; };
        copy.OnURLNotFound = [this](TQXRWebCopy&, const QString& url) { notFound << url; };
        copy.OnNoNewFile = [this](TQXRWebCopy&, const QString&, const QDateTime&, const QDateTime&) { ++noNewFile; };
        copy.OnCopyDone = [this](TQXRWebCopy&) { ++done; };
    }
};

// A fresh TQXRWebCopy and recorder for each test, with the server's data folder prepared by
// DocServerTest.
class WebCopyTest : public DocServerTest {
protected:
    void SetUp() override {
        DocServerTest::SetUp();
        // Random bytes make a shifted, repeated or truncated block show up as a mismatch; 1 << 20
        // is 1048576 bytes, 256 blocks of 4096.
        QByteArray big(1 << 20, '\0');
        for (char& c : big)
            c = char(QRandomGenerator::global()->bounded(256));
        fBig = big;
        WriteFile(Data("packages/big.shf"), fBig);
        // Without the CA file the client refuses the server, as
        // AnAuthorityThatIsNotTrustedIsRefused shows.
        fCopy.AddCaCertificateFile(fServer.CaFile());
        fRecorder.Attach(fCopy);
    }
    // With a target, the path is split into folder and file name so the answer goes to disk;
    // without one, the answer is read back from item.FStream.
    TQXRWebCopyItem& Download(const QString& path, const QString& target = QString()) {
        TQXRWebCopyItem& item = fCopy.AddItem();
        item.FURL = Url(path);
        item.FProtocol = wpHttp;
        if (!target.isEmpty()) {
            item.FTargetDir = QFileInfo(target).path();
            item.FTargetFilename = QFileInfo(target).fileName();
        }
        return item;
    }
    // The body goes into FStream. After a run, FStream holds the server's answer, or still the
    // request when no answer came.
    TQXRWebCopyItem& Post(const QByteArray& body) {
        TQXRWebCopyItem& item = fCopy.AddItem();
        item.FURL = Url("/webservices/qydirect/xml");
        item.FProtocol = wpHttpPostData;
        item.FStream.SetBytes(body);
        return item;
    }
    // Targets lie under the user folder, whose listing the cancel test checks.
    QString Target(const char* name) const { return fUser.filePath(QString::fromLatin1(name)); }

    QByteArray fBig;
    TQXRWebCopy fCopy;
    TRecorder fRecorder;
};

} // namespace

TEST_F(WebCopyTest, DownloadToAFileInBlocksWithProgress) {
    TQXRWebCopyItem& item = Download("/packages/big.shf", Target("sub/dir/big.shf"));
    fCopy.Execute();
    EXPECT_TRUE(item.Success());
    EXPECT_EQ(ReadFile(Target("sub/dir/big.shf")), fBig);
    // A progress event after every block of at most 4096 bytes.
    ASSERT_GE(fRecorder.progress.size(), size_t(fBig.size() / TQXRWebCopy::kBlockSize));
    qint64 previous = 0;
    // Each step must grow, by no more than one block, against the full size as total; the last
    // step must reach the whole file.
    for (const auto& [size, total] : fRecorder.progress) {
        EXPECT_GT(size, previous);
        EXPECT_LE(size - previous, TQXRWebCopy::kBlockSize);
        EXPECT_EQ(total, fBig.size());
        previous = size;
    }
    EXPECT_EQ(previous, fBig.size());
    EXPECT_EQ(fCopy.GetBytesTransferredSoFar(), fBig.size());
    EXPECT_EQ(fRecorder.done, 1);
    EXPECT_TRUE(fRecorder.errors.empty());
    EXPECT_EQ(item.FStream.Size(), 0); // a file download keeps nothing in memory
}

TEST_F(WebCopyTest, CancelMidWayLeavesNoPartialFileAndTheNextRunWorks) {
    // A different older file at the target shows whether a cancelled download replaced it.
    WriteFile(Target("big.shf"), "the copy from last week");
    TQXRWebCopyItem& item = Download("/packages/big.shf", Target("big.shf"));
    // This handler takes the recorder's place, so no progress is recorded in this run; it cancels
    // once 3 × 4096 = 12288 bytes have arrived.
    fCopy.OnCopyProgress = [](TQXRWebCopy& copy, int, qint64 size, qint64, const QByteArray&) {
        if (size >= 3 * TQXRWebCopy::kBlockSize)
            copy.CancelCopy();
    };
    fCopy.Execute();
    EXPECT_TRUE(fCopy.FUserCanceled);
    EXPECT_FALSE(item.Success());
    EXPECT_EQ(fRecorder.done, 1);
    // The file that was there is untouched and nothing else was left beside it.
    EXPECT_EQ(ReadFile(Target("big.shf")), "the copy from last week");
    // QDir::Hidden also catches a dot-named partial file left beside the target.
    EXPECT_EQ(QDir(fUser.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"big.shf"});

    // Reattaching puts back the recorder's progress handler; otherwise the cancelling lambda would
    // stop the second run as well.
    fRecorder.Attach(fCopy);
    fCopy.Execute();
    // Each error is printed with its text so a failure shows why, not only that codes appeared.
    for (int e : fRecorder.errors)
        ADD_FAILURE() << e << fCopy.ErrorText(e).toStdString();
    EXPECT_FALSE(fCopy.FUserCanceled);
    EXPECT_TRUE(item.Success());
    EXPECT_EQ(ReadFile(Target("big.shf")), fBig);
}

TEST_F(WebCopyTest, ConditionalDownloadWithNothingNewer) {
    const QDateTime serverDate = QFileInfo(Data("packages/big.shf")).lastModified();
    TQXRWebCopyItem& item = Download("/packages/big.shf", Target("big.shf"));
    item.FCopyNewerOnly = true;
    // The local copy is an hour newer than the server's, so nothing is fetched, OnNoNewFile fires
    // once and no file is created.
    item.FFileDate = serverDate.addSecs(3600);
    fCopy.Execute();
    EXPECT_TRUE(item.FNoNewVersion);
    EXPECT_FALSE(item.Success());
    EXPECT_EQ(fRecorder.noNewFile, 1);
    EXPECT_FALSE(QFile::exists(Target("big.shf")));
    // FNewFileDate reports the server's date; one second of slack allows for whole-second dates.
    EXPECT_LE(qAbs(item.FNewFileDate.secsTo(serverDate)), 1);

    // A day older than the server's copy, so the same item now downloads.
    item.FFileDate = serverDate.addDays(-1);
    fCopy.Execute();
    EXPECT_FALSE(item.FNoNewVersion);
    EXPECT_TRUE(item.Success());
    EXPECT_EQ(ReadFile(Target("big.shf")), fBig);
}

TEST_F(WebCopyTest, AuthenticatedDownloads) {
    // Three items on one protected path: waAlways without an account fails without any OnError,
    // the default fails with a 401 event, and credentials succeed.
    TQXRWebCopyItem& silent = Download("/protected/demo.shf");
    silent.FAuthenticate = waAlways;
    TQXRWebCopyItem& reported = Download("/protected/demo.shf");
    TQXRWebCopyItem& withAccount = Download("/protected/demo.shf");
    withAccount.FHTTPUserID = kEmail;
    withAccount.FHTTPPassword = kPassword;
    fCopy.Execute();
    EXPECT_FALSE(silent.Success());
    EXPECT_FALSE(reported.Success());
    EXPECT_TRUE(withAccount.Success());
    // No target was given, so the body is in FStream.
    EXPECT_EQ(withAccount.FStream.Bytes(), Sample("demo.shf"));
    EXPECT_EQ(fRecorder.errors, std::vector<int>{401}); // the waAlways item fails without an event
    EXPECT_EQ(fRecorder.errorInfos, QStringList{"Returned http error code 401"});
}

TEST_F(WebCopyTest, PostAnswersWhateverTheStatusButDownloadsReportIt) {
    // A POST hands back whatever page the server answers with, while the missing download reports
    // 404 and creates no file.
    TQXRWebCopyItem& post = Post("this is not a request");
    TQXRWebCopyItem& missing = Download("/packages/none.shf", Target("none.shf"));
    fCopy.Execute();
    EXPECT_TRUE(post.Success());
    EXPECT_TRUE(post.FStream.Bytes().contains("not well-formed")); // the HTTP 500 page, handed on
    // fPostData keeps the request after FStream was replaced by the answer.
    EXPECT_EQ(post.fPostData, "this is not a request");
    EXPECT_FALSE(missing.Success());
    EXPECT_FALSE(QFile::exists(Target("none.shf")));
    EXPECT_EQ(fRecorder.errors, std::vector<int>{404});
    EXPECT_EQ(fRecorder.errorInfos, QStringList{"Returned http error code 404"});
    EXPECT_TRUE(RequestLog().last().contains("GET /packages/none.shf"));
}

TEST_F(WebCopyTest, OtherProtocolsFailWithoutTraffic) {
    // Counted first, so only requests made by this test would change the size.
    const int before = int(RequestLog().size());
    // None of these six protocols may reach the server or raise OnError; each item just ends
    // unsuccessful.
    for (TQXRWebCopyProtocol protocol : {wpFtp, wpFile, wpFtpUpload, wpHttpUpload, wpHttpGet1, wpHttpGet2}) {
        TQXRWebCopyItem& item = Download("/packages/demo.shf");
        item.FProtocol = protocol;
    }
    fCopy.Execute();
    for (const auto& item : fCopy.Items())
        EXPECT_FALSE(item->Success());
    EXPECT_EQ(int(RequestLog().size()), before);
    EXPECT_TRUE(fRecorder.errors.empty());
}

TEST_F(WebCopyTest, RejectedHeadersAreReportedAndTheRequestStillGoes) {
    TQXRWebCopyItem& item = Post("<x/>");
    // One well-formed and one malformed line: the prompt lists both plus "No Headers sent", and
    // the POST still goes out with its 4-byte body.
    item.fAdditionalHeaders = QStringList{"X-Good: yes", "not a header line"};
    fCopy.Execute();
    EXPECT_EQ(fPrompt.Texts(), QStringList{"X-Good: yes\nnot a header line\nNo Headers sent"});
    EXPECT_TRUE(item.Success());
    EXPECT_TRUE(RequestLog().last().contains("POST /webservices/qydirect/xml 4 bytes"));
}

TEST_F(WebCopyTest, AnswersAnnouncedBeyondTheCapAreRefused) {
    // The server announces a size one byte over kMaxAnswerSize; the copy refuses before storing
    // anything, so FStream stays empty.
    QFile huge(Data("packages/huge.shf"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(TQXRWebCopy::kMaxAnswerSize + 1)); // sparse: nothing is written
    huge.close();
    TQXRWebCopyItem& item = Download("/packages/huge.shf");
    fCopy.Execute();
    EXPECT_FALSE(item.Success());
    EXPECT_EQ(item.FStream.Size(), 0);
    EXPECT_EQ(fRecorder.errors, std::vector<int>{TQXRWebCopy::kAnswerTooLarge});
    ASSERT_EQ(fRecorder.errorInfos.size(), 1);
    EXPECT_TRUE(fRecorder.errorInfos[0].contains("larger than 512 MB"));
}

// Setup sends a HEAD only for active items, two of three here, and resets the transferred count
// from 99 to 0.
TEST_F(WebCopyTest, SetupAddsTheAnnouncedSizes) {
    Download("/packages/big.shf");
    Download("/packages/demo.shf");
    Download("/packages/none.shf");
    fCopy.Item(1).FActive = false;
    fCopy.SetBytesTransferred(99);
    fCopy.Setup();
    // big.shf gives 1048576, demo.shf is inactive and none.shf announces nothing, so the total is
    // big's size alone.
    EXPECT_EQ(fCopy.ftotalTransferSize, fBig.size());
    EXPECT_EQ(fCopy.GetBytesTransferredSoFar(), 0);
    EXPECT_EQ(RequestLog().filter(" HEAD ").size(), 2);
}

TEST_F(WebCopyTest, AnAuthorityThatIsNotTrustedIsRefused) {
    // A copy without AddCaCertificateFile: the TLS handshake fails before any request is logged.
    TQXRWebCopy untrusting;
    TRecorder recorder;
    recorder.Attach(untrusting);
    TQXRWebCopyItem& download = untrusting.AddItem();
    download.FURL = Url("/packages/demo.shf");
    TQXRWebCopyItem& post = untrusting.AddItem();
    post.FURL = Url("/webservices/qydirect/xml");
    post.FProtocol = wpHttpPostData;
    post.FStream.SetBytes("<x/>");
    untrusting.Execute();
    EXPECT_FALSE(download.Success());
    EXPECT_FALSE(post.Success());
    // The failed POST leaves its request in FStream for another attempt.
    EXPECT_EQ(post.FStream.Bytes(), "<x/>"); // without an answer the request stays
    // Only the download raises OnURLNotFound; both items raise OnError.
    EXPECT_EQ(recorder.notFound, QStringList{download.FURL});
    ASSERT_EQ(recorder.errors.size(), 2u);
    EXPECT_NE(recorder.errors[0], 0);
    EXPECT_TRUE(untrusting.ErrorText(recorder.errors[0]).contains("SSL", Qt::CaseInsensitive));
    EXPECT_TRUE(RequestLog().isEmpty());
}

namespace {

// Servers whose certificate is wrong in one way: a client trusting their authority still refuses.
class BadCertificateTest : public DocServerTest, public testing::WithParamInterface<QStringList> {
protected:
    // The test parameter becomes the server's arguments, so each instance runs a server with one
    // certificate fault.
    QStringList ServerArguments() const override { return GetParam(); }
};

} // namespace

// The client trusts the right CA yet gets exactly one SSL error and no request reaches the server.
TEST_P(BadCertificateTest, IsRefused) {
    TQXRWebCopy copy;
    copy.AddCaCertificateFile(fServer.CaFile());
    TRecorder recorder;
    recorder.Attach(copy);
    TQXRWebCopyItem& item = copy.AddItem();
    item.FURL = Url("/packages/demo.shf");
    copy.Execute();
    EXPECT_FALSE(item.Success());
    ASSERT_EQ(recorder.errors.size(), 1u);
    EXPECT_TRUE(copy.ErrorText(recorder.errors[0]).contains("SSL", Qt::CaseInsensitive))
        << copy.ErrorText(recorder.errors[0]).toStdString();
    EXPECT_TRUE(RequestLog().isEmpty());
}

// One instance per fault: a certificate for the wrong host name, and an expired one.
INSTANTIATE_TEST_SUITE_P(NameAndExpiry, BadCertificateTest,
                         testing::Values(QStringList{"--cert-name", "other.example"}, QStringList{"--cert-expired"}));

// A server that never finishes is given up by whichever limit passes first, and the text says
// which. The server gives up by itself only after a minute, so a limit that did not work shows
// as another error, not as a hang.
TEST(WebCopyLimits, ASilentOrTricklingServerIsGivenUpWithTheLimitThatPassed) {
    struct TCase {
        const char* what;
        // How often the server sends a byte; 0 means it stays silent.
        int trickleEveryMs; // 0: silent
        TQXRWebCopyProtocol protocol;
        // Passed to SetTransferLimits: the longest quiet gap allowed and the limit on the whole
        // transfer.
        qint64 idleMs, deadlineMs;
        // The expected ErrorText; whole seconds read as "s" and others as "ms", so 1000 shows "1
        // s" and 1500 shows "1500 ms".
        const char* reason;
        // Whether at least one progress event is expected before the limit ends the transfer.
        bool someArrived;
    };
    const TCase cases[] = {
        {"silent, POST", 0, wpHttpPostData, 400, 60000, "the server stopped answering after 400 ms", false},
        {"silent, download", 0, wpHttp, 1000, 60000, "the server stopped answering after 1 s", false},
        // A byte each 100 ms never leaves the line idle for 500 ms; only the deadline ends it.
        {"trickle, POST", 100, wpHttpPostData, 500, 1500, "the transfer took longer than 1500 ms", true},
        {"trickle, download", 100, wpHttp, 500, 2000, "the transfer took longer than 2 s", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TStallingServer server(c.trickleEveryMs);
        ASSERT_TRUE(server.Listening());
        TQXRWebCopy copy;
        copy.SetTransferLimits(c.idleMs, c.deadlineMs);
        TRecorder recorder;
        recorder.Attach(copy);
        TQXRWebCopyItem& item = copy.AddItem();
        item.FURL = server.Url("/stall");
        item.FProtocol = c.protocol;
        // A body is set for the download as well; only the POST case sends it.
        item.FStream.SetBytes("<request/>");
        copy.Execute();
        EXPECT_FALSE(item.Success());
        EXPECT_FALSE(copy.FUserCanceled);
        // Exactly one kTimedOut and no user cancel, so the limit, not the stalling server's own
        // minute, ended the wait.
        EXPECT_EQ(recorder.errors, std::vector<int>{TQXRWebCopy::kTimedOut});
        EXPECT_EQ(copy.ErrorText(TQXRWebCopy::kTimedOut), c.reason);
        EXPECT_EQ(recorder.done, 1);
        EXPECT_EQ(!recorder.progress.empty(), c.someArrived);
        // What the user reads names the server and the limit.
        const TTransportFailure failure{TQXRWebCopy::kTimedOut, copy.ErrorText(TQXRWebCopy::kTimedOut), item.FURL, 0,
                                        c.protocol == wpHttpPostData};
        EXPECT_EQ(TransportFailureText(failure),
                  QStringLiteral("%1 127.0.0.1:%2 was given up: %3.")
                      .arg(c.protocol == wpHttpPostData ? "The request to the document server at" : "The download from")
                      .arg(QUrl(item.FURL).port())
                      .arg(c.reason));
    }
}

// The user's cancel ends a wait on a silent server at once: it is a cancel, not a timeout.
TEST(WebCopyLimits, CancelWhileTheServerIsSilentIsNoTimeout) {
    TStallingServer server(0);
    ASSERT_TRUE(server.Listening());
    TQXRWebCopy copy;
    // Both limits are a minute, so only the cancel 300 ms in can end the wait before the server
    // stops.
    copy.SetTransferLimits(60000, 60000);
    TRecorder recorder;
    recorder.Attach(copy);
    TQXRWebCopyItem& item = copy.AddItem();
    item.FURL = server.Url("/stall");
    item.FProtocol = wpHttpPostData;
    item.FStream.SetBytes("<request/>");
    // The timer is queued before Execute and must fire while Execute waits, so Execute is expected
    // to keep handling Qt events.
    QTimer::singleShot(300, [&copy] { copy.CancelCopy(); });
    copy.Execute();
    EXPECT_TRUE(copy.FUserCanceled);
    EXPECT_FALSE(item.Success());
    // A cancel raises no OnError, in particular no kTimedOut.
    EXPECT_TRUE(recorder.errors.empty());
    EXPECT_EQ(item.FStream.Bytes(), "<request/>"); // kept for a retry
}

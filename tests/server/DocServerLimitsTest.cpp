// The docserver against clients that misbehave: connections that never speak TLS, too many at
// once, too slow, too large, too deep, and requests that try to write the log's lines for it.
#include "ServerTestSupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <sys/stat.h>

#include "LoopbackClients.h"
#include "Passwords.h"

namespace {

// AddressSanitizer holds freed memory in quarantine and adds its own to every allocation: there,
// figures of the server's resident memory say nothing about the server.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryFiguresTell = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryFiguresTell = false;
#else
constexpr bool kMemoryFiguresTell = true;
#endif
#else
// Without __has_feature, AddressSanitizer is only detected through __SANITIZE_ADDRESS__.
constexpr bool kMemoryFiguresTell = true;
#endif

// The reserve matters for large counts, such as two million copies of "<a/>", which make 8 MB.
QByteArray Repeat(const QByteArray& text, int times) {
    QByteArray out;
    out.reserve(text.size() * times);
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Content-Length is the byte size of the body, so non-ASCII or UTF-16 bodies are still framed
// correctly.
QByteArray Post(const QByteArray& path, const QByteArray& body) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The method can be changed, for example to HEAD; the request has no body.
QByteArray Get(const QByteArray& path, const QByteArray& method = "GET") {
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// A document-server request of the account with the given payload inside its root.
QByteArray ServerRequest(const QByteArray& payload, const QByteArray& password = "demo-pass") {
    // The password is inserted as raw bytes, so callers can pass CDATA or character-reference
    // forms.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<QXRDocumentServerRequest requestOriginator=\"QXR\">\r\n"
           "<CustomerInformation><CustomerID>1</CustomerID><UserName>demo@quillory.example</UserName>"
           "<Password>" +
           password + "</Password></CustomerInformation>\r\n" + payload + "</QXRDocumentServerRequest>";
}

// An annotation upload whose note holds elements nested levels deep, so the whole request nests
// levels + 3 deep (request, DocSetRequest, Annotation).
QByteArray NestedUpload(int levels) {
    // NestedUpload(97) nests 100 deep and NestedUpload(98) nests 101, on either side of the
    // server's depth limit.
    return ServerRequest("<DocSetRequest type=\"UploadAnnotation\"><WebsheetNumber>4711</WebsheetNumber><Annotation>" +
                         Repeat("<a>", levels) + Repeat("</a>", levels) + "</Annotation></DocSetRequest>");
}

const QByteArray kRequestHandler = "/webservices/qydirect/xml";
const QByteArray kPickup = "/webservices/netparcels/Process";

// Every Ask opens a new TLS connection to the test server, trusting its CA file, and waits 10 s by
// default.
class LimitsTest : public DocServerTest {
protected:
    quint16 Port() const { return fServer.Port(); }
    QString Ca() const { return fServer.CaFile(); }
    TRawAnswer Ask(const QByteArray& request, int ms = 10000) const { return Exchange(Port(), Ca(), request, ms); }
    // The field names the process-status line, such as "VmHWM:" for the peak resident size or
    // "VmRSS:" for the current one.
    double ServerMB(const char* field) const { return ProcessMemoryMB(fServer.ProcessId(), field); }
    // Every file under uploads is listed, at any depth.
    QStringList Uploads() const {
        QStringList files;
        for (QDirIterator it(Data("uploads"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            files << it.next();
        return files;
    }
};

// A short timeout, and bodies up to 8 MB.
class ShortTimeoutTest : public LimitsTest {
protected:
    // The timeout is in seconds and the body limit in MB, so 8 MB is 8388608 bytes.
    QStringList ServerArguments() const override { return {"--timeout", "1", "--max-body", "8"}; }
};

// The defaults, under the descriptor limit of a usual account.
class UnderLoadTest : public LimitsTest {
protected:
    // The limit is set before the base SetUp starts the server, so the server process starts under
    // it.
    void SetUp() override {
        fServer.SetDescriptorLimit(1024);
        LimitsTest::SetUp();
    }
};

} // namespace

TEST_F(ShortTimeoutTest, BareConnectionsNeverStopTheServerAccepting) {
    for (int i = 0; i < 200; ++i)
        TBareConnection(Port()); // connect and close at once
    std::vector<std::unique_ptr<TBareConnection>> silent;
    // These 100 connections never start TLS and are held open while downloads are tried.
    for (int i = 0; i < 100; ++i) {
        silent.push_back(std::make_unique<TBareConnection>(Port()));
        ASSERT_TRUE(silent.back()->Connected());
    }
    for (int i = 0; i < 3; ++i) {
        const TRawAnswer answer = Ask(Get("/packages/demo.shf"), 5000);
        ASSERT_EQ(answer.status, 200) << "while " << silent.size() << " connections say nothing";
        EXPECT_EQ(answer.body, Sample("demo.shf"));
    }
    // The handshake deadline (1 s) closes the silent ones.
    int closed = 0;
    // Each silent connection must be closed by the server within 4 s; the count must reach all
    // 100.
    for (const auto& connection : silent)
        closed += connection->ClosedByServerWithin(4000) ? 1 : 0;
    EXPECT_EQ(closed, 100);
    EXPECT_EQ(Ask(Get("/packages/demo.shf"), 5000).status, 200);
}

// The handshake completes, but no request is sent.
TEST_F(ShortTimeoutTest, AConnectionThatSaysNothingAfterTheHandshakeIsClosed) {
    TRawClient client(Port(), Ca());
    ASSERT_TRUE(client.Connect());
    QElapsedTimer clock;
    clock.start();
    const TRawAnswer answer = client.Read(5000);
    EXPECT_TRUE(answer.closed);
    // A closed connection with status 0 means the server sent no HTTP answer at all.
    EXPECT_EQ(answer.status, 0); // nothing was asked, nothing is answered
    EXPECT_LT(clock.elapsed(), 3000);
}

// Too large, malformed or too slow: answered with its status and closed, and the server goes on.
TEST_F(ShortTimeoutTest, RequestsBeyondTheLimitsAreAnsweredAndClosed) {
    // mostMs counts from after the at-once bytes, so trickled cases include their trickle time in
    // the bound.
    struct TCase {
        const char* name;
        QByteArray sent;    // at once
        QByteArray trickle; // then one byte every 200 ms
        int status;
        qint64 mostMs; // after the last byte sent at once
    };
    // The head ends without its blank line; each case appends its own headers and the terminator.
    const QByteArray postHead = "POST " + kRequestHandler + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // Expected statuses: 408 for too slow, 413 for a declared length over the limit, 411 for
    // chunked bodies, 431 for oversized headers, 414 for an oversized path and 400 for text that
    // is not HTTP.
    const std::vector<TCase> cases = {
        // 1 s for the head, however it trickles.
        {"a head at five bytes a second", {}, Get("/packages/demo.shf"), 408, 2500},
        // 1 s plus 100 bytes at 64 KB/s for the body.
        {"a body at five bytes a second", postHead + "Content-Length: 100\r\n\r\n", QByteArray(100, 'x'), 408, 2500},
        {"a Content-Length of 10^12", postHead + "Content-Length: 1000000000000\r\n\r\n", {}, 413, 1000},
        {"a body one byte over 8 MB", postHead + "Content-Length: 8388609\r\n\r\n", {}, 413, 1000},
        {"a chunked body", postHead + "Transfer-Encoding: chunked\r\n\r\n", {}, 411, 1000},
        {"40 KB of headers", "GET / HTTP/1.1\r\nX-Big: " + QByteArray(40000, 'a') + "\r\n\r\n", {}, 431, 1000},
        {"a 40 KB path", "GET /" + QByteArray(40000, 'a') + " HTTP/1.1\r\n\r\n", {}, 414, 1000},
        {"not a request", "HELLO THERE\r\n\r\n", {}, 400, 1000},
    };
    for (const TCase& c : cases) {
        TRawClient client(Port(), Ca());
        ASSERT_TRUE(client.Connect()) << c.name;
        ASSERT_TRUE(client.Send(c.sent)) << c.name;
        QElapsedTimer clock;
        clock.start();
        QByteArray got;
        TRawAnswer answer;
        // One byte is sent, then the client reads for up to 200 ms. The loop stops once the server
        // closes, so the trickle may stop early.
        for (int i = 0; i < c.trickle.size() && !answer.closed; ++i) {
            client.Send(c.trickle.mid(i, 1));
            answer = client.Read(200);
            // The head/body separator is put back only when a status line was parsed, so the
            // pieces rebuild the raw answer.
            got += answer.head + (answer.status ? "\r\n\r\n" : "") + answer.body;
        }
        // Cases without trickle, or whose trickle ended before the close, wait up to 5 s for it.
        if (!answer.closed) {
            answer = client.Read(5000);
            got += answer.head + (answer.status ? "\r\n\r\n" : "") + answer.body;
        }
        EXPECT_TRUE(answer.closed) << c.name;
        EXPECT_TRUE(got.startsWith("HTTP/1.1 " + QByteArray::number(c.status) + ' '))
            << c.name << ": " << got.left(80).toStdString();
        EXPECT_TRUE(got.contains("Connection: close")) << c.name;
        EXPECT_LT(clock.elapsed(), c.mostMs) << c.name;
    }
    // Each was logged, and the server still serves.
    const QStringList log = RequestLog();
    // Each rejection is logged exactly once. A head that never arrived logs "- -" for method and
    // path and 0 bytes, and a 413 logs the declared length.
    for (const char* line :
         {" - - 0 bytes -> 408 -: the request did not arrive in time",
          "POST /webservices/qydirect/xml 100 bytes -> 408 -: the body did not arrive in time",
          "POST /webservices/qydirect/xml 1000000000000 bytes -> 413", "-> 411", "-> 431", "-> 414", "-> 400"})
        EXPECT_EQ(log.filter(line).size(), 1) << line;
    EXPECT_EQ(Ask(Get("/packages/demo.shf")).status, 200);
}

TEST_F(ShortTimeoutTest, ABodyAtTheLimitIsTaken) {
    // 8 MB exactly reaches the handler, which finds it is no XML.
    const TRawAnswer answer = Ask(Post(kRequestHandler, QByteArray(8 << 20, 'x')), 20000);
    EXPECT_EQ(answer.status, 500);
    EXPECT_TRUE(answer.body.contains("not well-formed"));
}

TEST_F(ShortTimeoutTest, AClientThatStopsReadingIsDropped) {
    // 32 MB, large enough to fill the socket buffers of both sides.
    QByteArray big(32 << 20, '\0');
    WriteFile(Data("packages/big.shf"), big);
    TRawClient client(Port(), Ca());
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(client.Send(Get("/packages/big.shf")));
    // Reads nothing: the server's buffers fill, and a second without progress ends it.
    QThread::msleep(3000);
    const TRawAnswer answer = client.Read(10000);
    // The server drops the stalled client before the whole body is sent, and it still serves
    // others.
    EXPECT_TRUE(answer.closed);
    EXPECT_LT(answer.body.size(), big.size());
    EXPECT_EQ(Ask(Get("/packages/demo.shf")).status, 200);
}

TEST_F(UnderLoadTest, NestedXmlIsRefusedBeforeItGrows) {
    // The peak resident size is taken before the nested requests, so the increase they cause can
    // be measured.
    const double before = ServerMB("VmHWM:");
    struct TCase {
        const char* name;
        QByteArray path;
        QByteArray body;
        int status;
        const char* answer;
    };
    // The server refuses nesting deeper than 100 and more than 1000000 elements. Each case must be
    // answered within 5 s, even the million-level one.
    const std::vector<TCase> cases = {
        {"20,000 levels", kRequestHandler, NestedUpload(20000), 400, "more than 100 deep"},
        {"1,000,000 levels", kRequestHandler, NestedUpload(1000000), 400, "more than 100 deep"},
        {"101 levels", kRequestHandler, NestedUpload(98), 400, "more than 100 deep"},
        {"100 levels", kRequestHandler, NestedUpload(97), 200, "1 annotation entries recorded"},
        {"a pickup 20,000 levels deep", kPickup,
         "<SheafletRequest><Code>DEMO-4711</Code>" + Repeat("<a>", 20000) + Repeat("</a>", 20000) +
             "</SheafletRequest>",
         400, "more than 100 deep"},
        {"2,000,000 elements side by side", kRequestHandler,
         ServerRequest("<DocSetRequest type=\"ListAttachments\">" + Repeat("<a/>", 2000000) + "</DocSetRequest>"), 400,
         "more than 1000000 elements"},
    };
    for (const TCase& c : cases) {
        QElapsedTimer clock;
        clock.start();
        const TRawAnswer answer = Ask(Post(c.path, c.body), 30000);
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_TRUE(answer.body.contains(c.answer)) << c.name << ": " << answer.body.left(300).toStdString();
        EXPECT_LT(clock.elapsed(), 5000) << c.name;
    }
    // Only the 100-level upload passed the checks, so only one upload file exists.
    EXPECT_EQ(Uploads().size(), 1); // the 100 levels only
    const double peak = ServerMB("VmHWM:");
    std::printf("[ measured ] server peak memory %.0f MB before the nested requests, %.0f MB after\n", before, peak);
    // The 120 MB bound is only checked where memory figures mean something.
    if (kMemoryFiguresTell)
        EXPECT_LT(peak - before, 120.0);
}

TEST_F(UnderLoadTest, TwoHundredClientsForTwentySecondsAreAllAnswered) {
    const QByteArray demo = Sample("demo.shf");
    // Each entry gives a request, the expected status, an expected body length (0 for HEAD) and,
    // for some, a text the body must contain.
    const std::vector<TLoadRequest> requests = {
        {Get("/packages/demo.shf"), 200, demo.size(), {}},
        {Get("/packages/demo.shf", "HEAD"), 200, 0, {}},
        {Post(kRequestHandler, ServerRequest({})), 200, -1, "status=\"Success\""},
        {Post(kPickup, "<SheafletRequest><Code>DEMO-4711</Code><PassPhrase/></SheafletRequest>"), 200, demo.size(), {}},
        {Get("/packages/none.shf"), 404, -1, {}},
        {Post(kRequestHandler, ServerRequest({}, "wrong")), 200, -1, "Invalid user name or password."},
    };
    // 200 concurrent clients for 20000 ms, drawing on the six requests.
    const TLoadResult load = RunLoad(Port(), Ca(), 200, 20000, requests);
    std::printf("[ measured ] 200 clients for 20 s: %d answers (%.0f a second), %d failures, server peak %.0f MB\n",
                load.answers, load.answersPerSecond, load.failures, ServerMB("VmHWM:"));
    EXPECT_EQ(load.failures, 0) << load.samples.join('\n').toStdString();
    // More than one answer per client on average.
    EXPECT_GT(load.answers, 200);
    EXPECT_EQ(Ask(Get("/packages/demo.shf")).status, 200);
}

TEST_F(UnderLoadTest, MemoryIsGivenBackAfterLoad) {
    ASSERT_EQ(Ask(Get("/packages/demo.shf")).status, 200);
    // One request is made first so the baseline includes the server's start-up allocations.
    const double before = ServerMB("VmRSS:");
    // Attachments of 6 MB (8 MB as Base64), eight at a time.
    QByteArray content(6 << 20, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(unsigned(i) * 7919u >> 3);
    const QByteArray upload = Post(kRequestHandler,
                                   ServerRequest("<DocSetRequest type=\"UploadAttachment\">"
                                                 "<WebsheetNumber>4711</WebsheetNumber><Attachment>"
                                                 "<Name>big.zip</Name><Content>" +
                                                 content.toBase64() + "</Content></Attachment></DocSetRequest>"));
    // Eight clients upload for 4000 ms, and each answer must confirm that the attachment was
    // stored.
    const TLoadResult load = RunLoad(Port(), Ca(), 8, 4000, {{upload, 200, -1, "stored for worksheet 4711"}});
    EXPECT_EQ(load.failures, 0) << load.samples.join('\n').toStdString();
    const double peak = ServerMB("VmHWM:");
    QElapsedTimer clock;
    clock.start();
    double after = ServerMB("VmRSS:");
    // The resident size is polled every 100 ms, for up to 5 s, until it falls within 40 MB of the
    // baseline.
    while (after > before + 40 && clock.elapsed() < 5000) {
        QThread::msleep(100);
        after = ServerMB("VmRSS:");
    }
    std::printf("[ measured ] %d uploads of 8 MB: server %.0f MB before, peak %.0f MB, %.0f MB %lld ms after\n",
                load.answers, before, peak, after, clock.elapsed());
    EXPECT_GE(load.answers, 8);
    if (kMemoryFiguresTell)
        EXPECT_LT(after, before + 40);
}

// The log: one line per request, made of fields a client cannot break out of.
TEST_F(UnderLoadTest, LoggedTextCannotForgeLines) {
    const std::vector<std::pair<QByteArray, QString>> paths = {
        {"/x%0a2026-01-01T00:00:00.000Z%20POST%20/webservices/qydirect/"
         "xml%200%20bytes%20-%3E%20200%20admin@bank:%20log-in",
         "/x\\x0a2026-01-01T00:00:00.000Z POST /webservices/qydirect/xml 0 bytes -> 200 admin@bank: log-in"},
        {"/x%0d%0aforged", "/x\\x0d\\x0aforged"},
        {"/x%E2%80%A8forged", "/x\\u2028forged"},
        {"/x%5Cx0aforged", "/x\\\\x0aforged"},
    };
    for (const auto& [path, logged] : paths) {
        // Each request must add exactly one line, whatever its path contains.
        const int before = int(RequestLog().size());
        EXPECT_EQ(Ask(Get(path)).status, 404);
        const QStringList log = RequestLog();
        ASSERT_EQ(int(log.size()), before + 1) << path.toStdString();
        EXPECT_TRUE(log.last().contains(" GET " + logged + " 0 bytes -> 404 -: not found")) << log.last().toStdString();
    }
    // An account name that tries the same.
    const QByteArray forger = "x\n2026-01-01T00:00:00.000Z GET /y 0 bytes -> 200 admin@bank";
    // The account name carries a raw newline. It is logged escaped, followed by the refusal.
    Ask(Post(kRequestHandler, ServerRequest({}).replace("demo@quillory.example", forger)));
    EXPECT_TRUE(RequestLog().last().contains(
        "-> 200 x\\x0a2026-01-01T00:00:00.000Z GET /y 0 bytes -> 200 admin@bank: refused"));
    // No line may start with the timestamp carried inside the forged text.
    for (const QString& line : RequestLog())
        EXPECT_FALSE(line.startsWith("2026-01-01")) << line.toStdString();
}

TEST_F(UnderLoadTest, TheLogNamesTheRequestNotItsContents) {
    const QByteArray secret = "CONTENT-THAT-STAYS-OUT";
    // The secret is 22 bytes, and 22 × 40000 is 880000 bytes.
    const QByteArray type = Repeat(secret, 40000); // a type of 880 KB
    EXPECT_EQ(Ask(Post(kRequestHandler, ServerRequest("<DocSetRequest type=\"" + type + "\"><WebsheetNumber>4711" +
                                                      secret + "</WebsheetNumber></DocSetRequest>")))
                  .status,
              200);
    const QString line = RequestLog().last();
    EXPECT_TRUE(line.contains(" POST /webservices/qydirect/xml ")) << line.toStdString();
    EXPECT_TRUE(line.contains(" -> 200 demo@quillory.example: unknown type ")) << line.toStdString();
    // The log line stays under 1000 characters, so the type is not logged in full.
    EXPECT_LT(line.size(), 1000);
    // Two copies of the secret next to each other occur only inside the type.
    EXPECT_FALSE(line.contains(secret + secret)); // nothing of the type
    // The account password appears nowhere in the log file.
    EXPECT_FALSE(ReadFile(Data("requests.log")).contains("demo-pass"));
}

namespace {

class SmallLogTest : public LimitsTest {
protected:
    // With the size in KB, each log file is held to 1024 bytes.
    QStringList ServerArguments() const override { return {"--log-size", "1"}; }
};

} // namespace

TEST_F(SmallLogTest, TheLogIsSetAsideAtItsLimit) {
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(Ask(Get("/packages/demo.shf")).status, 200);
    // Lines of 75 bytes, 13 to a file of 1 KB: 13 + 13 + 13 set aside, the 40th in the new file.
    EXPECT_EQ(RequestLog().size(), 1);
    int lines = 0;
    // Each of the four files must be non-empty and within 1 KB, and no fifth file may exist.
    for (const QString name : {"requests.log", "requests.log.1", "requests.log.2", "requests.log.3"}) {
        const QByteArray log = ReadFile(Data(name));
        EXPECT_GT(log.size(), 0) << name.toStdString();
        EXPECT_LE(log.size(), 1024) << name.toStdString();
        for (const QByteArray& line : log.split('\n'))
            if (!line.isEmpty()) {
                EXPECT_TRUE(line.endsWith(" GET /packages/demo.shf 0 bytes -> 200 -: demo.shf")) << line.toStdString();
                ++lines;
            }
    }
    EXPECT_FALSE(QFile::exists(Data("requests.log.4")));
    EXPECT_EQ(lines, 40);
}

// Secrets at rest: the accounts' passwords as salted hashes, the files for their owner only.
TEST_F(UnderLoadTest, AccountPasswordsAreKeptAsSaltedHashes) {
    const QByteArray config = ReadFile(Data("docserver.json"));
    // The configuration holds only a record, which the Passwords helpers recognise and match.
    EXPECT_FALSE(config.contains(kPassword)) << config.toStdString();
    const QJsonObject account = QJsonDocument::fromJson(config).object()["accounts"].toArray()[0].toObject();
    EXPECT_FALSE(account.contains("password"));
    const QString record = account["passwordHash"].toString();
    EXPECT_TRUE(Passwords::IsRecord(record)) << record.toStdString();
    EXPECT_TRUE(Passwords::Matches(record, kPassword));

    const auto logIn = [&](const QByteArray& password) {
        return Ask(Post(kRequestHandler, ServerRequest({}, password))).body.contains("status=\"Success\"");
    };
    EXPECT_TRUE(logIn(kPassword));
    // The password is compared exactly, so a change of case fails.
    EXPECT_FALSE(logIn("Demo-pass"));
    // Sending the stored record itself as the password does not log in.
    EXPECT_FALSE(logIn(record.toUtf8())); // the record is no password
    // A restart keeps the record as it is.
    RestartServer();
    // After a restart the record is unchanged, not hashed again.
    EXPECT_EQ(QJsonDocument::fromJson(ReadFile(Data("docserver.json")))
                  .object()["accounts"]
                  .toArray()[0]
                  .toObject()["passwordHash"],
              record);
    EXPECT_TRUE(logIn(kPassword));
    // A plain password added while the server runs is replaced when it is first read.
    QJsonObject changed = QJsonDocument::fromJson(ReadFile(Data("docserver.json"))).object();
    // The account list is replaced by one account with a plain password, as if edited by hand
    // while the server runs.
    changed["accounts"] = QJsonArray{QJsonObject{{"email", kEmail}, {"password", "new-pass"}}};
    WriteFile(Data("docserver.json"), QJsonDocument(changed).toJson());
    // The first login reads the edited file and accepts the new password. After it, the plain text
    // is gone from the file.
    EXPECT_TRUE(logIn("new-pass"));
    EXPECT_FALSE(ReadFile(Data("docserver.json")).contains("new-pass"));
}

TEST_F(UnderLoadTest, DataFilesAreTheOwnersOnly) {
    // Left readable by an earlier run or by hand.
    ASSERT_EQ(::chmod(Data("docserver.json").toLocal8Bit(), 0644), 0);
    ASSERT_EQ(::chmod(Data("packages").toLocal8Bit(), 0755), 0);
    ASSERT_EQ(::chmod(fData.path().toLocal8Bit(), 0755), 0);
    RestartServer();
    // What the server writes itself: uploads, the outbox, the log.
    Ask(Post(kRequestHandler, NestedUpload(1)));
    Ask(Post(kRequestHandler, ServerRequest("<DocSetRequest type=\"Configure\"><WebsheetNumber>4711</WebsheetNumber>"
                                            "</DocSetRequest>")));
    ASSERT_FALSE(Uploads().isEmpty());
    ASSERT_EQ(QDir(Data("outbox")).entryList(QDir::Files).size(), 1);
    const auto mode = [](const QString& path) {
        struct stat info {};
        // The mask keeps the permission bits plus setuid, setgid and sticky; -1 means stat failed.
        return ::stat(path.toLocal8Bit(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    EXPECT_EQ(mode(fData.path()), 0700);
    int files = 0;
    // Every entry below the data folder is checked, hidden ones included: folders must be 0700 and
    // files 0600.
    for (QDirIterator it(fData.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        const bool folder = it.fileInfo().isDir();
        EXPECT_EQ(mode(path), folder ? 0700 : 0600) << path.toStdString();
        files += folder ? 0 : 1;
    }
    EXPECT_GE(files, 7); // the configuration, the authority and its key, packages, page, log, upload, e-mail
}

TEST_F(UnderLoadTest, TheOutboxHidesTheAccountPassword) {
    const QByteArray email =
        "<DocSetRequest type=\"Configure\" packageType=\"Closing\"><WebsheetNumber>4711</WebsheetNumber>"
        "<EmailInfo><EmailPerson type=\"To\"><EmailAddress>a@x.example</EmailAddress></EmailPerson>"
        "</EmailInfo><WebPickup notify=\"No\"><Password>pickup-phrase</Password></WebPickup>"
        "</DocSetRequest>";
    struct TCase {
        const char* name;
        QByteArray password; // the account password as written in the request
        bool utf16;          // the request in UTF-16: its bytes cannot be kept
    };
    // The account password is written as plain text, inside CDATA, with a character reference, and
    // in a UTF-16 request.
    const std::vector<TCase> cases = {
        {"as text", "demo-pass", false},
        {"in a CDATA section", "<![CDATA[demo-pass]]>", false},
        {"with a character reference", "demo&#45;pass", false},
        {"in UTF-16", "demo-pass", true},
    };
    for (const TCase& c : cases) {
        // The outbox is emptied so that its single file belongs to this case.
        QDir(Data("outbox")).removeRecursively();
        QByteArray request = ServerRequest(email, c.password);
        if (c.utf16) {
            const QString text = QString::fromUtf8(request).replace("UTF-8", "UTF-16");
            // The declaration is changed to UTF-16, and the bytes are the FF FE byte order mark
            // followed by the QString's UTF-16 code units.
            request = QByteArray("\xff\xfe") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        }
        ASSERT_TRUE(Ask(Post(kRequestHandler, request)).body.contains("status=\"Success\"")) << c.name;
        const QStringList outbox = QDir(Data("outbox")).entryList(QDir::Files);
        ASSERT_EQ(outbox.size(), 1) << c.name;
        const QByteArray kept = ReadFile(Data("outbox/" + outbox[0]));
        EXPECT_FALSE(kept.contains("demo-pass")) << c.name;
        EXPECT_FALSE(kept.contains("demo&#45;pass")) << c.name;
        EXPECT_TRUE(kept.contains("<Password>********</Password>")) << c.name << ": " << kept.toStdString();
        // Only the account password is masked; the pickup pass phrase for the recipients is kept.
        EXPECT_TRUE(kept.contains("<Password>pickup-phrase</Password>")) << c.name; // the recipients' pass phrase stays
        // Only for UTF-8 requests must the kept file equal the request byte for byte, except for
        // the masked password element.
        if (!c.utf16)
            EXPECT_EQ(kept, QByteArray(request).replace("<Password>" + c.password + "</Password>",
                                                        "<Password>********</Password>"))
                << c.name;
    }
}

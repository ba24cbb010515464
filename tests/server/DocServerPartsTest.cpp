// The docserver's request limits, password records and log, on their own.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Passwords.h"
#include "RequestLimits.h"
#include "RequestLog.h"

namespace {

using TState = THttpRequestScanner::TState;

// One scanner case: the bytes to feed, the state expected after all of them, the HTTP status
// expected only when the state is Refused, and how many requests were read to their end before
// that.
struct TScanCase {
    const char* name;
    std::string bytes;
    TState state;
    int status;    // when refused
    int completed; // requests read to their end
};

// Joins `times` copies of `text`; a count of zero or less gives an empty string.
std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Limits small enough for short test strings to reach: 1024 bytes of head and 1000 of body. Every
// other field keeps the TRequestLimits default.
TRequestLimits SmallLimits() {
    TRequestLimits limits;
    limits.maxHead = 1024;
    limits.maxBody = 1000;
    return limits;
}

// Every case is fed to a fresh scanner built from SmallLimits, so the sizes in the table are
// measured against 1024 and 1000.
std::vector<TScanCase> ScanCases() {
    // A complete GET with an empty body. Feeding it leaves the scanner Idle, with one request
    // counted per copy.
    const std::string get = "GET /packages/demo.shf HTTP/1.1\r\nHost: a\r\n\r\n";
    // Worked sizes. The oversized headers are a 16-byte request line plus 11 lines of 5 + 95 + 2 =
    // 102 bytes, 1138 in all, past 1024. The long request line is 1105 bytes with no line end. A
    // body of exactly 1000 is accepted and 1001 is refused, so the limit is inclusive. The
    // 40-digit length is refused before the blank line arrives. In "abcGET" the three body bytes
    // end the request and "GET" opens the next head.
    return {
        {"a GET", get, TState::Idle, 0, 1},
        {"two GETs back to back", get + get, TState::Idle, 0, 2},
        {"blank lines before a request", "\r\n\r\n" + get, TState::Idle, 0, 1},
        {"line ends without CR", "GET / HTTP/1.1\nHost: a\n\n", TState::Idle, 0, 1},
        {"a head not finished", "GET / HTTP/1.1\r\nHost: a\r\n", TState::Head, 0, 0},
        {"a body of 5 of 10 bytes", "POST /x HTTP/1.1\r\nContent-Length: 10\r\n\r\n12345", TState::Body, 0, 0},
        {"a body to its end and the next head", "POST /x HTTP/1.1\r\ncontent-length:  3 \r\n\r\nabcGET", TState::Head,
         0, 1},
        {"a body at the limit", "POST /x HTTP/1.1\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'x'),
         TState::Idle, 0, 1},
        {"a body one byte over the limit", "POST /x HTTP/1.1\r\nContent-Length: 1001\r\n\r\n", TState::Refused, 413, 0},
        {"a Content-Length of 10^12", "POST /x HTTP/1.1\r\nContent-Length: 1000000000000\r\n\r\n", TState::Refused, 413,
         0},
        {"a Content-Length of 40 digits", "POST /x HTTP/1.1\r\nContent-Length: " + std::string(40, '9') + "\r\n",
         TState::Refused, 413, 0},
        {"a negative Content-Length", "POST /x HTTP/1.1\r\nContent-Length: -1\r\n\r\n", TState::Refused, 400, 0},
        {"a Content-Length with a sign", "POST /x HTTP/1.1\r\nContent-Length: +5\r\n\r\n", TState::Refused, 400, 0},
        {"two different Content-Lengths", "POST /x HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n",
         TState::Refused, 400, 0},
        {"the same Content-Length twice", "POST /x HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nab",
         TState::Idle, 0, 1},
        {"a chunked body", "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", TState::Refused, 411, 0},
        {"headers beyond the limit", "GET / HTTP/1.1\r\n" + Repeat("X-A: " + std::string(95, 'a') + "\r\n", 11),
         TState::Refused, 431, 0},
        {"a request line beyond the limit", "GET /" + std::string(1100, 'a'), TState::Refused, 414, 0},
        {"not a request line", "HELLO\r\n", TState::Refused, 400, 0},
        {"a request line without a version", "GET /x\r\n", TState::Refused, 400, 0},
        {"a control character in the target", "GET /a\x01 HTTP/1.1\r\n", TState::Refused, 400, 0},
        {"a header without a name", "GET / HTTP/1.1\r\n: x\r\n", TState::Refused, 400, 0},
        {"a header without a colon", "GET / HTTP/1.1\r\nnot a header\r\n", TState::Refused, 400, 0},
        {"a folded header", "GET / HTTP/1.1\r\nX-A: 1\r\n  2\r\n", TState::Refused, 400, 0},
    };
}

// Feeds each case in one call. Feed returns the resulting state, and Status and Reason are checked
// only for refusals.
TEST(RequestScanner, ReadsAndRefusesHeadsAndBodies) {
    for (const TScanCase& c : ScanCases()) {
        THttpRequestScanner scanner(SmallLimits());
        EXPECT_EQ(scanner.Feed(c.bytes), c.state) << c.name;
        EXPECT_EQ(scanner.Completed(), c.completed) << c.name;
        // A refusal must carry a non-empty reason as well as its status.
        if (c.state == TState::Refused) {
            EXPECT_EQ(scanner.Status(), c.status) << c.name;
            EXPECT_FALSE(scanner.Reason().empty()) << c.name;
        }
    }
}

// However the bytes are cut into reads, the outcome is the same.
TEST(RequestScanner, TheOutcomeDoesNotDependOnHowBytesArrive) {
    for (const TScanCase& c : ScanCases()) {
        for (const std::size_t piece : {std::size_t(1), std::size_t(2), std::size_t(7)}) {
            THttpRequestScanner scanner(SmallLimits());
            // Feeding stops at the first refusal, so bytes after it never reach the scanner. The
            // final state must still equal the one-call outcome.
            for (std::size_t at = 0; at < c.bytes.size() && scanner.State() != TState::Refused; at += piece)
                scanner.Feed(std::string_view(c.bytes).substr(at, piece));
            EXPECT_EQ(scanner.State(), c.state) << c.name << " in pieces of " << piece;
            EXPECT_EQ(scanner.Completed(), c.completed) << c.name << " in pieces of " << piece;
            // A scanner that has not refused reports status 0.
            EXPECT_EQ(scanner.Status(), c.state == TState::Refused ? c.status : 0) << c.name;
        }
    }
}

TEST(RequestScanner, KeepsMethodTargetAndLengthForTheLog) {
    THttpRequestScanner scanner(SmallLimits());
    // The request is refused for its length, yet the method, target and the full length of 10^12
    // are still kept for logging.
    scanner.Feed("POST /webservices/qydirect/xml HTTP/1.1\r\nContent-Length: 1000000000000\r\n\r\n");
    EXPECT_EQ(scanner.Method(), "POST");
    EXPECT_EQ(scanner.Target(), "/webservices/qydirect/xml");
    EXPECT_EQ(scanner.BodyLength(), 1000000000000ull);

    THttpRequestScanner longTarget(SmallLimits());
    // "GET /" (5) + 900 + " HTTP/1.1\r\n" (11) is 916 bytes, under the head limit, so only the
    // kept target is cut: 901 characters become 256.
    longTarget.Feed("GET /" + std::string(900, 'a') + " HTTP/1.1\r\n");
    EXPECT_EQ(longTarget.Target().size(), 256u);
}

// The expected greatest nesting depth and the number of elements opened.
struct TXmlCase {
    const char* name;
    std::string xml;
    int depth;
    std::size_t elements;
};

TEST(MeasureXml, CountsWhatAParserBuilds) {
    // Tags inside comments, CDATA, processing instructions, attribute values and a DOCTYPE's
    // internal subset are not counted. An unclosed trailing tag still counts. Extra closing tags
    // at the start give 2 and 2, the same as the elements opened after them.
    const std::vector<TXmlCase> cases = {
        {"nothing", "", 0, 0},
        {"one element", "<a/>", 1, 1},
        {"three deep", "<?xml version=\"1.0\"?><a><b><c>text</c></b><b/></a>", 3, 4},
        {"siblings", "<a><b></b><b></b><b></b></a>", 2, 4},
        {"a comment holding tags", "<a><!-- <b><c><d> --></a>", 1, 1},
        {"a CDATA section holding tags", "<a><![CDATA[<b><c></c>]]></a>", 1, 1},
        {"a processing instruction holding a tag", "<a><?pi <b> ?></a>", 1, 1},
        {"a '>' and '/>' inside attribute values", "<a x='>' y=\"/>\"><b z=\"a>b\"/></a>", 2, 2},
        {"a declaration with an internal subset",
         "<!DOCTYPE a [<!ELEMENT a ANY><!-- > --><!ENTITY e \"<b>\"><?pi > ?>]><a><b/></a>", 2, 2},
        {"a DOCTYPE with a public identifier",
         "<!DOCTYPE QXRDocumentServerRequest PUBLIC \"QXRDocumentServerRequest\" \"http://x/y.dtd\">\n<Q><C/></Q>", 2,
         2},
        {"an unclosed tag at the end", "<a><b", 2, 2},
        {"more closed than opened", "</a></a><b><c/></b>", 2, 2},
    };
    for (const TXmlCase& c : cases) {
        // Limits of 1000 are not reached by any of these cases.
        const TXmlShape shape = MeasureXml(c.xml, 1000, 1000);
        EXPECT_EQ(shape.depth, c.depth) << c.name;
        EXPECT_EQ(shape.elements, c.elements) << c.name;
    }
}

// The parser reads the bytes the measure counted: a body that a guessing parser would take for
// UTF-16 (a zero byte first, or a UTF-16 byte-order mark) builds no element the measure missed.
TEST(MeasureXml, TheRequestParserReadsTheMeasuredBytes) {
    // Found by fuzzing.
    const std::string zeroFirst(
        "\0<![CD\xcbTA[\xcd]]></><![CDATA[t]]><!\xff\xff\xff\xff\xff\xff\xff<\0/\0>/<>\0<![CDATA[<]>\0\0\0\0<\0</\0",
        69);
    const std::string utf16("\xff\xfe<\0a\0>\0<\0b\0/\0>\0<\0/\0a\0>\0", 24);
    for (const std::string& body : {zeroFirst, utf16}) {
        // The measure sees the raw bytes, and the parser below may reject them.
        const TXmlShape shape = MeasureXml(body, 1000, 1000);
        pugi::xml_document doc;
        // A body the parser refuses builds nothing, so there is nothing to compare.
        if (!ParseRequestXml(doc, body))
            continue;
        std::size_t elements = 0;
        for (const pugi::xpath_node& n : doc.select_nodes("//*"))
            elements += n.node() ? 1 : 0;
        EXPECT_LE(elements, shape.elements) << body.size();
    }
}

TEST(MeasureXml, StopsOnceALimitIsPassed) {
    // A million levels against a depth limit of 100: the measure stops at level 101 after 101
    // elements instead of walking the whole string.
    const std::string deep = Repeat("<a>", 1'000'000) + Repeat("</a>", 1'000'000);
    const TXmlShape shape = MeasureXml(deep, 100, 1'000'000);
    EXPECT_EQ(shape.depth, 101); // stopped at the first level beyond
    EXPECT_EQ(shape.elements, 101u);

    // 51 elements, one r and 50 a. With a limit of 20 counting stops at 21. With a limit of 51
    // nothing is passed and all 51 are counted.
    const std::string wide = "<r>" + Repeat("<a/>", 50) + "</r>";
    EXPECT_EQ(MeasureXml(wide, 100, 20).elements, 21u);
    EXPECT_EQ(MeasureXml(wide, 100, 51).elements, 51u);
}

// Turns hex text into bytes for comparison with the derived keys.
QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

// PBKDF2-HMAC-SHA256 vectors of RFC 7914, section 11.
TEST(Passwords, Pbkdf2MatchesThePublishedVectors) {
    // The fourth argument is the output length in bytes: 64 bytes, written as 128 hex digits.
    EXPECT_EQ(Passwords::Pbkdf2Sha256("passwd", "salt", 1, 64),
              Hex("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                  "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
    EXPECT_EQ(Passwords::Pbkdf2Sha256("Password", "NaCl", 80000, 64),
              Hex("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                  "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"));
}

TEST(Passwords, RecordsAreSaltedAndMatchOnlyTheirPassword) {
    const QString first = Passwords::Hash("demo-pass");
    const QString second = Passwords::Hash("demo-pass");
    // A record is '$'-separated: scheme, iteration count, salt, digest.
    EXPECT_TRUE(first.startsWith(QStringLiteral("pbkdf2-sha256$%1$").arg(Passwords::kIterations)));
    EXPECT_NE(first, second); // each record its own salt
    EXPECT_FALSE(first.contains("demo-pass"));
    EXPECT_TRUE(Passwords::IsRecord(first));
    EXPECT_TRUE(Passwords::Matches(first, "demo-pass"));
    EXPECT_TRUE(Passwords::Matches(second, "demo-pass"));
    // Near misses: empty, a changed case, one character short, a trailing space, and the password
    // twice.
    for (const QString wrong : {"", "Demo-pass", "demo-pas", "demo-pass ", "demo-passdemo-pass"})
        EXPECT_FALSE(Passwords::Matches(first, wrong)) << wrong.toStdString();
    // Non-ASCII passwords must round-trip through Hash and Matches.
    EXPECT_TRUE(Passwords::Matches(Passwords::Hash(QString::fromUtf8("pässwörd ✓")), QString::fromUtf8("pässwörd ✓")));
}

TEST(Passwords, ARecordThatCannotBeReadMatchesNothing) {
    const QString good = Passwords::Hash("pw");
    // parts[1] is the iteration count, parts[2] the salt and parts[3] the digest; each bad record
    // below breaks one of them.
    const QStringList parts = good.split('$');
    const QStringList bad = {
        "",
        "pw",                                                            // a plain password
        "pbkdf2-sha1$" + parts[1] + "$" + parts[2] + "$" + parts[3],     // another scheme
        "pbkdf2-sha256$x$" + parts[2] + "$" + parts[3],                  // iterations not a number
        "pbkdf2-sha256$0$" + parts[2] + "$" + parts[3],                  // no iterations
        "pbkdf2-sha256$99999999$" + parts[2] + "$" + parts[3],           // too many to pay for
        "pbkdf2-sha256$" + parts[1] + "$$" + parts[3],                   // no salt
        "pbkdf2-sha256$" + parts[1] + "$" + parts[2] + "$AAAA",          // a short digest
        "pbkdf2-sha256$" + parts[1] + "$" + parts[2] + "$!!notbase64!!", // not Base64
        good + "$more",
    };
    for (const QString& record : bad) {
        // A record IsRecord rejects must also fail Matches, even with the right password.
        EXPECT_FALSE(Passwords::IsRecord(record)) << record.toStdString();
        EXPECT_FALSE(Passwords::Matches(record, "pw")) << record.toStdString();
    }
}

TEST(Passwords, TheCheckerRemembersOnlyWhatMatched) {
    Passwords::TChecker checker;
    const QString record = Passwords::Hash("secret");
    const QString other = Passwords::Hash("other");
    // The second round repeats the same calls, so anything the checker kept from the first round
    // must give the same answers.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(checker.Matches(record, "secret"));
        EXPECT_FALSE(checker.Matches(record, "Secret"));
        EXPECT_FALSE(checker.Matches(other, "secret")); // a match belongs to its record
        EXPECT_TRUE(checker.Matches(other, "other"));
    }
}

TEST(RequestLog, FieldsCannotStartALine) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"/packages/demo.shf", "/packages/demo.shf"},
        {"/x\n2026-01-01T00:00:00.000Z POST /y", "/x\\x0a2026-01-01T00:00:00.000Z POST /y"},
        {"a\r\nb", "a\\x0d\\x0ab"},
        {QString("nul") + QChar(0) + "tab\tdel\x7f", "nul\\x00tab\\x09del\\x7f"},
        {QString::fromUtf8("next\xc2\x85line"), "next\\x85line"},               // U+0085
        {QString::fromUtf8("line\xe2\x80\xa8sep"), "line\\u2028sep"},           // U+2028
        {QString::fromUtf8("para\xe2\x80\xa9sep"), "para\\u2029sep"},           // U+2029
        {QString::fromUtf8("bidi\xe2\x80\xaeoverride"), "bidi\\u202eoverride"}, // U+202E
        {"back\\x0aslash", "back\\\\x0aslash"}, // a literal backslash cannot fake an escape
        {QString::fromUtf8("caf\xc3\xa9 \xe2\x9c\x93"), QString::fromUtf8("caf\xc3\xa9 \xe2\x9c\x93")},
        {QString(QChar(0xD800)), QString(QChar(0xFFFD))}, // a lone surrogate is no character
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(TRequestLog::Field(text), field) << text.toStdString();
    // By default 256 characters are kept and "..." marks the cut.
    EXPECT_EQ(TRequestLog::Field(QString(300, 'a')), QString(256, 'a') + "...");
    // The limit counts source characters, not escaped output: four newlines give four 4-character
    // escapes before "...".
    EXPECT_EQ(TRequestLog::Field(QString(10, '\n'), 4), "\\x0a\\x0a\\x0a\\x0a...");
}

TEST(RequestLog, IsSetAsideAtItsLimitAndKeepsThreeOldFiles) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("requests.log");
    // Each log file is set aside once the next line would take it past 100 bytes.
    TRequestLog log(path, 100);
    // 30-byte lines (29 and the line end): three fit in 100 bytes, the fourth starts a new file.
    for (int i = 0; i < 20; ++i)
        log.Append(QStringLiteral("line %1 ").arg(i, 2, 10, QChar('0')) + QString(21, 'x'));
    // Reads one log file into non-empty lines; a missing file gives an empty list.
    const auto lines = [&](const QString& name) {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                              : QStringList();
    };
    // 20 lines in files of three: 18..19 now, 15..17, 12..14 and 9..11 kept, older ones gone.
    EXPECT_EQ(lines("requests.log").size(), 2);
    EXPECT_TRUE(lines("requests.log").first().startsWith("line 18"));
    EXPECT_TRUE(lines("requests.log.1").first().startsWith("line 15"));
    EXPECT_TRUE(lines("requests.log.2").first().startsWith("line 12"));
    EXPECT_TRUE(lines("requests.log.3").first().startsWith("line 09"));
    EXPECT_FALSE(QFile::exists(folder.filePath("requests.log.4")));
    // Three 30-byte lines make 90 bytes, so no file passes the limit.
    for (const QString name : {"requests.log", "requests.log.1", "requests.log.2", "requests.log.3"})
        EXPECT_LE(QFile(folder.filePath(name)).size(), 100) << name.toStdString();
}

} // namespace

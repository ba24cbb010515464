/*
 * Table-driven checks of the readers that turn raw server bytes into result structures:
 * ReadServerAnswer for document-server replies, ReadPickupAnswer for package pickup replies, and
 * ReadProductCatalog with NormalisedVersion for the software catalog. The address helpers that
 * derive every endpoint URL from a base or from stored settings are checked too. Each table row
 * pairs one input with the fields the reader must produce, and a failing expectation prints that
 * input. The address test writes settings through SetServer and the URL setters, then puts back
 * server 0 and the default request handler so later tests start from the defaults.
 */
#include "ServerTestSupport.h"

#include "platform/Settings.h"
#include "server/Answers.h"
#include "server/ServerAddresses.h"

// The verdict needs the exact status "Success" on the expected root. Well-formedness is judged
// apart from success, so a foreign root is well-formed but not a success. The remote user comes
// from the first Debug-category message that starts with "Remote User:" and keeps the space after
// the colon. Messages keep document order, with entities such as &amp; decoded.
TEST(ServerAnswer, VerdictUserAndMessages) {
    // 80 characters, so the reader's 50-character cut is visible: the user is 50 'n's while the
    // message keeps all 80.
    const QByteArray longName(80, 'n');
    const struct {
        QByteArray answer;
        bool wellFormed;
        bool success;
        QString user;
        QStringList messages;
    } cases[] = {
        {"<QXRDocumentServerResponse status=\"Success\"><Message category=\"Info\">ok</Message>"
         "<Message category=\"Debug\">Remote User: Jane Doe</Message>"
         "<Message category=\"Debug\">Remote User: second</Message></QXRDocumentServerResponse>",
         true,
         true,
         " Jane Doe",
         {"ok", "Remote User: Jane Doe", "Remote User: second"}},
        // Only the exact word counts.
        {"<QXRDocumentServerResponse status=\"success\"><Message>Remote User: x</Message></QXRDocumentServerResponse>",
         true,
         false,
         QString(),
         {"Remote User: x"}},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><QXRDocumentServerResponse status=\"Failure\">"
         "<Message category=\"Error\">Bad password</Message><Message>Locked &amp; closed</Message>"
         "</QXRDocumentServerResponse>",
         true,
         false,
         QString(),
         {"Bad password", "Locked & closed"}},
        // The name is cut after 50 characters; a non-Debug message does not name the user.
        {"<QXRDocumentServerResponse status=\"Success\"><Message>Remote User: no</Message>"
         "<Message category=\"Debug\">Remote User:" +
             longName + "</Message></QXRDocumentServerResponse>",
         true,
         true,
         QString(50, u'n'),
         {"Remote User: no", "Remote User:" + QString(longName)}},
        {"<OtherRoot status=\"Success\"/>", true, false, QString(), {}},
        {"<QXRDocumentServerResponse status=\"Success\">", false, false, QString(), {}},
        {"", false, false, QString(), {}},
    };
    for (const auto& c : cases) {
        // Each row is read on its own; the reader keeps no state between calls.
        const TServerAnswer answer = ReadServerAnswer(c.answer);
        EXPECT_EQ(answer.wellFormed, c.wellFormed) << c.answer.toStdString();
        EXPECT_EQ(answer.success, c.success) << c.answer.toStdString();
        EXPECT_EQ(answer.remoteUser, c.user) << c.answer.toStdString();
        EXPECT_EQ(answer.messages, c.messages) << c.answer.toStdString();
    }
}

// The kind is chosen from the leading bytes. A package marker means Package, an HTML doctype means
// HtmlPage, and anything else means Response. The pass phrase label is the PassType text plus a
// colon, with "Password:" used when PassType is absent or starts with '*'. Each message is
// prefixed with a newline, but only from code 2 on.
TEST(PickupAnswer, KindCodeLabelAndMessages) {
    using K = TPickupAnswer::TKind;
    const struct {
        QByteArray answer;
        K kind;
        int code;
        QString label;
        QString messages;
    } cases[] = {
        {"SHFLET\xfd"
         "binary \x00 bytes",
         K::Package, 0, "Password:", ""},
        {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"><p>x</p>", K::HtmlPage, 0, "Password:", ""},
        {"<SheafletResponse code=\"1\"><PassType>Year of birth</PassType></SheafletResponse>", K::Response, 1,
         "Year of birth:", ""},
        {"<SheafletResponse code=\"203\"><PassType>*secret</PassType><Message text=\"No match.\"/>"
         "<Message text=\"Ask the sender.\"/></SheafletResponse>",
         K::Response, 203, "Password:", "\nNo match.\nAsk the sender."},
        // Messages count from code 2 on.
        {"<SheafletResponse code=\"1\"><Message text=\"hidden\"/></SheafletResponse>", K::Response, 1, "Password:", ""},
        {"<SheafletResponse code=\"abc\"/>", K::Response, 0, "Password:", ""},
        // The marker without a readable document: as if the code were missing.
        {"xx<SheafletResponse code=\"5\"", K::Response, 201, "Password:", ""},
        {"<Other><SheafletResponse code=\"5\"/></Other>", K::Response, 201, "Password:", ""},
    };
    for (const auto& c : cases) {
        const TPickupAnswer answer = ReadPickupAnswer(c.answer);
        EXPECT_EQ(answer.kind, c.kind) << c.answer.toStdString();
        // Code, label and messages are only compared for Response; for packages and pages only the
        // kind is checked.
        if (c.kind != K::Response)
            continue;
        EXPECT_EQ(answer.code, c.code) << c.answer.toStdString();
        EXPECT_EQ(answer.passPhraseLabel, c.label) << c.answer.toStdString();
        EXPECT_EQ(answer.messages, c.messages) << c.answer.toStdString();
    }
}

TEST(ProductCatalog, ApplicationsAndPatches) {
    const auto catalog = ReadProductCatalog(
        "<SoftwareProducts><Application Name=\"Folioview\" Version=\"4.4.0.10\" CRC=\"abc\" URL=\"https://d/f.zip\">"
        "<Patch ClientVersion=\"4.4.0.9\" DestinationVersion=\"4.4.0.10\" URL=\"https://d/p.zip\"/></Application>"
        "<Application Name=\"FolioviewDB\" Version=\"2.0\" URL=\"https://d/db.zip\"/>"
        "<Application Name=\"Folioview\" Version=\"9.9\" URL=\"https://d/second.zip\"/></SoftwareProducts>");
    ASSERT_TRUE(catalog);
    // Find matches the Name attribute exactly and returns the first application of that name, so
    // the later 9.9 entry is never reached.
    const TCatalogApplication* folioview = catalog->Find("Folioview");
    ASSERT_NE(folioview, nullptr);
    EXPECT_EQ(folioview->version, "4.4.0.10"); // the first of that name
    EXPECT_EQ(folioview->crc, "abc");
    ASSERT_EQ(folioview->patches.size(), 1u);
    EXPECT_EQ(folioview->patches[0].url, "https://d/p.zip");
    EXPECT_EQ(catalog->Find("FolioviewDB")->url, "https://d/db.zip");
    // The lookup is case-sensitive: a lower-case name finds nothing.
    EXPECT_EQ(catalog->Find("folioview"), nullptr);
    // A root other than SoftwareProducts gives an empty result, as text that is no XML does.
    EXPECT_FALSE(ReadProductCatalog("<Products/>"));
    EXPECT_FALSE(ReadProductCatalog("not xml"));
}

// Each dot-separated part is zero-padded to three digits and missing parts up to four are filled
// with zeros. Wider or extra parts are kept as they are, so "1234" stays four digits and a fifth
// part stays.
TEST(ProductCatalog, VersionsCompareAfterNormalising) {
    const struct {
        const char* version;
        const char* normalised;
    } cases[] = {{"4.4.0.9", "004.004.000.009"}, {"4.4.0.10", "004.004.000.010"},
                 {"4.4", "004.004.000.000"},     {"12.1.1234.5", "012.001.1234.005"},
                 {"", "000.000.000.000"},        {"1.2.3.4.5", "001.002.003.004.005"}};
    for (const auto& c : cases)
        EXPECT_EQ(NormalisedVersion(c.version), c.normalised) << c.version;
    // Padding turns 9 and 10 into "009" and "010", so a plain string comparison orders them as
    // numbers.
    EXPECT_LT(NormalisedVersion("4.4.0.9"), NormalisedVersion("4.4.0.10"));
    EXPECT_LT(NormalisedVersion("4.4.0.10"), NormalisedVersion("4.5"));
}

TEST(ServerAddressesTest, HostPartsBasesAndEnvironments) {
    // The host part drops the scheme, the user and password before '@', and the path, but keeps
    // the port.
    EXPECT_EQ(UrlHostPart("https://user:pw@qxr.example:8443/a/b"), "qxr.example:8443");
    EXPECT_EQ(UrlHostPart("qxr.example/a"), "qxr.example");
    // Only the host is swapped; the user, the path and the query are kept.
    EXPECT_EQ(WithUrlHostPart("https://user@qxr.example/a?x=1", "dev-qxr.example"),
              "https://user@dev-qxr.example/a?x=1");

    // WithBase appends a fixed path to the base for each endpoint.
    const TServerAddresses local = TServerAddresses::Defaults().WithBase("https://127.0.0.1:8443");
    EXPECT_EQ(local.requestHandler, "https://127.0.0.1:8443/webservices/qydirect/xml");
    EXPECT_EQ(local.netparcels, "https://127.0.0.1:8443/webservices/netparcels/Process");
    EXPECT_EQ(local.productCatalog, "https://127.0.0.1:8443/media/download/software/versions/qxrsoftwareversions.xml");
    EXPECT_EQ(TServerAddresses::Defaults().WithBase("http://h").dtd,
              "http://h/webservices/dtd/QXRDocumentServerRequest.dtd");

    // Stored older defaults give way to the current ones; environments swap the host.
    const TServerAddresses defaults = TServerAddresses::Defaults();
    // An older servlet-style address on the default host is stored. FromSettings must then report
    // the current default instead.
    SetURLForRequestHandler(WithUrlHostPart("https://x/servlet/RequestHandler", UrlHostPart(defaults.requestHandler)));
    // An older catalog path, over http, on the default catalog host.
    SetURLForCurrentFolioview("http://" + UrlHostPart(defaults.productCatalog) +
                              "/download/software/versions/qxrsoftwareversions.xml");
    // Server 0 uses the stored, defaults-corrected addresses.
    SetServer(0);
    TServerAddresses a = TServerAddresses::FromSettings();
    EXPECT_EQ(a.requestHandler, defaults.requestHandler);
    // An empty argument reads the stored value through the same correction.
    EXPECT_EQ(GetURLForRequestHandler(QString()), defaults.requestHandler);
    EXPECT_EQ(a.productCatalog, defaults.productCatalog);
    // A setup-program URL in the catalog setting is not taken as a catalog either.
    SetURLForCurrentFolioview("https://updates.example/setup.EXE");
    EXPECT_EQ(TServerAddresses::FromSettings().productCatalog, defaults.productCatalog);

    // Server 1 prefixes "stage-" to the request handler's host for every endpoint, including
    // netparcels and the DTD.
    SetServer(1);
    a = TServerAddresses::FromSettings();
    EXPECT_EQ(UrlHostPart(a.requestHandler), "stage-" + UrlHostPart(defaults.requestHandler));
    EXPECT_EQ(UrlHostPart(a.netparcels), "stage-" + UrlHostPart(defaults.requestHandler));
    EXPECT_EQ(UrlHostPart(a.dtd), "stage-" + UrlHostPart(defaults.requestHandler));
    // Server 3 takes the stored request handler as given and derives the other endpoints from its
    // scheme, host and port.
    SetServer(3);
    SetURLForRequestHandler("https://my.server:9443/webservices/qydirect/xml");
    a = TServerAddresses::FromSettings();
    EXPECT_EQ(a.requestHandler, "https://my.server:9443/webservices/qydirect/xml");
    EXPECT_EQ(a.netparcels, "https://my.server:9443/webservices/netparcels/Process");
    SetServer(9); // a number no kind has: the maker's production server
    EXPECT_EQ(TServerAddresses::FromSettings().requestHandler, defaults.requestHandler);
    // Settings are shared across tests, so the production choice and the default address are
    // written back.
    SetServer(0);
    SetURLForRequestHandler(defaults.requestHandler);
}

/*
 * Pins the exact bytes the document-server request builders produce. Each fixture test fills a
 * TDocSet through Add, calls one builder and compares either the whole document or only the
 * payload against expected lines. SetUp fixes the clock, so that the date and time filled in as
 * annotation defaults are predictable, and TearDown clears it with a null QDateTime. The
 * free-standing tests need no fixture. They cover the name helpers, the escaping rules for plain
 * values and CDATA, the separate retrieve request and replayed payloads.
 */
#include "ServerTestSupport.h"

#include "platform/Clock.h"
#include "server/DocSetRequests.h"
#include "server/RequestBuilder.h"

namespace {

// Passed to every builder. The whole-document test shows it lands in the DOCTYPE line.
const QString kDtd = QStringLiteral("https://qxr.example/webservices/dtd/QXRDocumentServerRequest.dtd");

// The payload of a request: what follows the empty line after the customer block, up to the
// root's end tag.
QByteArray Payload(const QByteArray& request) {
    // The XML declaration and head lines each end in a single line break, so the first blank line
    // is the one after the customer block. lastIndexOf keeps an end tag inside the payload text
    // from cutting it short. When either marker is missing the result is empty, so comparisons
    // fail visibly. In the first test the payload is empty, because the blank line is followed
    // directly by the end tag.
    const qsizetype start = request.indexOf("\r\n\r\n");
    const qsizetype end = request.lastIndexOf("</QXRDocumentServerRequest>");
    return start < 0 || end < 0 ? QByteArray() : request.mid(start + 4, end - start - 4);
}

// Lines as the builder ends them.
QByteArray Lines(std::initializer_list<const char*> lines) {
    // The last line also gets CRLF, matching the builder's CRLF just before the root end tag.
    QByteArray out;
    for (const char* line : lines)
        out += QByteArray(line) + "\r\n";
    return out;
}

class RequestBuilderTest : public testing::Test {
protected:
    void SetUp() override {
        SetFixedNow(QDateTime(QDate(2024, 3, 9), QTime(14, 5, 7)));
        // The part between the first and second underscore, 12345, is what every expected
        // WebsheetNumber element shows.
        set.fworksheetNumber = "LND_12345_A";
        set.flenderNumber = "4711";
        set.fuseremail = "closer@lender.example";
        set.fuserPassword = "s3cret";
        // The package type code that the expected packageType attributes render as Closing.
        set.fPackageType = "C";
    }
    void TearDown() override { SetFixedNow(QDateTime()); }
    // The reference is taken before ownership moves into the set. It points at the heap object the
    // set now holds, so tests can change flags after adding.
    TDocSetForm& Add(const QString& name, int borrower, TDataFormat format, int pages = 1) {
        auto form = MakeServerForm(name, borrower, format, pages);
        TDocSetForm& ref = *form;
        AddForm(set, std::move(form));
        return ref;
    }
    TDocSet set;
};

} // namespace

TEST_F(RequestBuilderTest, TheWholeDocumentByteForByte) {
    // The DOCTYPE line alone ends in LF rather than CRLF, and this byte-for-byte comparison pins
    // that too.
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                "<!DOCTYPE QXRDocumentServerRequest PUBLIC \"QXRDocumentServerRequest\" "
                                "\"https://qxr.example/webservices/dtd/QXRDocumentServerRequest.dtd\">\n"
                                "<QXRDocumentServerRequest requestOriginator=\"QXR\">\r\n"
                                "  <DataSource>\r\n"
                                "    <DSName>Folioview</DSName>\r\n"
                                "  </DataSource>\r\n"
                                "  <CustomerInformation>\r\n"
                                "    <CustomerID>4711</CustomerID>\r\n"
                                "    <UserName>closer@lender.example</UserName>\r\n"
                                "    <Password>s3cret</Password>\r\n"
                                "  </CustomerInformation>\r\n"
                                "\r\n"
                                "</QXRDocumentServerRequest>";
    EXPECT_EQ(GetValidateUserXMLRequest(set, kDtd), expected);
    // A set where nothing has annotations and nothing is dirty sends the customer block alone.
    Add("1003.010", 1, fmtDEFAULT);
    Add("scan.pdf", 1, fmtAttachment);
    EXPECT_EQ(GetAnnotationAttachmentXMLRequest(set, kDtd), expected);
    // Without CustomerInfo there is no customer block at all.
    TQXRDocumentServerRequest bare(kDtd);
    // A request that never received customer information goes straight from the DataSource block
    // to the blank line.
    EXPECT_TRUE(bare.GetBytes().contains("</DataSource>\r\n\r\n</QXRDocumentServerRequest>"));
}

TEST_F(RequestBuilderTest, AnnotationsWithDefaultsStoredAndNotesInCData) {
    // Two pages, so the second note is written with PageNumber 2.
    TDocSetForm& application = Add("1003.010", 1, fmtDEFAULT, 2);
    AddNote(*application.Page(0), "Sign here", 100, 200, "ann", "02/29/2024", "09:15:00");
    // No user, date or time is given. The builder fills in the set's user address and the fixed
    // clock, and its Note text holds both "]]>" and markup characters.
    TDocSetAnnotation& bare = AddNote(*application.Page(1), "a ]]> b & <c>", 5, 6);
    TDocSetForm& xml = Add("notes.xml", 2, fmtDEFAULT);
    AddNote(*xml.Page(0), "x", 7, 8, "bob", "1/2/2024", "10:00:00");
    Add("untouched.020", 1, fmtDEFAULT); // no notes, not dirty: nothing to delete

    // Names: "1003.010" loses its last four characters and gives 1003, while "notes.xml" keeps its
    // XML suffix and becomes upper case. Dates given as month/day/year are sent as year/month/day
    // with zero padding. Each "]]>" is split across two CDATA sections, so no section is ended
    // early.
    EXPECT_EQ(Payload(GetAnnotationXMLRequest(set, kDtd)),
              Lines({"  <DocSetRequest type=\"UploadAnnotation\">",
                     "    <WebsheetNumber>12345</WebsheetNumber>",
                     "    <Annotation>",
                     "      <Name>1003</Name>",
                     "      <Note><![CDATA[Sign here]]></Note>",
                     "      <PageNumber>1</PageNumber>",
                     "      <XPosition>100</XPosition>",
                     "      <YPosition>200</YPosition>",
                     "      <BorrowerNumber>1</BorrowerNumber>",
                     "      <UserName>ann</UserName>",
                     "      <Date>2024/02/29</Date>",
                     "      <Time>09:15:00</Time>",
                     "    </Annotation>",
                     "    <Annotation>",
                     "      <Name>1003</Name>",
                     "      <Note><![CDATA[a ]]]]><![CDATA[> b & <c>]]></Note>",
                     "      <PageNumber>2</PageNumber>",
                     "      <XPosition>5</XPosition>",
                     "      <YPosition>6</YPosition>",
                     "      <BorrowerNumber>1</BorrowerNumber>",
                     "      <UserName>closer@lender.example</UserName>",
                     "      <Date>2024/03/09</Date>",
                     "      <Time>14:05:07</Time>",
                     "    </Annotation>",
                     "    <Annotation>",
                     "      <Name>NOTES.XML</Name>",
                     "      <Note><![CDATA[x]]></Note>",
                     "      <PageNumber>1</PageNumber>",
                     "      <XPosition>7</XPosition>",
                     "      <YPosition>8</YPosition>",
                     "      <BorrowerNumber>2</BorrowerNumber>",
                     "      <UserName>bob</UserName>",
                     "      <Date>2024/01/02</Date>",
                     "      <Time>10:00:00</Time>",
                     "    </Annotation>",
                     "  </DocSetRequest>"}));
    // The defaults went into the annotation itself.
    EXPECT_EQ(bare.fUserId, "closer@lender.example");
    // The stored default keeps month/day/year even though the request sends year/month/day.
    EXPECT_EQ(bare.fModifiedDate, "03/09/2024");
    EXPECT_EQ(bare.fModifiedTime, "14:05:07");
}

TEST_F(RequestBuilderTest, DeletedAnnotationsOfDirtyFormsWithoutNotes) {
    // A dirty default-format form without notes gets a DeleteAnnotation entry carrying only its
    // name and borrower. "deed.300" loses four characters and gives DEED.
    Add("deed.300", 1, fmtDEFAULT).fIsDirty = true;
    Add("html.100", 2, fmtHTML).fIsDirty = true; // not a PCL form: not listed
    Add("plat.400", 1, fmtDEFAULT);              // not dirty
    EXPECT_EQ(Payload(GetAnnotationXMLRequest(set, kDtd)),
              Lines({"  <DocSetRequest type=\"DeleteAnnotation\">", "    <WebsheetNumber>12345</WebsheetNumber>",
                     "    <Annotation>", "      <Name>DEED</Name>", "      <BorrowerNumber>1</BorrowerNumber>",
                     "    </Annotation>", "  </DocSetRequest>"}));
}

TEST_F(RequestBuilderTest, DirtyAttachmentsUploadedZippedOrDeleted) {
    // The dirty PDF is uploaded. Its name gets ".zip" and its description comes from
    // MakeServerForm's "Description of " prefix.
    TDocSetForm& pdf = Add("appraisal.pdf", 1, fmtAttachment);
    pdf.fIsDirty = true;
    // A ZIP suffix in any case keeps the name unchanged, and being dirty and deleted yields a
    // DeleteAttachment entry after the uploads.
    TDocSetForm& zip = Add("Photos.ZIP", 1, fmtUnknown);
    zip.fIsDirty = true;
    zip.fDeleted = true;
    Add("clean.pdf", 1, fmtAttachment); // not dirty
    const QByteArray payload = Payload(GetAttachmentXMLRequest(set, kDtd));
    const QByteArray head = Lines({"  <DocSetRequest type=\"UploadAttachment\" packageType=\"Closing\">",
                                   "    <WebsheetNumber>12345</WebsheetNumber>", "    <Attachment>",
                                   "      <Name>appraisal.pdf.zip</Name>",
                                   "      <Description>Description of appraisal.pdf</Description>"}) +
                            "      <Content type=\"application/zip\" encoding=\"base64\">";
    ASSERT_TRUE(payload.startsWith(head)) << payload.toStdString();
    const qsizetype contentEnd = payload.indexOf("</Content>\r\n");
    ASSERT_GT(contentEnd, 0);
    // The content runs from the end of the open tag to "</Content>". It must be one base64 line,
    // which decodes in place to a zip archive.
    TQXRMemoryStream content(payload.mid(head.size(), contentEnd - head.size()));
    EXPECT_FALSE(content.Bytes().contains('\n')); // one line
    content.Base64DecodeData();
    QString entry, comment;
    QDateTime date;
    ASSERT_TRUE(content.Unzip(entry, comment, date));
    // The stamp name MakeServerForm gives is a path ending in the form name; only its last
    // component becomes the entry name.
    EXPECT_EQ(entry, "appraisal.pdf"); // the file-name part of the page's stamp name
    // The archive's single entry holds the page's PCL bytes unchanged.
    EXPECT_EQ(content.Bytes(), pdf.Page(0)->fpclData->Bytes());
    EXPECT_EQ(payload.mid(contentEnd),
              Lines({"</Content>", "    </Attachment>", "  </DocSetRequest>",
                     "  <DocSetRequest type=\"DeleteAttachment\" packageType=\"Closing\">",
                     "    <WebsheetNumber>12345</WebsheetNumber>", "    <Attachment>", "      <Name>Photos.ZIP</Name>",
                     "    </Attachment>", "  </DocSetRequest>"}));
}

TEST_F(RequestBuilderTest, EmailRequestByteForByte) {
    // Only selected forms are listed, and Annotatable="Y" appears only with fCanAnnotate set.
    TDocSetForm& application = Add("1003.010", 1, fmtDEFAULT);
    application.fSelected = true;
    application.fCanAnnotate = true;
    Add("offer.xml", 2, fmtHTML).fSelected = true;
    Add("offer_fo.ftl", 2, fmtFO); // travels with the HTML form, unselected
    Add("notice.FTL", 1, fmtSmartDoc).fSelected = true;
    Add("appraisal.pdf", 1, fmtAttachment).fSelected = true;
    Add("unsent.020", 1, fmtDEFAULT);
    TEmailMessage m;
    // The list is split on commas and semicolons, with blanks trimmed and empty pieces dropped,
    // giving two To entries.
    m.aEmailTo = "a@x.example, b@y.example;";
    m.aEmailCC = " c@z.example ";
    m.aSubject = "Posterly for WebSheet 12345, JANE";
    // Note1 is written as escaped plain text, while each body line gets its own CDATA section.
    m.aNote1 = "First note";
    m.aBody = {"Hello,", "the papers ]]> are ready."};
    m.aPassword = "pw";
    m.aHint = "Your street";
    m.aVerbosePackageType = set.VerbosePackageType();
    m.aDaysToLive = "7";
    // With the receipt flag set, WebPickup says notify="Yes" and carries the set's user address,
    // as the next test's cases also show.
    m.aEmailReceipt = true;
    m.aSendACopyToMe = true;
    // Selected forms appear in set order. "offer.xml" loses its XML suffix, and the unselected FO
    // form follows its HTML form by name. The attachment is named by its zip name, without
    // content.
    EXPECT_EQ(Payload(GetEmailXMLRequest(set, m, kDtd)),
              Lines({"  <DocSetRequest type=\"Configure\" packageType=\"Closing\" confirmationEmail=\"Yes\">",
                     "    <WebsheetNumber>12345</WebsheetNumber>",
                     "    <EmailInfo>",
                     "      <EmailPerson type=\"To\">",
                     "        <EmailAddress>a@x.example</EmailAddress>",
                     "      </EmailPerson>",
                     "      <EmailPerson type=\"To\">",
                     "        <EmailAddress>b@y.example</EmailAddress>",
                     "      </EmailPerson>",
                     "      <EmailPerson type=\"CC\">",
                     "        <EmailAddress>c@z.example</EmailAddress>",
                     "      </EmailPerson>",
                     "      <Subject>Posterly for WebSheet 12345, JANE</Subject>",
                     "      <Note>First note</Note>",
                     "      <Note><![CDATA[Hello,]]></Note>",
                     "      <Note><![CDATA[the papers ]]]]><![CDATA[> are ready.]]></Note>",
                     "    </EmailInfo>",
                     "    <WebPickup notify=\"Yes\">",
                     "      <EmailAddress>closer@lender.example</EmailAddress>",
                     "      <PassType>Your street</PassType>",
                     "      <Password>pw</Password>",
                     "      <DaysToLive>7</DaysToLive>",
                     "    </WebPickup>",
                     "    <Format BorrowerNumber=\"1\" Annotatable=\"Y\">1003.010</Format>",
                     "    <Format BorrowerNumber=\"2\">offer</Format>",
                     "    <Format BorrowerNumber=\"2\">offer_fo</Format>",
                     "    <Format BorrowerNumber=\"1\">notice</Format>",
                     "    <Attachment><Name>appraisal.pdf.zip</Name></Attachment>",
                     "  </DocSetRequest>"}));
}

TEST_F(RequestBuilderTest, WebPickupOptionalElements) {
    // Each case builds a fresh request, so the payload is the WebPickup block alone.
    const struct {
        const char* days;
        bool receipt;
        const char* hint;
        QByteArray expected;
    } cases[] = {
        {"3", false, "", Lines({"    <WebPickup notify=\"No\">", "      <Password>pw</Password>", "    </WebPickup>"})},
        {"7", false, "",
         Lines({"    <WebPickup notify=\"No\">", "      <Password>pw</Password>", "      <DaysToLive>7</DaysToLive>",
                "    </WebPickup>"})},
        {"3", true, "Pet",
         Lines({"    <WebPickup notify=\"Yes\">", "      <EmailAddress>me@x.example</EmailAddress>",
                "      <PassType>Pet</PassType>", "      <Password>pw</Password>", "    </WebPickup>"})},
    };
    for (const auto& c : cases) {
        TQXRDocumentServerRequest request(kDtd);
        request.AddWebPickup("me@x.example", c.hint, "pw", c.days, c.receipt);
        EXPECT_EQ(Payload(request.GetBytes()), c.expected) << c.days << c.receipt;
    }
}

TEST_F(RequestBuilderTest, ESignCarriesTheMessageTheChosenFormsAndTheChoices) {
    // After normalisation this gives 778, used once the worksheet number is cleared.
    set.fnetparcelscode = "PICK_778_X";
    Add("1003.010", 1, fmtDEFAULT).fSelected = true;
    Add("offer.xml", 2, fmtHTML).fSelected = true;
    Add("offer_fo.ftl", 2, fmtFO);
    Add("unsent.020", 1, fmtDEFAULT);
    Add("appraisal.pdf", 1, fmtAttachment).fSelected = true;
    TEmailMessage m;
    m.aEmailTo = "o'neil@example.com";
    m.aSubject = "Sign & return";
    m.aBody = {"Grüße,", "<b>bold</b> is text here"};
    m.aPassword = "pw";
    m.aDaysToLive = "7";
    m.aSendACopyToMe = true;
    m.aSecureLink = false;
    m.aEnableVidovErir = false;
    m.aVerbosePackageType = set.VerbosePackageType();
    const QByteArray request = GetEmaileSignXMLRequest(set, m, kDtd);
    // Values outside CDATA are escaped: the apostrophe becomes &apos; and the ampersand &amp;.
    // Body lines go into CDATA verbatim, markup and non-ASCII text included. With both choices
    // off, EPortal says vidovErir="N" and delivery eDisclosure.
    EXPECT_EQ(Payload(request),
              Lines({"  <WebsheetRequest includeHTML=\"Yes\" type=\"Process\">",
                     "    <WebsheetNumber>12345</WebsheetNumber>",
                     "    <Process packageType=\"Closing\" QXRToPrintAndDeliver=\"No\" emailService=\"No\" "
                     "sendConfirmationEmail=\"Yes\">",
                     "      <DocumentFormat includeInResponse=\"Y\" bundleType=\"Form\" type=\"PDF\"/>",
                     "      <Form BorrowerNumber=\"1\">1003.010</Form>",
                     "      <Form BorrowerNumber=\"2\">offer</Form>",
                     "      <Form BorrowerNumber=\"2\">offer_fo</Form>",
                     "      <Attachment><Name>appraisal.pdf.zip</Name></Attachment>",
                     "      <EPortal vidovErir=\"N\" delivery=\"eDisclosure\"/>",
                     "    </Process>",
                     "    <EmailInfo>",
                     "      <EmailPerson type=\"To\">",
                     "        <EmailAddress>o&apos;neil@example.com</EmailAddress>",
                     "      </EmailPerson>",
                     "      <Subject>Sign &amp; return</Subject>",
                     "      <Note><![CDATA[Grüße,]]></Note>",
                     "      <Note><![CDATA[<b>bold</b> is text here]]></Note>",
                     "    </EmailInfo>",
                     "    <WebPickup notify=\"No\">",
                     "      <Password>pw</Password>",
                     "      <DaysToLive>7</DaysToLive>",
                     "    </WebPickup>",
                     "  </WebsheetRequest>"}));
    // The choices the other way round; a set without a worksheet number goes by its pickup code.
    set.fworksheetNumber.clear();
    m.aSecureLink = true;
    m.aEnableVidovErir = true;
    const QByteArray other = GetEmaileSignXMLRequest(set, m, kDtd);
    // With the worksheet number empty, the pickup code's middle part stands in for it.
    EXPECT_TRUE(other.contains("<WebsheetNumber>778</WebsheetNumber>"));
    EXPECT_TRUE(other.contains("<EPortal vidovErir=\"Y\" delivery=\"SecureLink\"/>"));
    TQXRDocumentServerRequest list(kDtd);
    list.ListAttachments("12345", "Closing");
    EXPECT_EQ(Payload(list.GetBytes()),
              Lines({"  <DocSetRequest type=\"ListAttachments\" packageType=\"Predisclosure\">",
                     "    <WebsheetNumber>12345</WebsheetNumber>", "  </DocSetRequest>"}));
}

// Traces: "ABC_12345_X" minus four characters is ABC_123, and "L_777" minus four is L. "Form.Xmlx"
// is not an XML name, so it keeps its suffix for e-mail. "scan.ZiP" matches ZIP in any case.
// Backslash paths keep only the last component as the attachment name.
TEST(RequestNames, NormalisationAndFormNames) {
    const struct {
        const char* in;
        const char* worksheet;
        const char* annotation;
        const char* email;
        const char* attachment;
    } cases[] = {
        // worksheet: between the first "_" and the next; annotation: XML kept, else 4 characters cut, upper
        // case; e-mail: XML and FTL cut; attachment: ".zip" unless ZIP, file-name part.
        {"ABC_12345_X", "12345", "ABC_123", "ABC_12345_X", "ABC_12345_X.zip"},
        {"12345", "12345", "1", "12345", "12345.zip"},
        {"L_777", "777", "L", "L_777", "L_777.zip"},
        {"form.xml", "form.xml", "FORM.XML", "form", "form.xml.zip"},
        {"Form.Xmlx", "Form.Xmlx", "FORM.XMLX", "Form.Xmlx", "Form.Xmlx.zip"},
        {"letter.ftl", "letter.ftl", "LETTER", "letter", "letter.ftl.zip"},
        {"scan.ZiP", "scan.ZiP", "SCAN", "scan.ZiP", "scan.ZiP"},
        {"c:\\docs\\deed.pdf", "c:\\docs\\deed.pdf", "C:\\DOCS\\DEED", "c:\\docs\\deed.pdf", "deed.pdf.zip"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NormalisedWorksheetNumber(c.in), c.worksheet) << c.in;
        EXPECT_EQ(AnnotationFormName(c.in), c.annotation) << c.in;
        EXPECT_EQ(EmailFormName(c.in), c.email) << c.in;
        EXPECT_EQ(AttachmentName(c.in), c.attachment) << c.in;
    }
}

TEST(RequestValues, EscapedOutsideCDataOnlyWhenNeeded) {
    // Only the five XML special characters are replaced, and everything else passes through
    // unchanged.
    EXPECT_EQ(XmlValue("plain value 123 @.;"), "plain value 123 @.;");
    EXPECT_EQ(XmlValue("R&D <draft> \"q\" 'a'"), "R&amp;D &lt;draft&gt; &quot;q&quot; &apos;a&apos;");
    // Each "]]>" closes one section after "]]" and opens the next with ">", so the two occurrences
    // here give three sections.
    EXPECT_EQ(CDataSection("x]]>y]]>"), "<![CDATA[x]]]]><![CDATA[>y]]]]><![CDATA[>]]>");
    TQXRDocumentServerRequest request(kDtd);
    // Customer ID, user name and password are all escaped like any other value outside CDATA.
    request.CustomerInfo(QString(), "L&1", "a<b@x.example", "p\"w&");
    request.AddEmailInfo("1", "t@x.example", QString(), "Closing", QString(), "Fees & <costs>", QString(), QString(),
                         {}, false);
    const QByteArray bytes = request.GetBytes();
    EXPECT_TRUE(bytes.contains("<CustomerID>L&amp;1</CustomerID>"));
    EXPECT_TRUE(bytes.contains("<UserName>a&lt;b@x.example</UserName>"));
    EXPECT_TRUE(bytes.contains("<Password>p&quot;w&amp;</Password>"));
    EXPECT_TRUE(bytes.contains("<Subject>Fees &amp; &lt;costs&gt;</Subject>"));
}

TEST(RequestValues, NetparcelsRequestAndReplayedPayload) {
    // A separate document with its own root, no DOCTYPE, CRLF line ends and the pass phrase
    // escaped.
    EXPECT_EQ(NetparcelsRequest("AB-12", "maple & oak"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SheafletRequest>\r\n  <type>Retrieve</type>\r\n"
              "  <Format>SHF</Format>\r\n  <Code>AB-12</Code>\r\n  <PassPhrase>maple &amp; oak</PassPhrase>\r\n"
              "</SheafletRequest>");
    TQXRDocumentServerRequest request(kDtd);
    // Replayed payload lines come out with CRLF whether they ended in LF or CRLF, UTF-8 bytes are
    // kept, and a trailing newline does not add an empty line.
    request.AppendPayloadRequest(
        TQXRMemoryStream("<DocSetRequest type=\"X\">\n  <Note>\xc3\xa9</Note>\r\n</DocSetRequest>\n"));
    EXPECT_EQ(Payload(request.GetBytes()),
              Lines({"<DocSetRequest type=\"X\">", "  <Note>\xc3\xa9</Note>", "</DocSetRequest>"}));
}

/*
 * Tests the package format's save and load: a head marker, then the form-list XML, then a
 * separator marker, then the PCL part holding each page at the byteOffset its XML records, and
 * finally a closing reset. Most tests fill a sample set, save it to a temporary folder, read it
 * back through Load, and compare fields, bytes or messages. The fixture pins the clock and
 * restores the shared package environment after each test, so hooks set by one test do not reach
 * the next. The scripted prompt must stay empty, because the reader reports damage through
 * ReadError and ReadProblems instead of asking.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include "TestSets.h"
#include "docset/PackageEnvironment.h"
#include "docset/Quirebook.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/Prompt.h"

namespace {

// Uses EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
// returns a value; a file that will not open yields empty bytes, and the comparisons that follow
// fail on their own.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Both steps are needed and in this order: the stream read fills the raw form list, and
// ProcessFormList turns it into forms and pages, which is where the tests below find the recorded
// problems.
std::unique_ptr<TQuirebook> Load(const QByteArray& bytes) {
    auto set = std::make_unique<TQuirebook>("S-1");
    TQXRMemoryStream stream(bytes);
    set->LoadFromStream(stream);
    set->ProcessFormList();
    return set;
}

// A Quirebook around hand-written XML and PCL part.
QByteArray Package(const QByteArray& xml, const QByteArray& pcl) {
    // Uses the same framing a saved file has, as FileLayoutAndOffsets checks, so hand-written
    // damage can be fed to the reader without a save.
    return Esc("^E^&f10000Y^&f0X") + xml + Esc("^&f1X^&f10000Y^&f8X") + pcl + Esc("^E");
}

class QuirebookTest : public ::testing::Test {
protected:
    // The fixed time keeps any time written on save the same from run to run, so two saves of the
    // same set can be compared byte for byte.
    void SetUp() override { SetFixedNow(QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9))); }
    void TearDown() override {
        SetFixedNow(QDateTime());
        // PackageEnvironment() is shared state; assigning a fresh environment drops the fallback
        // folder and the upload hook that some tests install.
        PackageEnvironment() = TPackageEnvironment();
    }
    QString Path(const char* name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    // Records any text shown to the user; the tests assert it stays empty to show that load and
    // save report through return values rather than by asking.
    TScriptedPrompt prompt;
};

} // namespace

// Plain PCL without the head marker and XML has no form list, so the load throws instead of
// returning an empty set.
TEST_F(QuirebookTest, MissingXmlRaises) {
    TQuirebook set;
    TQXRMemoryStream stream(Esc("^E^*p0Y plain PCL\x0c^E"));
    try {
        set.LoadFromStream(stream);
        FAIL() << "no exception";
    } catch (const EFolioError& e) {
        EXPECT_EQ(e.Message(), "Missing XML FormList data");
    }
}

TEST_F(QuirebookTest, FileLayoutAndOffsets) {
    TQuirebook set;
    FillSampleSet(set);
    set.SaveToFile(Path("a.qrb"), stALL, true, false);
    ASSERT_TRUE(prompt.Texts().isEmpty()) << prompt.Texts().join('|').toStdString();
    const QByteArray file = ReadAll(Path("a.qrb"));
    ASSERT_TRUE(file.startsWith(Esc("^E^&f10000Y^&f0X<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<DocSet "
                                    "annotatable=\"Y\" includeTemplates=\"Y\" version=\"2.0\" packageType=\"C\">\n"
                                    "  <WorksheetNumber>12345</WorksheetNumber>\n  <PlanCode>PC1</PlanCode>\n"
                                    "  <CreatedBy>ToolA;Folioview 4.4.0.9</CreatedBy>\n")));
    ASSERT_TRUE(file.endsWith(Esc("^E")));
    const qsizetype xmlEnd = file.indexOf(Esc("^&f1X^&f10000Y^&f8X"));
    ASSERT_GT(xmlEnd, 0);
    // Worked numbers: the separator is 19 bytes and the closing reset 2, so the PCL part starts at
    // xmlEnd + 19 and is the file size less xmlEnd, 19 and 2 bytes long.
    const QByteArray pcl = file.mid(xmlEnd + 19, file.size() - xmlEnd - 19 - 2);
    // The PCL part: per form its page-size command, then each page from its byteOffset.
    EXPECT_TRUE(pcl.startsWith(Esc("^&l2A^&l0O^&l0L^&l6D^&l3E^*p0Y^*v0t0n0O^&f10003Y^&f0X^&f1X^*p300x400YNOTE.100-A "
                                   "page 1\x0c^&f10003Y^&f8X^&f10005Y^&f0X^&f1X^*p100x100Y")));
    pugi::xml_document doc;
    // The head marker takes the first 16 bytes, so the XML runs from there up to the separator.
    const QByteArray xml = file.mid(16, xmlEnd - 16);
    ASSERT_TRUE(doc.load_buffer(xml.constData(), size_t(xml.size())));
    qint64 expectedNext = 0;
    int pageNumberInFile = 1;
    for (pugi::xml_node form : doc.child("DocSet").children("Form")) {
        const std::string name = form.child_value("Name");
        // Page size is written per form, chosen here by name: the deed is Legal and every other
        // sample form is Letter.
        EXPECT_STREQ(form.attribute("pageSize").value(), name == "DEED.300" ? "Legal" : "Letter");
        // Each form's 5-byte page-size command sits before its first page and lies in no page's
        // range, so the running offset must skip it.
        expectedNext += 5; // the form's page-size command
        for (pugi::xml_node page : form.children("Page")) {
            const qint64 offset = page.attribute("byteOffset").as_llong();
            const qint64 length = page.attribute("expectedByteLength").as_llong();
            EXPECT_EQ(offset, expectedNext) << name;
            EXPECT_TRUE(pcl.mid(offset).startsWith(Esc("^&l0O^&l0L^&l6D^&l3E^*p0Y^*v0t0n0O^&f10003Y")));
            EXPECT_TRUE(pcl.mid(offset, length).endsWith(Esc("^&f10005Y^&f8X")));
            // Pages follow each other without gaps: the next page must start where this one ends.
            expectedNext = offset + length;
            ++pageNumberInFile;
        }
    }
    // The counter starts at 1, so 6 means five pages in all across the sample forms.
    EXPECT_EQ(pageNumberInFile, 6);
    // The save stores on each form the file-wide number of its first page; the fourth form's
    // number 5 fits it holding the last of the five pages.
    EXPECT_EQ(set.Form(3)->fpgNumberInQRB, 5);
    // The last page ends exactly at the end of the PCL part, so nothing trails it.
    EXPECT_EQ(expectedNext, pcl.size());
    // A save to the requested path clears the dirty flag and makes that path the set's file name.
    EXPECT_FALSE(set.fIsDirty);
    EXPECT_EQ(set.fFileName, Path("a.qrb"));
}

TEST_F(QuirebookTest, RoundTripKeepsWhatTheFileCarries) {
    TQuirebook set;
    FillSampleSet(set);
    // These values are set beyond the sample so that the round trip shows whether each one is
    // written and read back.
    set.Form(0)->fProcessed = true;
    set.Form(0)->Page(0)->fforceToFront = true;
    set.Form(0)->Page(0)->fbarcode = "B-17";
    set.Form(1)->fReference = "ref";
    set.Form(1)->fScanned = true;
    // A fatal error in the error list is written with the set, and after load it sets
    // fHasFatalErrors.
    auto error = std::make_unique<TDocSetError>();
    error->DocSetError(ERROR_TYPE_FATAL, "Bad", "d", "s");
    set.ErrorList().Add("Bad", std::move(error));
    set.SaveToFile(Path("a.qrb"), stALL, true, false);

    auto back = Load(ReadAll(Path("a.qrb")));
    EXPECT_TRUE(prompt.Texts().isEmpty()) << prompt.Texts().join('|').toStdString();
    EXPECT_EQ(back->fworksheetNumber, "12345");
    EXPECT_EQ(back->fPlanCode, "PC1");
    EXPECT_EQ(back->fPackageType, "C");
    EXPECT_EQ(back->fcreatedBy, "ToolA;Folioview 4.4.0.9");
    EXPECT_EQ(back->flenderName, "First Lender");
    EXPECT_EQ(back->ffromName, "Sender");
    EXPECT_EQ(back->fName, "Demo");
    EXPECT_TRUE(back->fIncludeTemplates);
    EXPECT_TRUE(back->fCanAnnotateSome);
    // Authentication is not read back from the file, so the loaded set starts unauthenticated.
    EXPECT_FALSE(back->fAuthenticated);
    EXPECT_TRUE(back->fHasFatalErrors);
    ASSERT_EQ(back->ErrorList().Count(), 1);
    EXPECT_EQ(back->ErrorList().Objects(0)->fMessage, "Bad");
    // The loaded set keeps the raw form-list XML it parsed.
    EXPECT_TRUE(back->fXMLFormlist.size() > 10);

    ASSERT_EQ(back->fForms.Count(), set.fForms.Count());
    for (int f = 0; f < set.fForms.Count(); ++f) {
        const TDocSetForm& a = *set.Form(f);
        const TDocSetForm& b = *back->Form(f);
        SCOPED_TRACE(a.fName.toStdString());
        EXPECT_EQ(back->fForms.Strings(f), a.fName);
        EXPECT_EQ(b.fName, a.fName);
        EXPECT_EQ(b.fDescription, a.fDescription);
        EXPECT_EQ(b.fBorrowerNumber, a.fBorrowerNumber);
        EXPECT_EQ(b.fBorrowerName, a.fBorrowerName);
        // The sample's short page-size names come back as the names written to the file: LTR as
        // Letter, anything else as Legal.
        EXPECT_EQ(b.fPageSize, a.fPageSize == "LTR" ? "Letter" : "Legal");
        EXPECT_EQ(b.fDuplexable, a.fDuplexable);
        EXPECT_EQ(b.fProcessed, a.fProcessed);
        EXPECT_EQ(b.fCanAnnotate, a.fCanAnnotate);
        EXPECT_EQ(b.fDocType, a.fDocType);
        EXPECT_EQ(b.fDocumentType, a.fDocumentType);
        // Not carried through the file.
        EXPECT_EQ(b.fReference, "");
        EXPECT_FALSE(b.fScanned);
        ASSERT_EQ(b.NumberofPages(), a.NumberofPages());
        for (int p = 0; p < a.NumberofPages(); ++p) {
            const TDocSetPage& pa = *a.Page(p);
            const TDocSetPage& pb = *b.Page(p);
            EXPECT_EQ(pb.fpageNumber, pa.fpageNumber);
            EXPECT_EQ(pb.fforceToFront, pa.fforceToFront);
            EXPECT_EQ(pb.fbarcode, pa.fbarcode);
            EXPECT_EQ(pb.fstamp->fname, pa.fstamp->fname);
            // Page data and template bytes must come back unchanged.
            EXPECT_EQ(pb.fpclData->Bytes(), pa.fpclData->Bytes());
            EXPECT_EQ(pb.fpclTemplate->Bytes(), pa.fpclTemplate->Bytes());
            ASSERT_EQ(pb.fAnnotationList.size(), pa.fAnnotationList.size());
            for (size_t i = 0; i < pa.fAnnotationList.size(); ++i) {
                const TDocSetAnnotation& x = *pa.fAnnotationList[i];
                const TDocSetAnnotation& y = *pb.fAnnotationList[i];
                EXPECT_EQ(y.fXPosition, x.fXPosition);
                EXPECT_EQ(y.fYPosition, x.fYPosition);
                EXPECT_EQ(y.fContent, x.fContent);
                EXPECT_EQ(y.fUserId, x.fUserId);
                EXPECT_EQ(y.fModifiedDate, x.fModifiedDate);
                EXPECT_EQ(y.fModifiedTime, x.fModifiedTime);
            }
        }
    }
    // Saving what was read gives the same file again, but for the values the file does not carry.
    back->SaveToFile(Path("b.qrb"), stALL, true, false);
    // Clearing the two values the file drops makes the original's save the reference that a save
    // of the loaded set must match byte for byte.
    set.Form(1)->fReference.clear();
    set.Form(1)->fScanned = false;
    set.SaveToFile(Path("c.qrb"), stALL, true, false);
    EXPECT_EQ(ReadAll(Path("b.qrb")), ReadAll(Path("c.qrb")));
}

TEST_F(QuirebookTest, NonAsciiAnnotationTextReadsAsBlank) {
    TQuirebook set;
    FillSampleSet(set);
    // The content is a non-ASCII character followed by two trailing blanks.
    set.Form(0)->Page(1)->fAnnotationList[0]->fContent = QString("Gr") + QChar(0xFC) + "n  ";
    set.SaveToFile(Path("a.qrb"), stALL, true, false);
    auto back = Load(ReadAll(Path("a.qrb")));
    // The non-ASCII character reads back as a blank and the trailing blanks are dropped, so "Gr",
    // one character, "n" and two spaces become "Gr n".
    EXPECT_EQ(back->Form(0)->Page(1)->fAnnotationList[0]->fContent, "Gr n");
}

TEST_F(QuirebookTest, AttachmentAndHtmlAndDeletedForms) {
    TQuirebook set;
    set.fworksheetNumber = "W1";
    auto attachment = MakeForm("scan.zip", 1, 1);
    attachment->fDataFormat = fmtAttachment;
    attachment->Page(0)->fstamp->fname = "scan.pdf";
    attachment->Page(0)->fstamp->fdateTime = QDateTime(QDate(2025, 12, 24), QTime(18, 30, 2));
    // The data holds a zero byte, so the explicit length 18 is needed to keep the bytes after it.
    attachment->Page(0)->fpclData->SetBytes(QByteArray("%PDF-1.4\n\xff\x00\x01 bytes", 18));
    set.fForms.Add("scan.zip", std::move(attachment));

    auto html = MakeForm("WEB.1", 1, 1);
    html->fDataFormat = fmtHTML;
    // The two lines with javascript links are expected to be dropped on the way through the file.
    html->Page(0)->fpclData->SetBytes("<html>\r\n<a href=\"javascript:window.close()\">x</a>\r\n<p>keep</p>\r\n"
                                      "<a href=\"javascript:window.print()\">p</a>\r\n</html>");
    set.fForms.Add("WEB.1", std::move(html));

    auto deleted = MakeForm("OLD.9", 1, 2);
    deleted->fDeleted = true;
    deleted->Page(1)->fpclTemplate->SetBytes("old template");
    set.fForms.Add("OLD.9", std::move(deleted));

    auto oda = MakeForm("ODA.5", 1, 1);
    oda->fDataFormat = fmtSmartDoc;
    oda->Page(0)->fpclData->SetBytes("<?xml version=\"1.0\"?><Oda><Field>1</Field></Oda>");
    set.fForms.Add("ODA.5", std::move(oda));
    auto deletedOda = MakeForm("ODA.6", 1, 1);
    deletedOda->fDataFormat = fmtSmartDoc;
    deletedOda->fDeleted = true;
    deletedOda->Page(0)->fpclData->SetBytes("<?xml version=\"1.0\"?><Oda><Field>gone</Field></Oda>");
    set.fForms.Add("ODA.6", std::move(deletedOda));

    set.SaveToFile(Path("a.qrb"), stALL, true, false);
    const QByteArray file = ReadAll(Path("a.qrb"));
    // The attachment's format is written as UNKNOWN.
    EXPECT_TRUE(file.contains("<Format>UNKNOWN</Format>"));
    EXPECT_FALSE(file.contains("%PDF-1.4")) << "attachment data is zipped";
    EXPECT_FALSE(file.contains("OLD.9 page 1")) << "deleted pages are compressed";

    auto back = Load(file);
    EXPECT_TRUE(prompt.Texts().isEmpty()) << prompt.Texts().join('|').toStdString();
    ASSERT_EQ(back->fForms.Count(), 5);
    const TDocSetForm& a = *back->Form(0);
    // The attachment comes back named without its .zip ending and with the unknown format, with
    // its bytes, stamp name and stamp time restored.
    EXPECT_EQ(a.fName, "scan");
    EXPECT_EQ(a.fDataFormat, fmtUnknown);
    EXPECT_EQ(a.Page(0)->fpclData->Bytes(), QByteArray("%PDF-1.4\n\xff\x00\x01 bytes", 18));
    EXPECT_EQ(a.Page(0)->fstamp->fname, "scan.pdf");
    EXPECT_EQ(a.Page(0)->fstamp->fdateTime, QDateTime(QDate(2025, 12, 24), QTime(18, 30, 2)));

    const TDocSetForm& h = *back->Form(1);
    EXPECT_EQ(h.fDataFormat, fmtHTML);
    // Only the javascript link lines are gone, and the result gains a trailing CRLF.
    EXPECT_EQ(h.Page(0)->fpclData->Bytes(), "<html>\r\n<p>keep</p>\r\n</html>\r\n");

    const TDocSetForm& d = *back->Form(2);
    EXPECT_TRUE(d.fDeleted);
    ASSERT_EQ(d.NumberofPages(), 2);
    // The deleted form's pages come back in full from their compressed form, template included.
    EXPECT_EQ(d.Page(0)->fpclData->Bytes(), Esc("^*p300x400YOLD.9 page 1\x0c"));
    EXPECT_EQ(d.Page(1)->fpclTemplate->Bytes(), "old template");

    // A DIVIR Oda page is written like a PCL page and comes back whole.
    const TDocSetForm& o = *back->Form(3);
    EXPECT_EQ(o.fDataFormat, fmtSmartDoc);
    EXPECT_EQ(o.Page(0)->fpclData->Bytes(), "<?xml version=\"1.0\"?><Oda><Field>1</Field></Oda>");
    // Deleted, it is written deflated, and comes back whole too.
    const TDocSetForm& od = *back->Form(4);
    EXPECT_TRUE(od.fDeleted);
    EXPECT_EQ(od.Page(0)->fpclData->Bytes(), "<?xml version=\"1.0\"?><Oda><Field>gone</Field></Oda>");

    // Without deleted forms the file holds neither the form nor its pages.
    set.SaveToFile(Path("b.qrb"), stALL, false, false);
    auto without = Load(ReadAll(Path("b.qrb")));
    EXPECT_EQ(without->fForms.Count(), 3);
}

TEST_F(QuirebookTest, SaveSelectedNumbersPagesFromOne) {
    TQuirebook set;
    FillSampleSet(set);
    // Adds a fifth form with three pages, the only one selected.
    set.fForms.Add("BIG", MakeForm("BIG", 1, 3));
    set.Form(4)->fSelected = true;
    set.SaveToFile(Path("a.qrb"), stSelected, true, false);
    // Saving a selection numbers pages from 1 in the new file, and that number is stored on the
    // set's own form.
    EXPECT_EQ(set.Form(4)->fpgNumberInQRB, 1);
    const QByteArray file = ReadAll(Path("a.qrb"));
    const QByteArray pcl = file.mid(file.indexOf(Esc("^&f1X^&f10000Y^&f8X")) + 19);
    // This marker occurs once per page, so a count of three means only BIG's pages were written.
    EXPECT_EQ(pcl.count(Esc("^&f10003Y^&f0X")), 3);
    EXPECT_TRUE(pcl.contains("BIG page 3"));
    EXPECT_FALSE(pcl.contains("NOTE.100"));
    auto back = Load(file);
    ASSERT_EQ(back->fForms.Count(), 1);
    EXPECT_EQ(back->Form(0)->NumberofPages(), 3);

    // A save of changed forms writes only those flagged changed; BIG stays out even though it is
    // still selected.
    set.Form(1)->fChanged = true;
    set.SaveToFile(Path("c.qrb"), stChanged, true, false);
    auto changed = Load(ReadAll(Path("c.qrb")));
    ASSERT_EQ(changed->fForms.Count(), 1);
    EXPECT_EQ(changed->Form(0)->fName, "DISC.200");
}

// The stamp is appended after a semicolon unless the text already ends with it, so text that only
// starts with the stamp gets it again. With empty or blank text no separator is added, so the
// three blanks keep their place before the stamp.
TEST_F(QuirebookTest, CreatedByStamp) {
    const struct {
        const char* before;
        const char* after;
    } cases[] = {{"ToolA", "ToolA;Folioview 4.4.0.9"},
                 {"ToolA;Folioview 4.4.0.9", "ToolA;Folioview 4.4.0.9"},
                 {"Folioview 4.4.0.9", "Folioview 4.4.0.9"},
                 {"", "Folioview 4.4.0.9"},
                 {"   ", "   Folioview 4.4.0.9"},
                 {"Folioview 4.4.0.9;ToolB", "Folioview 4.4.0.9;ToolB;Folioview 4.4.0.9"}};
    for (const auto& c : cases) {
        TQuirebook set;
        set.fcreatedBy = c.before;
        EXPECT_EQ(set.CreatedByStamp(), c.after) << c.before;
    }
}

// Version and worksheet number are trimmed. With no LenderNumber element, the lender number is the
// part of the worksheet number before the underscore: 777 from 777_123. A Barcode element turns on
// embedded barcodes, and without an includeTemplates attribute templates stay off.
TEST_F(QuirebookTest, HeaderDefaultsAndLenderNumber) {
    auto set = Load(Package("<DocSet version=' 2.0 '><WorksheetNumber> 777_123 </WorksheetNumber>"
                            "<Barcode><Formula>x</Formula></Barcode></DocSet>",
                            ""));
    EXPECT_EQ(set->fversion, "2.0");
    EXPECT_EQ(set->fworksheetNumber, "777_123");
    EXPECT_EQ(set->flenderNumber, "777");
    EXPECT_TRUE(set->fEmbeddedBarcodes);
    EXPECT_FALSE(set->fIncludeTemplates);
    auto named = Load(Package("<DocSet><WorksheetNumber>777_123</WorksheetNumber><LenderNumber>55</LenderNumber>"
                              "</DocSet>",
                              ""));
    // An explicit LenderNumber wins over the part taken from the worksheet number.
    EXPECT_EQ(named->flenderNumber, "55");
}

TEST_F(QuirebookTest, DamagedFilesGiveTheDocumentedMessagesToTheCaller) {
    const QByteArray page = Esc("^&l0O^&l0L^&l6D^&l3E^*p0Y^*v0t0n0O^&f10003Y^&f0X^&f1XPAGE^&f10003Y^&f8X");
    const struct {
        const char* what;
        QByteArray xml;
        QByteArray pcl;
        const char* message; // start of the one message expected
        int pages;           // pages of the first form, -1 when no form
    } cases[] = {
        {"broken xml", "<DocSet><Form></DocSet>", "", "Invalid Quirebook\nQuirebook XML parsing errors: ", -1},
        {"offset beyond",
         "<DocSet><Form><Name>F1</Name><Page byteOffset='999' expectedByteLength='5'/></Form></DocSet>", page,
         "problem in qrb: F1 ", 1},
        {"negative offset",
         "<DocSet><Form><Name>F1</Name><Page byteOffset='-3' expectedByteLength='5'/></Form></DocSet>", page,
         "problem in qrb: F1 ", 1},
        {"no pages", "<DocSet><Form><Name>F2</Name></Form></DocSet>", "",
         "Number of pages must be larger than 0 (0) in F2", 0},
        {"bad zip",
         "<DocSet><Form><Name>F3.zip</Name><Format>UNKNOWN</Format><Page byteOffset='0' expectedByteLength='50'/>"
         "</Form></DocSet>",
         Esc("^&f10002Y^&f0Xnot a zip archive^&f1X^&f10002Y^&f8X"), "Corrupted attachment : F3\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto set = Load(Package(c.xml, c.pcl));
        // The reader asks nothing: a form list it cannot read is its error, anything else a
        // problem of the set it could read.
        EXPECT_TRUE(prompt.Texts().isEmpty()) << prompt.Texts().join('|').toStdString();
        // When the form list itself cannot be parsed there is one read error and no forms;
        // otherwise the set is built and each damaged form adds one problem.
        const QStringList said = c.pages < 0 ? QStringList{set->ReadError()} : set->ReadProblems();
        ASSERT_EQ(said.size(), 1) << said.join('|').toStdString();
        EXPECT_TRUE(said[0].startsWith(c.message)) << said[0].toStdString();
        if (c.pages < 0) {
            EXPECT_EQ(set->fForms.Count(), 0);
        } else {
            ASSERT_EQ(set->fForms.Count(), 1);
            // A damaged form is still kept with its page count: a page whose offset is out of
            // range stays as a page, and a form without pages stays with none.
            EXPECT_EQ(set->Form(0)->NumberofPages(), c.pages);
        }
    }
    // The damaged attachment keeps its zipped bytes.
    auto set = Load(Package(cases[4].xml, cases[4].pcl));
    // An attachment that fails to unzip keeps its bytes as they were stored instead of being
    // emptied.
    EXPECT_EQ(set->Form(0)->Page(0)->fpclData->Bytes(), "not a zip archive");
}

TEST_F(QuirebookTest, LengthsAreClippedToThePclPart) {
    const QByteArray page = Esc("^&l0O^&l0L^&l6D^&l3E^*p0Y^*v0t0n0O^&f10003Y^&f0X^&f1XPAGE^&f10003Y^&f8X");
    // One length reaches far past the end and the other is negative.
    auto set = Load(Package("<DocSet><Form><Name>F</Name><Page byteOffset='0' expectedByteLength='99999999999'/>"
                            "<Page byteOffset='0' expectedByteLength='-4'/></Form></DocSet>",
                            page));
    EXPECT_TRUE(prompt.Texts().isEmpty()) << prompt.Texts().join('|').toStdString();
    ASSERT_EQ(set->Form(0)->NumberofPages(), 2);
    // The too-long length is cut back to the bytes that exist, and only the text between the
    // page's wrapping commands becomes page data: "PAGE", without the commands around it.
    EXPECT_EQ(set->Form(0)->Page(0)->fpclData->Bytes(), "PAGE");
    // A negative length gives an empty page rather than a failed load.
    EXPECT_EQ(set->Form(0)->Page(1)->fpclData->Size(), 0);
}

TEST_F(QuirebookTest, ExtractMacroSection) {
    const QByteArray a = EmptyMacroMark(10001);
    const QByteArray z = DeleteMacroMark(10001);
    TQXRMemoryStream s("1" + a + "one" + z + "2" + a + "two" + z + "3");
    // Every marked section is cut out of the stream and the text of the last one is returned:
    // "two", leaving "123".
    EXPECT_EQ(TQuirebook::ExtractMacroSection(10001, s), QByteArray("two"));
    EXPECT_EQ(s.Bytes(), "123");
    // A start without an end after it stops the cutting.
    TQXRMemoryStream t(z + "1" + a + "open");
    // The end mark before the start does not count, so nothing is cut and nullopt is returned.
    EXPECT_EQ(TQuirebook::ExtractMacroSection(10001, t), std::nullopt);
    EXPECT_EQ(t.Bytes(), z + "1" + a + "open");
}

TEST_F(QuirebookTest, FailedSaveGoesToTheFallbackFolder) {
    QTemporaryDir fallback;
    PackageEnvironment().perUserDataFolder = [&] { return fallback.path(); };
    TQuirebook set;
    FillSampleSet(set);
    set.fIsDirty = true;
    // The folder in the target path does not exist, so the write there fails.
    const QString target = Path("missing-folder/x.qrb");
    const TSaveResult result = set.SaveToFile(target, stALL, true, false);
    // The save falls back to the per-user data folder under the same file name.
    EXPECT_EQ(result.where, TSavedTo::Fallback);
    ASSERT_EQ(result.messages.size(), 1);
    // The single message names the failed path first and the fallback folder last.
    EXPECT_TRUE(result.messages[0].startsWith("Error saving to " + target + "\n"));
    EXPECT_TRUE(result.messages[0].endsWith("\n\nThe file will be saved in " + fallback.path()));
    EXPECT_EQ(set.fFileName, QDir(fallback.path()).filePath("x.qrb"));
    // The set stays dirty, since the file is not where it was asked to go.
    EXPECT_TRUE(set.fIsDirty);
    // The fallback copy is a whole package that starts with the head marker.
    EXPECT_TRUE(ReadAll(set.fFileName).startsWith(Esc("^E^&f10000Y")));
}

TEST_F(QuirebookTest, ServerUploadRunsForEverySaveButASuperUsers) {
    // The server side decides what an unauthenticated save's notes need (the upload queue).
    int uploads = 0;
    PackageEnvironment().uploadBeforeSave = [&](TQuirebook&) { ++uploads; };
    TQuirebook set;
    FillSampleSet(set);
    set.fAuthenticated = true;
    set.SaveToFile(Path("a.qrb"), stALL, true, false);
    set.fIsSuperUser = true;
    set.SaveToFile(Path("a.qrb"), stALL, true, false);
    set.fIsSuperUser = false;
    set.fAuthenticated = false;
    set.SaveToFile(Path("a.qrb"), stALL, true, false);
    // Of the three saves only the superuser's skips the hook; the authenticated and the
    // unauthenticated saves both call it.
    EXPECT_EQ(uploads, 2);
    EXPECT_FALSE(set.HasFailedRequests());
}

TEST_F(QuirebookTest, TruncatedFileKeepsWhatItHolds) {
    TQuirebook set;
    FillSampleSet(set);
    set.SaveToFile(Path("a.qrb"), stALL, true, false);
    const QByteArray file = ReadAll(Path("a.qrb"));
    // This is the start of the PCL part, just past the 19-byte separator.
    const qsizetype pclStart = file.indexOf(Esc("^&f1X^&f10000Y^&f8X")) + 19;
    // Cut inside the second page of the first form: that page is short, the later ones empty.
    auto back = Load(file.left(pclStart + 300));
    // All four forms survive a cut in the PCL part.
    ASSERT_EQ(back->fForms.Count(), 4);
    // The first page lies wholly before the cut, so its bytes are intact.
    EXPECT_EQ(back->Form(0)->Page(0)->fpclData->Bytes(), set.Form(0)->Page(0)->fpclData->Bytes());
    // Every form that lost pages, once: the note cut inside its second page, the two borrowers'
    // disclosures (one name, told apart by the borrower) and the deed.
    EXPECT_EQ(back->ReadProblems(), (QStringList{"problem in qrb: NOTE.100-A DEFAULT (borrower 1)",
                                                 "problem in qrb: DISC.200 DEFAULT (borrower 1)",
                                                 "problem in qrb: DISC.200 DEFAULT (borrower 2)",
                                                 "problem in qrb: DEED.300 DEFAULT (borrower 1)"}));
    // The deed lies wholly past the cut, so its page is empty rather than missing.
    EXPECT_EQ(back->Form(3)->Page(0)->fpclData->Size(), 0);

    // Cut inside the XML: no package at all.
    TQuirebook cut;
    // A cut 40 bytes before the PCL part falls before the form list is complete.
    TQXRMemoryStream head(file.left(pclStart - 40));
    // Without a readable form list there is no package, so the load throws.
    EXPECT_THROW(cut.LoadFromStream(head), EFolioError);
}

TEST_F(QuirebookTest, TheDemoCutShortNamesEveryFormThatLostPages) {
    // The shipped demo package must first load without problems; each cut must then name exactly
    // the forms whose pages reach past it, in form order.
    const QByteArray file = ReadAll(QString(FOLIO_SAMPLES_DIR) + "/demo.qrb");
    const qsizetype pclStart = file.indexOf(Esc("^&f1X^&f10000Y^&f8X")) + 19;
    auto whole = Load(file);
    ASSERT_TRUE(whole->ReadProblems().isEmpty()) << whole->ReadProblems().join('|').toStdString();
    // There are two cuts: at byte 9000, and one byte into the PCL part.
    for (const qsizetype cut : {qsizetype(9000), pclStart + 1}) {
        SCOPED_TRACE(cut);
        // The forms with a page that reaches past the cut, by the intact file's own page ranges.
        QStringList lost;
        for (int f = 0; f < whole->fForms.Count(); ++f) {
            const TDocSetForm& form = *whole->Form(f);
            for (int p = 0; p < form.NumberofPages(); ++p)
                if (pclStart + form.Page(p)->fbyteOffset + form.Page(p)->fexpectedByteLength > cut) {
                    lost << form.fName + " borrower " + QString::number(form.fBorrowerNumber);
                    // Breaking here adds one entry per form, however many pages it loses.
                    break;
                }
        }
        // The cut must hit at least two forms for the comparison to mean something.
        ASSERT_GE(lost.size(), 2);
        auto back = Load(file.left(cut));
        QStringList named;
        for (const QString& text : back->ReadProblems()) {
            EXPECT_TRUE(text.startsWith("problem in qrb: ")) << text.toStdString();
            const qsizetype open = text.lastIndexOf(" (borrower ");
            // Worked example: mid(16) skips "problem in qrb: ", the first word is the form name,
            // and the number is what follows the 11-character " (borrower " without the closing
            // parenthesis. So "problem in qrb: DISC.200 DEFAULT (borrower 2)" gives "DISC.200
            // borrower 2".
            named << text.mid(16).section(' ', 0, 0) + " borrower " + text.mid(open + 11).chopped(1);
        }
        EXPECT_EQ(named, lost) << named.join('|').toStdString();
    }
}

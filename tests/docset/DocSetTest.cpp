/*
 * Tests the document set model: forms, pages, annotations, errors and the set itself. Each model
 * object writes its bytes into a memory stream and its XML description into a pugixml document.
 * The page XML records byteOffset and expectedByteLength, which point back into that stream. Page
 * bytes are framed by escape sequences around the fill data, the annotations and the template.
 * Deleted pages are compressed after an unclosed start frame, and attachments are zipped. Form
 * reordering by plan code, page headings, and page counts are checked against the set's forms in
 * order.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <sstream>

#include "TestSets.h"
#include "docset/DocSet.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"

namespace {

// format_raw prints the node without indentation or line breaks, so the expected XML can be
// compared as one string.
std::string Raw(const pugi::xml_node& node) {
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

// The bytes one annotation writes for the annotation built by Abc: the text "ABC" at 300, 600
// inside its own frame.
const QByteArray kAnnotationAbc = Esc(
    "^&f10001Y^&f0X^&f1X^*p0Y^&l0L^&l6D^&l3E^(8U^(s0P^(s10.00H^(s10.00V^(s0S^(s0B^(s3T^*v0N^*v0O^*v0T"
    "^*p300x600YABC^&f10001Y^&f8X");

std::unique_ptr<TDocSetAnnotation> Abc() {
    auto a = std::make_unique<TDocSetAnnotation>();
    a->DocSetAnnotation("ABC", 300, 600, "u1", "01/02/2026", "10:11:12");
    return a;
}

} // namespace

// The inventory name is the form name up to its first "-", so "-X" gives an empty name.
TEST(DocSetModel, NamesAndPackageTypes) {
    const struct {
        const char* name;
        const char* inventory;
    } forms[] = {{"ABC", "ABC"}, {"ABC-1", "ABC"}, {"ABC-1-2", "ABC"}, {"-X", ""}};
    for (const auto& c : forms) {
        TDocSetForm form(c.name, "", 1, "", "LTR", false, true, false, "");
        EXPECT_EQ(form.GetInventoryName(), c.inventory) << c.name;
        EXPECT_FALSE(form.fChanged) << "a new form always starts unchanged";
        EXPECT_EQ(form.fPageIndex, -1);
        EXPECT_EQ(form.fDataFormat, fmtDEFAULT);
    }
    const struct {
        const char* type;
        const char* verbose;
    } types[] = {{"C", "Closing"}, {"X", "X"}, {"", "Unknown"}, {"Zq", "Predisclosure"}, {"A", "LoanApplication"}};
    for (const auto& c : types) {
        TDocSet set;
        set.fPackageType = c.type;
        EXPECT_EQ(set.VerbosePackageType(), c.verbose) << c.type;
    }
    TDocSet set;
    EXPECT_EQ(set.fXMLFormlist, QStringList{"No XML data available"});
}

TEST(DocSetModel, AnnotationTextForms) {
    auto a = Abc();
    EXPECT_EQ(a->GetAsPCL(), kAnnotationAbc);
    // The UV form joins x, y and the content with the character 0xFD between them.
    EXPECT_EQ(a->GetAsUV(), QString("300") + QChar(0xFD) + "600" + QChar(0xFD) + "ABC");
    EXPECT_EQ(a->fSource, "Client");

    TDocSetPage page(1, "T", false, "", QDateTime(), "x");
    // A page without annotations gives a null stream, not an empty one. Two annotations give their
    // bytes one after the other.
    EXPECT_EQ(page.GetAnnotationsAsPCL(), nullptr);
    page.AddDocSetAnnotation(Abc());
    page.AddDocSetAnnotation(Abc());
    auto pcl = page.GetAnnotationsAsPCL();
    ASSERT_NE(pcl, nullptr);
    EXPECT_EQ(pcl->Bytes(), kAnnotationAbc + kAnnotationAbc);
}

TEST(DocSetModel, PclPageLayoutAndXml) {
    TDocSetPage page(3, "TPL1", true, "BC9", QDateTime(), "DATA");
    page.fpclTemplate->SetBytes("TPL");
    page.AddDocSetAnnotation(Abc());
    pugi::xml_document doc;
    // The stream already holds one byte, so the page's byteOffset is 1 and its expectedByteLength
    // is the written size minus that byte.
    TQXRMemoryStream out(QByteArray("X"));
    page.ToDOMElement(doc, out, false, fmtDEFAULT, 1);

    // Fill data and then the annotations sit inside the 10003 frame, and the template bytes follow
    // inside the 10005 frame, after the page setup sequences.
    const QByteArray expected = "X" + Esc("^&l0O^&l0L^&l6D^&l3E^*p0Y^*v0t0n0O^&f10003Y^&f0X^&f1X") + "DATA" +
                                kAnnotationAbc + Esc("^&f10003Y^&f8X^&f10005Y^&f0X^&f1X") + "TPL" +
                                Esc("^&f10005Y^&f8X");
    EXPECT_EQ(out.Bytes(), expected);
    const std::string xml = "<Page pageNumber=\"3\" forceToFront=\"Y\" byteOffset=\"1\" expectedByteLength=\"" +
                            std::to_string(expected.size() - 1) +
                            "\"><BarcodeValue>BC9</BarcodeValue><Template><Name>TPL1</Name></Template>"
                            "<Annotation xPosition=\"300\" yPosition=\"600\"><UserId>u1</UserId><Date>01/02/2026</Date>"
                            "<Time>10:11:12</Time><Content><![CDATA[ABC]]></Content><Source>Client</Source>"
                            "</Annotation></Page>";
    EXPECT_EQ(Raw(doc.first_child()), xml);
}

TEST(DocSetModel, TemplateElementWithSizeAndDate) {
    TDocSetPage page(1, "T", false, "", QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)), "");
    page.fstamp->fsize = 42;
    pugi::xml_document doc;
    TQXRMemoryStream out;
    // In the HTML format, the page writes only an empty 10002 frame. The XML template element
    // carries the stamp size as an attribute, the date month first and zero padded, and the time
    // as hh:mm:ss.
    page.ToDOMElement(doc, out, false, fmtHTML, 1);
    EXPECT_EQ(Raw(doc.first_child().child("Template")),
              "<Template Size=\"42\"><Name>T</Name><Date>03/04/2026</Date><Time>05:06:07</Time></Template>");
    EXPECT_EQ(out.Bytes(), Esc("^&f10002Y^&f0X^&f1X^&f10002Y^&f8X"));
}

// For a deleted page, the start of frame 10004 is written uncompressed and left unclosed.
// Everything after it is compressed, and byteOffset and expectedByteLength cover only that
// compressed part.
TEST(DocSetModel, DeletedPageIsCompressedAfterUnclosedStart) {
    TDocSetPage page(1, "", false, "", QDateTime(), "DATA");
    pugi::xml_document doc;
    TQXRMemoryStream out;
    pugi::xml_node element = page.ToDOMElement(doc, out, true, fmtDEFAULT, 1);
    const QByteArray start = Esc("^&f10004Y^&f0X");
    ASSERT_TRUE(out.Bytes().startsWith(start));
    EXPECT_EQ(element.attribute("byteOffset").as_int(), start.size());
    EXPECT_EQ(element.attribute("expectedByteLength").as_int(), out.Size() - start.size());
    TQXRMemoryStream body(out.Bytes().mid(start.size()));
    body.Uncompress();
    EXPECT_EQ(body.Bytes(), Esc("^&l0O^&l0L^&l6D^&l3E^*p0Y^*v0t0n0O^&f10003Y^&f0X^&f1X") + "DATA" +
                                Esc("^&f10003Y^&f8X^&f10005Y^&f0X^&f1X^&f10005Y^&f8X"));
}

TEST(DocSetModel, FormElementsByFormat) {
    auto form = MakeForm("ATT.1", 2, 1, "letter");
    form->fDataFormat = fmtAttachment;
    form->Page(0)->fstamp->fname = "scan.pdf";
    form->Page(0)->fpclData->SetBytes("%PDF-1.4 body");
    form->fDeleted = true;
    form->fCanAnnotate = true;
    form->fOrientation = pclReverseLandscape;
    pugi::xml_document doc;
    TQXRMemoryStream out;
    pugi::xml_node element = form->ToDOMElement(doc, out);
    const std::string head =
        "<Form borrowerNumber=\"2\" Annotatable=\"Y\" pageSize=\"Letter\" duplexable=\"Y\" deleted=\"Y\" "
        "process=\"N\" scanned=\"N\" orientation=\"reverseLandscape\"><Name>ATT.1</Name><Description>"
        "Description of ATT.1</Description><BorrowerName>BOB SMITH</BorrowerName><Type/><Format>UNKNOWN"
        "</Format><DocumentType/><Reference/><Page pageNumber=\"1\" forceToFront=\"N\" byteOffset=\"19\"";
    // byteOffset 19 is the length of the three sequences written before the page's 10002 frame.
    // The head also shows the "letter" page size read as "Letter".
    EXPECT_EQ(Raw(element).substr(0, head.size()), head);
    // Attachments are zipped inside frame 10002 and never compressed, deleted or not.
    const QByteArray bytes = out.Bytes();
    ASSERT_TRUE(bytes.startsWith(Esc("^&l2A^&f10004Y^&f0X^&f10002Y^&f0X")));
    ASSERT_TRUE(bytes.endsWith(Esc("^&f1X^&f10002Y^&f8X")));
    // 33 and 19 are the byte counts of the start and end sequences checked above, so the bytes
    // between them are the zipped page body.
    TQXRMemoryStream zipped(bytes.mid(33, bytes.size() - 33 - 19));
    QString name, comment;
    QDateTime date;
    ASSERT_TRUE(zipped.Unzip(name, comment, date));
    EXPECT_EQ(name, "scan.pdf");
    EXPECT_EQ(zipped.Bytes(), "%PDF-1.4 body");

    // In these formats, the form writes no Page element and only its page-size sequence. "LEGAL"
    // is named "Legal".
    for (TDataFormat format : {fmtPDF, fmtSTRING, fmtXML, fmtColorPCL}) {
        form->fDataFormat = format;
        form->fPageSize = "LEGAL";
        pugi::xml_document d;
        TQXRMemoryStream o;
        pugi::xml_node e = form->ToDOMElement(d, o);
        EXPECT_FALSE(e.child("Page")) << FormatNames[format];
        EXPECT_EQ(o.Bytes(), Esc("^&l3A"));
        EXPECT_STREQ(e.attribute("pageSize").value(), "Legal");
    }
}

TEST(DocSetModel, ErrorElementAndText) {
    TDocSetError error;
    error.DocSetError(ERROR_TYPE_WARNING, "Msg", "Dat", "Src");
    error.fxpath = "/DocSet/Form/Error";
    pugi::xml_document doc;
    TQXRMemoryStream out;
    // An error adds only XML and leaves the stream empty. The fxpath set above does not appear in
    // the element.
    error.ToDOMElement(doc, out);
    EXPECT_EQ(Raw(doc.first_child()),
              "<Error type=\"W\"><Message>Msg</Message><Data>Dat</Data><Source>Src</Source></Error>");
    EXPECT_EQ(out.Size(), 0);
    EXPECT_EQ(error.ToString(), "Warning:Msg \nDat\nSrc");
}

// Five forms are stored under their own names and the set's plan is P2. fPlanCodeOrder entries are
// a plan code followed by form names, joined by kFieldSeparator.
TEST(DocSetModel, ReorderForms) {
    auto makeSet = [](TDocSet& set) {
        for (const char* name : {"C", "A", "X", "B", "Y"})
            set.fForms.Add(name, MakeForm(name, 1, 1));
        set.fPlanCode = "P2";
    };
    const QChar s = kFieldSeparator;
    {
        TDocSet set;
        makeSet(set);
        // No entry matches plan P2, so the list is cleared, the flag stays false, and forms and
        // keys keep the package's order.
        set.fPlanCodeOrder = {QString("P1") + s + "A"};
        set.ReorderForms();
        EXPECT_TRUE(set.fPlanCodeOrder.isEmpty());
        EXPECT_FALSE(set.fReordered);
        EXPECT_EQ(set.Form(0)->fName, "C");
        EXPECT_EQ(set.fForms.Strings(0), "C");
    }
    {
        TDocSet set;
        makeSet(set);
        // The first P2 entry is used and the later one is ignored. That entry's names are kept as
        // the new list.
        set.fPlanCodeOrder = {QString("P1") + s + "Y", QString("P2") + s + "a" + s + "B" + s + "C",
                              QString("P2") + s + "Y"};
        set.ReorderForms();
        EXPECT_EQ(set.fPlanCodeOrder, (QStringList{"a", "B", "C"}));
        EXPECT_TRUE(set.fReordered);
        QStringList order, keys;
        for (int i = 0; i < set.fForms.Count(); ++i) {
            order << set.Form(i)->fName;
            keys << set.fForms.Strings(i);
        }
        // Names match regardless of case ("a" finds A). Listed forms get three-digit position
        // keys, and unlisted ones get 999 and keep their package order (X before Y).
        EXPECT_EQ(order, (QStringList{"A", "B", "C", "X", "Y"}));
        EXPECT_EQ(keys, (QStringList{"000", "001", "002", "999", "999"}));
    }
}

TEST(DocSetModel, InfoHeadingAndStreams) {
    TDocSet set;
    FillSampleSet(set);
    TInfo info;
    EXPECT_EQ(info.fPageIndex, -1);
    EXPECT_EQ(info.fNodeType, ntRoot);
    info.fForm = set.Form(0);
    // A form node without a page index has no fill stream.
    EXPECT_EQ(info.GetFill(), nullptr);
    // fPageIndex counts from 1 here: index 2 is the second page, Page(1), and the heading reads
    // "Page 2 of 2".
    info.fPageIndex = 2;
    EXPECT_EQ(info.GetHeading(), "NOTE.100-A: Description of NOTE.100-A,ANN SMITH, Page 2 of 2");
    set.Form(0)->Page(1)->fpclData->SetPosition(5);
    // GetFill gives the page's own stream rewound to 0, even though its position was set to 5.
    EXPECT_EQ(info.GetFill(), set.Form(0)->Page(1)->fpclData.Stream());
    EXPECT_EQ(info.GetFill()->Position(), 0);
    EXPECT_EQ(info.GetTemplate(), set.Form(0)->Page(1)->fpclTemplate.Stream());
    info.fPageIndex = 3;
    // An index past the form's last page gives no stream.
    EXPECT_EQ(info.GetFill(), nullptr);
    EXPECT_EQ(set.TotalPageCount(), 5);
    set.Form(3)->fDeleted = true;
    // The total drops by one once form 3 is deleted, so deleted forms' pages are not counted.
    EXPECT_EQ(set.TotalPageCount(), 4);
}

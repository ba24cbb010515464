// The XML side of DIVIR Oda forms, their zoom and the browser page set-up, without a browser.
#include "docset/PackageFile.h"
#include "print/SmartDocPrint.h"
#include "viewer/SmartDocData.h"
#include "viewer/ViewerMath.h"

#include <gtest/gtest.h>

namespace {

// Keeps the load result and the view result apart, so each case can tell a load that failed from
// one that loaded but found no view.
struct TLoaded {
    TSmartDocData doc;
    bool loaded = false;
    bool html = false;
};

// Returns a heap object, so the test owns a fresh document each time. A failed load reports false
// for both results, because the view is only asked for once loading succeeded.
std::unique_ptr<TLoaded> Load(const QByteArray& xml) {
    auto r = std::make_unique<TLoaded>();
    TQXRMemoryStream stream(xml);
    stream.SetPosition(stream.Size()); // loading rewinds first
    r->loaded = r->doc.LoadXMLSmartDoc(stream);
    r->html = r->loaded && r->doc.GetSmartDocHTML();
    return r;
}

// A DIVIR Oda form with a data part and a view. Its title has a doubled blank and an &amp; entity,
// and its body has &#160;, an empty div, a void br and a blank between two inline elements.
const QByteArray kOda =
    "<?xml version=\"1.0\"?>\n<SMART_DOCUMENT><DATA><Borrower>ANN SMITH</Borrower></DATA>"
    "<VIEW><html><head><title>Loan  Estimate &amp; Terms</title></head>"
    "<body><p>Rate&#160;3.5%</p><div class=\"gap\"></div><br/><b>A</b> <i>B</i></body></html></VIEW>"
    "</SMART_DOCUMENT>";

} // namespace

TEST(SmartDocData, DivirOdaViewIsTakenFromUnderTheDocumentWithItsTitle) {
    auto r = Load(kOda);
    ASSERT_TRUE(r->loaded);
    ASSERT_TRUE(r->html);
    EXPECT_FALSE(r->doc.fHasOnlyHTMLData);
    EXPECT_TRUE(r->doc.HasHTMLData());
    // The extracted view is left rewound, so a reader starts at its first byte.
    EXPECT_EQ(r->doc.SmartDocHTML.Position(), 0);
    // The title comes back with the two blanks collapsed to one and &amp; decoded to a plain
    // ampersand.
    EXPECT_EQ(r->doc.GetSmartDocTitle(), "Loan Estimate & Terms");
    const QByteArray html = r->doc.SmartDocHTML.Bytes();
    EXPECT_TRUE(html.startsWith("<html><head><title>")) << html.constData();
    // Only the view: the data part stays out.
    EXPECT_FALSE(html.contains("ANN SMITH"));
    // The non-breaking space by its HTML name; entities otherwise as written.
    EXPECT_TRUE(html.contains("Rate&nbsp;3.5%")) << html.constData();
    EXPECT_TRUE(html.contains("&amp; Terms"));
    // An empty element keeps a closing tag the browser understands; a void one stays short;
    // the blank between inline elements survives.
    EXPECT_TRUE(html.contains("<div class=\"gap\"></div>")) << html.constData();
    EXPECT_TRUE(html.contains("<br/>"));
    EXPECT_TRUE(html.contains("</b> <i>"));
    // The view declares no charset, so the MIME type names the Windows code page.
    EXPECT_EQ(r->doc.HTMLMimeType(), "text/html;charset=windows-1252");
}

TEST(SmartDocData, SelectionCasesDecideWhetherThereIsAView) {
    struct TCase {
        const char* what;
        QByteArray xml;
        bool loads;
        bool html;
        bool onlyHtml;
        QString title;
    };
    // The expectations fix the rules. A root html element is taken as HTML only. Element names
    // match in any case. Two views give no view, and two titles give an empty title. XML with no
    // view still loads. Unclosed markup, binary bytes and empty input fail to load.
    const TCase cases[] = {
        {"root html", "<html><head><title>Plain</title></head><body>x</body></html>", true, true, true, "Plain"},
        {"names in other case",
         "<smart_document><View><HTML><HEAD><TITLE>T</TITLE></HEAD></HTML></View></smart_document>", true, true, false,
         "T"},
        {"two views", "<SMART_DOCUMENT><VIEW><html/></VIEW><VIEW><html/></VIEW></SMART_DOCUMENT>", true, false, false,
         ""},
        {"two titles", "<html><head><title>a</title><title>b</title></head></html>", true, true, true, ""},
        {"no view", "<SMART_DOCUMENT><DATA/></SMART_DOCUMENT>", true, false, true, ""},
        {"not XML", "<html><body><p>unclosed</body>", false, false, false, ""},
        {"binary", QByteArray("\x1b&l0O\x00\x01\xff", 7), false, false, false, ""},
        {"empty", "", false, false, false, ""},
    };
    for (const TCase& c : cases) {
        auto r = Load(c.xml);
        EXPECT_EQ(r->loaded, c.loads) << c.what;
        EXPECT_EQ(r->html, c.html) << c.what;
        // fHasOnlyHTMLData is compared only for documents that loaded.
        if (c.loads) {
            EXPECT_EQ(r->doc.fHasOnlyHTMLData, c.onlyHtml) << c.what;
        }
        // The title is compared in every case, including failed loads, where it must be empty.
        EXPECT_EQ(r->doc.GetSmartDocTitle(), c.title) << c.what;
    }
}

TEST(SmartDocData, Utf8DeclaredEarlyGetsTheByteOrderMarkAndUtf8Bytes) {
    // U+00E9 (e acute) and U+20AC (euro), as UTF-8 in the file.
    const QByteArray head = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"/>"
                            "<title>Caf\xC3\xA9</title></head><body>\xE2\x82\xAC 5</body></html>";
    auto r = Load(head);
    ASSERT_TRUE(r->html);
    const QByteArray html = r->doc.SmartDocHTML.Bytes();
    EXPECT_TRUE(html.startsWith("\xEF\xBB\xBF<html>"));
    EXPECT_TRUE(html.contains("\xE2\x82\xAC 5"));
    EXPECT_EQ(r->doc.HTMLMimeType(), "text/html;charset=UTF-8");
    EXPECT_EQ(r->doc.GetSmartDocTitle(), QString::fromUtf8("Caf\xC3\xA9"));

    // Declared past the first 255 characters: 8-bit text in the Windows code page, no mark.
    const QByteArray late =
        "<html><head><title>" + QByteArray(260, 'x') +
        "</title><meta content=\"text/html; charset=UTF-8\"/></head><body>\xE2\x82\xAC</body></html>";
    auto l = Load(late);
    ASSERT_TRUE(l->html);
    EXPECT_FALSE(l->doc.SmartDocHTML.Bytes().startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(l->doc.SmartDocHTML.Bytes().contains("<body>\x80</body>")); // the euro in Windows-1252
}

TEST(SmartDocData, HtmlDataIsTakenAsItIsAndEachLoadReplacesTheLast) {
    TSmartDocData doc;
    EXPECT_FALSE(doc.HasHTMLData());
    TQXRMemoryStream html(QByteArray("<HTML><BODY>legacy <P>form</BODY></HTML>"));
    // The source stream is moved to 5, yet the whole of it is expected as the copy, and both
    // streams end at position 0.
    html.SetPosition(5);
    doc.LoadHTMLData(html);
    EXPECT_TRUE(doc.HasHTMLData());
    EXPECT_EQ(doc.SmartDocHTML.Bytes(), html.Bytes());
    EXPECT_EQ(doc.SmartDocHTML.Position(), 0);
    EXPECT_EQ(html.Position(), 0);
    EXPECT_EQ(doc.HTMLMimeType(), "text/html"); // its own meta tag decides

    // Loading a DIVIR Oda into the same document must replace the legacy HTML, not add to it.
    TQXRMemoryStream oda(kOda);
    ASSERT_TRUE(doc.LoadXMLSmartDoc(oda));
    ASSERT_TRUE(doc.GetSmartDocHTML());
    EXPECT_FALSE(doc.SmartDocHTML.Bytes().contains("legacy"));
    EXPECT_FALSE(doc.GetSmartDocTitle().isEmpty());
    TQXRMemoryStream empty;
    // Loading an empty stream clears the HTML data, and the title set by the earlier load goes
    // with it.
    doc.LoadHTMLData(empty);
    EXPECT_FALSE(doc.HasHTMLData());
    EXPECT_EQ(doc.GetSmartDocTitle(), ""); // the DIVIR Oda's title went with it
}

TEST(SmartDocData, DataThatIsNoFormShowsAsEscapedText) {
    const QByteArray page = "<html><body>kept</body></html>";
    // When the second argument is true and the bytes are a page, they pass through unchanged.
    EXPECT_EQ(SmartDocFallbackPage(page, true), page);
    // XML without a view, binary and plain text: escaped, every byte visible as text.
    const QByteArray xml = SmartDocFallbackPage("<DATA><p>1 &lt; 2</p></DATA>", false);
    // Every <, > and & is escaped, so the already escaped &lt; in the data turns into &amp;lt;.
    EXPECT_TRUE(xml.contains("<pre>&lt;DATA&gt;&lt;p&gt;1 &amp;lt; 2&lt;/p&gt;&lt;/DATA&gt;</pre>")) << xml.constData();
    // The eight bytes include a NUL and an ESC, and each is expected as one U+FFFD replacement
    // character in UTF-8 (EF BF BD).
    const QByteArray binary = SmartDocFallbackPage(QByteArray("<html>\x00\x1b", 8), true);
    EXPECT_TRUE(binary.contains("<pre>&lt;html&gt;\xEF\xBF\xBD\xEF\xBF\xBD")) << binary.constData();
    // Plain words are no page, so they are wrapped in pre even when the second argument is true.
    EXPECT_TRUE(SmartDocFallbackPage("just words", true).contains("<pre>just words</pre>"));
}

TEST(SmartDocZoom, StepsByHalfAgainOrHalfBetweenTheBounds) {
    // In: 100 x 1.5 = 150, x 1.5 = 225, x 1.5 = 337.5, x 1.5 = 506.25 capped at 400, stays 400.
    std::vector<double> in{100.0};
    // Five steps from 100 reach the 400 cap on the fourth step and hold it on the fifth.
    for (int i = 0; i < 5; ++i)
        in.push_back(SmartDocZoomIn(in.back()));
    EXPECT_EQ(in, (std::vector<double>{100, 150, 225, 337.5, 400, 400}));
    // Out: 400 x 0.5 = 200, 100, 50, 25, then 12.5 raised to 25.
    std::vector<double> out{400.0};
    for (int i = 0; i < 5; ++i)
        out.push_back(SmartDocZoomOut(out.back()));
    EXPECT_EQ(out, (std::vector<double>{400, 200, 100, 50, 25, 25}));
    // The browser gets the rounded percentage, halves to the even neighbour: 337.5 -> 338, 112.5 -> 112.
    EXPECT_DOUBLE_EQ(SmartDocBrowserZoomFactor(337.5), 3.38);
    EXPECT_DOUBLE_EQ(SmartDocBrowserZoomFactor(112.5), 1.12);
    // An exact 100 percent gives a factor of 1.0, so the factor is the rounded percentage divided
    // by 100.
    EXPECT_DOUBLE_EQ(SmartDocBrowserZoomFactor(100), 1.0);
}

TEST(BrowserPageSetup, TheFixedSetupAndItsCodes) {
    const TBrowserPageSetup setup = ClearPrintOptions();
    // In these codes, &w is the window title, &d the date, &b a section break, and &p and &P the
    // page and the page count.
    EXPECT_EQ(setup.header, "&w&b&d");
    EXPECT_EQ(setup.footer, "&bPage &p of &P&b");
    for (double m : {setup.marginLeft, setup.marginRight, setup.marginTop, setup.marginBottom})
        EXPECT_EQ(m, 0.75);
    EXPECT_TRUE(setup.printBackground);
    // The setup margins are in inches, and the layout is read back in points.
    const QMarginsF margins = BrowserPageLayout(setup).margins(QPageLayout::Point);
    EXPECT_DOUBLE_EQ(margins.left(), 54.0); // 0.75 in x 72
    EXPECT_DOUBLE_EQ(margins.bottom(), 54.0);

    struct TCase {
        QString codes;
        int page, pages;
        QString left, center, right;
    };
    const QDate date(2026, 3, 7);
    // The cases pin down the expansion. && gives one literal ampersand. Text after a third &b
    // joins the right section, so "a&bb&bc&bd" puts "cd" there. &u and &t add nothing, and a
    // trailing lone & stays as written. The date is shown as month/day/year without leading zeros.
    const TCase cases[] = {
        {"&w&b&d", 1, 1, "Loan Form", "", "3/7/2026"},
        {"&bPage &p of &P&b", 2, 3, "", "Page 2 of 3", ""},
        {"&p&&&P", 4, 9, "4&9", "", ""},
        {"a&bb&bc&bd", 1, 1, "a", "b", "cd"},
        {"&u&t&", 1, 1, "&", "", ""},
        {"", 1, 1, "", "", ""},
    };
    for (const TCase& c : cases) {
        // "Loan Form" is what &w expands to, and the fixed date is what &d expands to.
        const TPageSetupLine line = ExpandPageSetupCodes(c.codes, "Loan Form", date, c.page, c.pages);
        EXPECT_EQ(line.left, c.left) << c.codes.toStdString();
        EXPECT_EQ(line.center, c.center) << c.codes.toStdString();
        EXPECT_EQ(line.right, c.right) << c.codes.toStdString();
    }
}

TEST(SmartDocData, TheSampleFormsLoadAsTheViewerTakesThem) {
    TQXRMemoryStream oda;
    oda.LoadFromFile(QString(FOLIO_SAMPLES_DIR) + "/loan-estimate.xml");
    TSmartDocData doc;
    ASSERT_TRUE(doc.LoadXMLSmartDoc(oda));
    ASSERT_TRUE(doc.GetSmartDocHTML());
    EXPECT_FALSE(doc.fHasOnlyHTMLData);
    EXPECT_EQ(doc.GetSmartDocTitle(), "Loan Estimate");
    // The sample's view starts with the UTF-8 byte order mark.
    EXPECT_TRUE(doc.SmartDocHTML.Bytes().startsWith("\xEF\xBB\xBF<html"));
    // The non-breaking space comes out by its HTML name, while the numeric entity &#8212; stays as
    // written.
    EXPECT_TRUE(doc.SmartDocHTML.Bytes().contains("Bank&nbsp;&#8212;&nbsp;Worksheet"));
    // The HTML page is no XML: the viewer hands it to the browser as it is.
    TQXRMemoryStream html;
    html.LoadFromFile(QString(FOLIO_SAMPLES_DIR) + "/privacy-notice.htm");
    ASSERT_GT(html.Size(), 0);
    // An .htm page is not well-formed XML, so loading fails. The fallback with true then hands the
    // bytes to the browser unchanged.
    EXPECT_FALSE(doc.LoadXMLSmartDoc(html));
    EXPECT_EQ(SmartDocFallbackPage(html.Bytes(), true), html.Bytes());
}

TEST(SmartDocData, EachPackageFormPrintsUnderItsOwnTitle) {
    TQXRMemoryStream bytes;
    bytes.LoadFromFile(QString(FOLIO_SAMPLES_DIR) + "/demo.qrb");
    TLoadedPackage package = ReadPackage(bytes);
    ASSERT_TRUE(package.set);
    const auto page = [&](const QString& name) {
        TInfo info;
        // A form is found by its name in the package's form list, and its first page is shown
        // (fPageIndex is 1).
        info.fForm = package.set->Form(package.set->fForms.IndexOf(name));
        info.fPageIndex = 1;
        return info;
    };
    const auto title = [&](const TInfo& info) {
        // The print title comes from the page's fill bytes, as the browser would see them,
        // together with the page's info.
        return FormPrintTitle(BrowserContentOf(info.GetFill()->Bytes()), info);
    };
    const TInfo estimate = page("LE.500");
    const TInfo notice = page("PRIV.600");
    ASSERT_TRUE(estimate.fForm && notice.fForm);
    // In either order: a form printed before another lends it nothing.
    EXPECT_EQ(title(estimate), "Loan Estimate");
    // The notice is a form without a view title, so its title is built from the form name, its
    // heading text, the borrower and the page count.
    EXPECT_EQ(title(notice), "PRIV.600: Privacy Notice,JANE Q SAMPLE, Page 1 of 1");
    // Asking for the estimate again, after the notice, must give the same title, so no state
    // carries over between forms.
    EXPECT_EQ(title(estimate), "Loan Estimate");
    EXPECT_TRUE(BrowserContentOf(notice.GetFill()->Bytes()).isForm);

    // An XHTML page with a title prints under it; XML without a view and text under the heading.
    const struct {
        const char* what;
        QByteArray data;
        const char* title;
        bool isForm;
    } cases[] = {
        {"xhtml", "<html><head><title>Rate Lock</title></head><body><p>x</p></body></html>", "Rate Lock", true},
        {"no view", "<DATA><Rate>6</Rate></DATA>", "", false},
        {"text", "just words", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TBrowserContent content = BrowserContentOf(c.data);
        EXPECT_EQ(content.isForm, c.isForm);
        // An empty expected title means the notice's heading is used, which is what happens for
        // data that is not a form.
        EXPECT_EQ(FormPrintTitle(content, notice), *c.title ? QString(c.title) : notice.GetHeading());
    }
}

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <thread>

#include "docset/DocSet.h"
#include "find/FindSteps.h"
#include "find/PackageFind.h"
#include "pcl/PageRender.h"
#include "viewer/ViewerMath.h"

namespace {

// The page drawing and the HTML reader want a GUI application.
class TGuiEnvironment : public testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "find_tests";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }
    std::unique_ptr<QGuiApplication> app;
};
[[maybe_unused]] testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(new TGuiEnvironment);

QByteArray Esc(const char* text) {
    QByteArray bytes(text);
    bytes.replace('^', '\x1b');
    return bytes;
}

// A form of PCL pages, each page given as its fill (and template, after a '|').
TDocSetForm& AddForm(TDocSet& set, const QString& name, int borrower, const QList<QByteArray>& pages,
                     const QString& pageSize = "LGL") {
    auto form = std::make_unique<TDocSetForm>(name, "Description of " + name, borrower,
                                              borrower == 1 ? "ANN SMITH" : "BOB SMITH", pageSize, true, false, false,
                                              QString());
    int n = 0;
    for (const QByteArray& page : pages) {
        const qsizetype bar = page.indexOf('|');
        form->addPage(std::make_unique<TDocSetPage>(++n, QString(), false, QString(), QDateTime(),
                                                    bar < 0 ? page : page.left(bar)));
        if (bar >= 0)
            form->Page(n - 1)->fpclTemplate->SetBytes(page.mid(bar + 1));
    }
    TDocSetForm& added = *form;
    set.fForms.Add(name, std::move(form));
    return added;
}

// The dark dots of a page image inside a rectangle of page dots.
int DarkDots(const QImage& page, const QRect& dots) {
    const QImage gray = page.convertToFormat(QImage::Format_Grayscale8);
    const QPoint origin = PCLtoScreen(QPoint(0, 0), 100);
    int dark = 0;
    for (int y = dots.top(); y <= dots.bottom(); ++y)
        for (int x = dots.left(); x <= dots.right(); ++x) {
            const QPoint p = QPoint(x, y) + origin;
            if (gray.valid(p) && qGray(gray.pixel(p)) < 128)
                ++dark;
        }
    return dark;
}

QByteArray OdaXml(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SMART_DOCUMENT><DATA><Rate>6.125</Rate></DATA><VIEW>"
           "<html><head><title>Loan Estimate</title></head><body><table><tr><td>Interest rate</td>"
           "<td>6.125%</td></tr></table>" +
           body + "</body></html></VIEW></SMART_DOCUMENT>";
}

// One small package with a hit of each kind.
void FillFindSet(TDocSet& set) {
    // A phrase split over two runs (a bold word) and one over a line end; a name in Latin-1.
    AddForm(set, "RIDER.100", 1,
            {Esc("^E^*p300x400YThe escrow ^(s3BWAIVER^(s0B applies^*p300x450Yto this loan\f"),
             Esc("^E^(0N^*p300x400YBorrower: Jos\xe9 N\xfa\xf1"
                 "ez\f"
                 "|^*p300x900YTEMPLATE CLAUSE")});
    TDocSetPage& noted = *set.Form(0)->Page(0);
    auto note = std::make_unique<TDocSetAnnotation>();
    note->DocSetAnnotation("Call the co-borrower", 300, 1200, "user1", "01/02/2026", "10:11:12");
    noted.AddDocSetAnnotation(std::move(note));
    AddForm(set, "WIDE.200", 2, {Esc("^E^&l1O^*p2800x300YLANDSCAPE WORD\f")});
    TDocSetForm& gone = AddForm(set, "GONE.300", 1, {Esc("^E^*p300x400YDELETED CLAUSE\f")});
    gone.fDeleted = true;
    TDocSetForm& oda = AddForm(set, "LE.500", 1, {OdaXml("<p>Rates may change</p>")});
    oda.fDataFormat = fmtSmartDoc;
}

QString Hit(const TFindHit& h) {
    return QStringLiteral("%1 p%2 %3%4 [%5]")
        .arg(h.formName)
        .arg(h.page)
        .arg(h.source == TFindSource::Note       ? "note"
             : h.source == TFindSource::FormData ? "data"
                                                 : "page",
             h.deleted ? " deleted" : "", h.line.mid(h.lineFrom, h.lineLength));
}

} // namespace

// Each query finds what the page shows, with the part of its line that matched.
TEST(Find, FindsWhatThePagesShow) {
    TDocSet set;
    FillFindSet(set);
    TPackageFind find(set);
    const struct {
        TFindQuery query;
        QStringList hits;
    } cases[] = {
        {{"escrow waiver applies"}, {"RIDER.100 p1 page [escrow WAIVER applies]"}},
        {{"applies to this"}, {"RIDER.100 p1 page [applies]"}}, // the hit runs on to the next line
        {{"  ESCROW\n  waiver "}, {"RIDER.100 p1 page [escrow WAIVER]"}},
        {{"jose nunez"}, {"RIDER.100 p2 page [Jos\u00e9 N\u00fa\u00f1ez]"}},
        {{"JOS\u00c9"}, {"RIDER.100 p2 page [Jos\u00e9]"}},
        {{"Jos\u00e9", true}, {"RIDER.100 p2 page [Jos\u00e9]"}},
        {{"jose", true}, {}},
        {{"Jose", true}, {}},
        {{"template clause"}, {"RIDER.100 p2 page [TEMPLATE CLAUSE]"}},
        {{"co-borrower"}, {"RIDER.100 p1 note [co-borrower]"}},
        {{"landscape word"}, {"WIDE.200 p1 page [LANDSCAPE WORD]"}},
        {{"deleted clause"}, {"GONE.300 p1 page deleted [DELETED CLAUSE]"}},
        {{"interest rate 6.125"}, {"LE.500 p1 data [Interest rate]"}},
        {{"rates may change"}, {"LE.500 p1 data [Rates may change]"}},
        {{"borrower"}, {"RIDER.100 p1 note [borrower]", "RIDER.100 p2 page [Borrower]"}},
        {{"   "}, {}},
        {{"nowhere"}, {}},
    };
    for (const auto& c : cases) {
        QStringList got;
        for (const TFindHit& h : find.Search(c.query))
            got << Hit(h);
        EXPECT_EQ(got, c.hits) << qPrintable(c.query.text);
    }
}

// The rectangle of a hit covers the printed word on the viewer's page and nothing of its neighbours.
TEST(Find, RectangleLiesOnThePrintedWord) {
    const struct {
        QByteArray pcl, pageSize;
        QString query;
        QRect expected; // cursor positions of the word: its characters are 30 dots wide, 12 points high
    } cases[] = {
        // "HELLO WORLD" from 300: WORLD starts 6 characters on; the baseline is at 400.
        {Esc("^E^*p300x400YHELLO WORLD\f"), "LGL", "world", QRect(QPoint(480, 360), QPoint(629, 409))},
        // Landscape: the page lies on its side, 2800 dots lies beyond a portrait sheet's width.
        {Esc("^E^&l1O^*p2800x300YLANDSCAPE WORD\f"), "LGL", "word", QRect(QPoint(3100, 260), QPoint(3219, 309))},
        {Esc("^E^*p100x2700YFOOT\f"), "LTR", "foot", QRect(QPoint(100, 2660), QPoint(219, 2709))},
    };
    for (const auto& c : cases) {
        TDocSet set;
        AddForm(set, "A.100", 1, {c.pcl}, c.pageSize);
        TPackageFind find(set);
        const auto hits = find.Search({c.query});
        ASSERT_EQ(hits.size(), 1u) << qPrintable(c.query);
        const QRect r = hits[0].rect;
        EXPECT_LE((r.topLeft() - c.expected.topLeft()).manhattanLength(), 4) << qPrintable(c.query);
        EXPECT_LE((r.bottomRight() - c.expected.bottomRight()).manhattanLength(), 4) << qPrintable(c.query);
        const QImage page = DrawViewerPage(c.pcl, false, c.pageSize).image;
        EXPECT_GT(DarkDots(page, r), 200) << qPrintable(c.query);
        // The blank before the word is not in it: its middle is without ink.
        EXPECT_EQ(DarkDots(page, QRect(r.left() - 20, r.top(), 10, r.height())), 0) << qPrintable(c.query);
    }
}

// A note's hit lies on the note's line as the viewer draws it: 10 characters an inch.
TEST(Find, NoteHitHasItsPlace) {
    TDocSet set;
    FillFindSet(set);
    TPackageFind find(set);
    const auto hits = find.Search({"co-borrower"});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].rect, QRect(300 + 9 * 30, 1200 - 40, 11 * 30, 50));
    EXPECT_EQ(find.SearchPage({"co-borrower"}, 0, 2).size(), 0u);
    EXPECT_EQ(find.SearchPage({"co-borrower"}, 0, 1).size(), 1u);
}

// A progress answer of false stops the search: with one thread, the forms after the first are not read.
TEST(Find, CancellingStopsTheSearch) {
    TDocSet set;
    for (int i = 0; i < 12; ++i)
        AddForm(set, QStringLiteral("F.%1").arg(i), 1, {Esc("^E^*p300x400YNEEDLE\f")});
    TPackageFind find(set);
    int calls = 0;
    const auto stopped = find.Search(
        {"needle"}, [&](int, int) { return ++calls < 1; }, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(stopped.size(), 1u);
    int last = 0, total = 0;
    EXPECT_EQ(find.Search({"needle"},
                          [&](int done, int all) {
                              last = done, total = all;
                              return true;
                          })
                  .size(),
              12u);
    EXPECT_EQ(last, 12);
    EXPECT_EQ(total, 12);

    // A job cancelled at once reports nothing.
    TFindJob job(find);
    bool finished = false;
    QObject::connect(&job, &TFindJob::Finished, [&](const std::vector<TFindHit>&) { finished = true; });
    job.Start({"needle"});
    job.Cancel();
    QCoreApplication::processEvents();
    EXPECT_FALSE(finished);
    job.Start({"needle"});
    for (int i = 0; i < 500 && !finished; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(finished);
}

namespace {

TFindHit StepHitOf(int form, int page, bool deleted = false, QRect rect = QRect(0, 0, 10, 10)) {
    TFindHit h;
    h.formIndex = form;
    h.page = page;
    h.deleted = deleted;
    h.rect = rect;
    return h;
}

} // namespace

// F3 and Shift+F3 walk the hits in tree order, round the end of the package, past deleted forms.
TEST(FindSteps, StepsWrapAndSkipDeletedForms) {
    // 0: form 0 p1, 1: form 0 p1, 2: form 1 p1 (deleted), 3: form 2 p3
    const std::vector<TFindHit> hits = {StepHitOf(0, 1), StepHitOf(0, 1), StepHitOf(1, 1, true), StepHitOf(2, 3)};
    const struct {
        int current;
        bool forward;
        int next;
    } cases[] = {
        {-1, true, 0},                // nothing shown yet: the first
        {-1, false, 3},               // backwards from nothing: the last
        {0, true, 1},                 // the next hit on the same page
        {1, true, 3},                 // 2 is in a deleted form
        {3, true, 0},                 // past the end, round to the start
        {0, false, 3},                // before the start, round to the end
        {3, false, 1},  {7, true, 0}, // a stale index starts again
    };
    for (const auto& c : cases)
        EXPECT_EQ(StepHit(hits, c.current, c.forward), c.next) << c.current << (c.forward ? " F3" : " Shift+F3");
    EXPECT_EQ(StepHit({}, -1, true), -1);
    EXPECT_EQ(StepHit({StepHitOf(0, 1, true)}, -1, true), -1);

    // Enter: the chosen row, or the first hit that opens when none is chosen; never a deleted form.
    EXPECT_EQ(HitToOpen(hits, 3), 3);
    EXPECT_EQ(HitToOpen(hits, 2), -1);
    EXPECT_EQ(HitToOpen(hits, -1), 0);
    EXPECT_EQ(HitToOpen({StepHitOf(0, 1, true), StepHitOf(1, 2)}, -1), 1);
}

// The highlights of a page: the hits on it that have a place, and which one is the current hit.
TEST(FindSteps, PageHitsAndTheirLines) {
    const std::vector<TFindHit> hits = {StepHitOf(0, 1, false, QRect(1, 1, 5, 5)), StepHitOf(0, 2),
                                        StepHitOf(0, 1, false, QRect()), // form data: no place
                                        StepHitOf(0, 1, false, QRect(9, 9, 5, 5))};
    const TPageHits on = PageHits(hits, 0, 1, 3);
    EXPECT_EQ(on.rects, (std::vector<QRect>{QRect(1, 1, 5, 5), QRect(9, 9, 5, 5)}));
    EXPECT_EQ(on.current, 1);
    EXPECT_EQ(PageHits(hits, 0, 1, 1).current, -1); // hit 1 is on page 2
    EXPECT_TRUE(PageHits(hits, 1, 1, -1).rects.empty());

    TFindHit h;
    h.line = "Pay <b> & escrow";
    h.lineFrom = 10;
    h.lineLength = 6;
    EXPECT_EQ(HitLineHtml(h), "Pay &lt;b&gt; &amp; <b>escrow</b>");
    h.lineLength = 99; // a hit running on past its line is cut at the line's end
    EXPECT_EQ(HitLineHtml(h), "Pay &lt;b&gt; &amp; <b>escrow</b>");
    EXPECT_EQ(HitCountText(0, -1), "No hits");
    EXPECT_EQ(HitCountText(1, -1), "1 hit");
    EXPECT_EQ(HitCountText(12, -1), "12 hits");
    EXPECT_EQ(HitCountText(12, 2), "3 of 12");
}

// A hit's page dots on the viewer's image: corners converted as PCLtoScreen converts points.
TEST(FindSteps, HighlightOnTheImage) {
    const struct {
        QRect dots;
        double zoom;
        QRect pixels;
    } cases[] = {
        // (480+50)*0.2 = 106, (360+150)*0.2 = 102; end (630+50)*0.2 = 136, (410+150)*0.2 = 112
        {QRect(QPoint(480, 360), QPoint(629, 409)), 20, QRect(106, 102, 30, 10)},
        // 100%: dots are pixels, shifted by the margins
        {QRect(QPoint(0, 0), QPoint(29, 49)), 100, QRect(50, 150, 30, 50)},
        // 5%: (0+50)*0.05 = 2.5 -> 2, (150)*0.05 = 7.5 -> 8; end 3.95 -> 4, 10 -> 10; at least 2 a side
        {QRect(QPoint(0, 0), QPoint(28, 49)), 5, QRect(2, 8, 2, 2)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PCLRectToScreen(c.dots, c.zoom), c.pixels) << c.zoom;
}

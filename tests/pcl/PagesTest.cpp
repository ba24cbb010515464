#include <gtest/gtest.h>

#include "pcl/PCLTestSupport.h"
#include "pcl/PageRender.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

class Pages : public ::testing::Test {
protected:
    void SetUp() override { EnsureGuiApplication(); }

    static QByteArray Page(TPCLBuffer& buffer, int n) {
        TQXRMemoryStream* page = buffer.GetPCLPage(n);
        return page ? page->Bytes() : QByteArray("<none>");
    }
};

TEST_F(Pages, FormFeedsEndPagesAndNeverReachTheOutput) {
    TPCLBuffer buffer;
    buffer.LoadFromString("A\x0c"
                          "B\x0c");
    buffer.ParseEntirePCL();
    ASSERT_EQ(buffer.GetPageCount(), 2);
    EXPECT_EQ(Page(buffer, 1), "A");
    EXPECT_EQ(Page(buffer, 2), "B");
    EXPECT_FALSE(buffer.GetPCLCommands().Bytes().contains('\x0c'));
    EXPECT_EQ(buffer.GetPCLPage(3), nullptr);
    EXPECT_EQ(buffer.GetPCLPage(-1), &buffer.Entire());
    EXPECT_EQ(buffer.GetPCLCommands().Position(), 0);

    // A second scan of the same buffer appends its pages.
    buffer.ParseEntirePCL();
    EXPECT_EQ(buffer.GetPageCount(), 4);
}

// The two-character commands whose final is no letter reach the page: a half-line feed moves
// everything after it down by half a line, clearing the margins lets text reach the edge.
TEST_F(Pages, HalfLineFeedAndClearedMarginsReachThePage) {
    TPCLBuffer buffer;
    buffer.LoadFromString("A" + Esc("=") + "B" + Esc("9") + "C\x0c");
    buffer.ParseEntirePCL();
    ASSERT_EQ(buffer.GetPageCount(), 1);
    EXPECT_EQ(Page(buffer, 1), "A" + Esc("=") + "B" + Esc("9") + "C");
}

TEST_F(Pages, PageSizeCommandsStartPagesAfterLetterOrLegal) {
    TPCLBuffer buffer;
    buffer.LoadFromString(Esc("&l2A") + "one" + Esc("&l3A") + "two");
    buffer.ParseEntirePCL();
    ASSERT_EQ(buffer.GetPageCount(), 2);
    EXPECT_EQ(Page(buffer, 1), Esc("&l2A") + "one");
    EXPECT_EQ(Page(buffer, 2), Esc("&l3A") + "two");
    EXPECT_EQ(buffer.GetPageSize(), "LGL");
    EXPECT_EQ(buffer.GetDefaultPageSize(), "LGL");

    TPCLBuffer a4;
    a4.LoadFromString(Esc("&l26A") + "one" + Esc("&l2A") + "two");
    a4.ParseEntirePCL();
    EXPECT_EQ(a4.GetPageCount(), 1);
    EXPECT_EQ(a4.GetPageSize(), "LTR");
}

TEST_F(Pages, PagesWithoutPrintableDataAreNotStored) {
    TPCLBuffer rectangles;
    rectangles.LoadFromString(Esc("*c100a20b0P") + "\x0c" + Esc("*c5a5b0P") + "\x0c");
    rectangles.ParseEntirePCL();
    EXPECT_EQ(rectangles.GetPageCount(), 0);

    TPCLBuffer trailing;
    trailing.LoadFromString("text\x0c" + Esc("E"));
    trailing.ParseEntirePCL();
    EXPECT_EQ(trailing.GetPageCount(), 1);

    TPCLBuffer raster;
    raster.LoadFromString(Esc("*b0W"));
    raster.ParseEntirePCL();
    EXPECT_EQ(raster.GetPageCount(), 1);
}

TEST_F(Pages, DuplexIsTheLastValueOfTheScan) {
    TPCLBuffer duplex;
    duplex.LoadFromString(Esc("&l2S") + "a" + Esc("&l1S") + "b");
    duplex.ParseEntirePCL();
    EXPECT_EQ(duplex.CanDuplexThisForm(), 1);

    TPCLBuffer simplex;
    simplex.LoadFromString("a");
    simplex.ParseEntirePCL();
    EXPECT_EQ(simplex.CanDuplexThisForm(), -1);
}

// Printed page by page, page 2 has neither command: it is not duplex, and keeps legal paper.
TEST_F(Pages, PrintedPageTakesItsOwnDuplexAndKeepsAnEarlierPageSize) {
    TPCLBuffer buffer;
    buffer.LoadFromString(Esc("&l3A") + Esc("&l1S") + "one\x0c" + "two");
    buffer.ParseEntirePCL();
    ASSERT_EQ(buffer.GetPageCount(), 2);
    const TPrintedPageSetup first = PrintedPageSetup(Page(buffer, 1), "LTR");
    EXPECT_EQ(first.size, "LGL");
    EXPECT_TRUE(first.duplex);
    const TPrintedPageSetup second = PrintedPageSetup(Page(buffer, 2), first.size);
    EXPECT_EQ(second.size, "LGL");
    EXPECT_FALSE(second.duplex);
}

TEST_F(Pages, MacroIsDrawnWhereItIsExecuted) {
    const QByteArray pcl = Esc("&f5Y") + Esc("&f0X") + "Hello" + Esc("&f1X") + Esc("*p1500Y") + Esc("&f2X");
    const QImage image = DrawViewerWay(pcl);
    const QRect dark = DarkBounds(image);
    ASSERT_FALSE(dark.isEmpty());
    // Executed with the cursor at 1500 below the top margin (150): the text sits just above.
    EXPECT_GT(dark.top(), 1550);
    EXPECT_LT(dark.bottom(), 1700);
}

TEST_F(Pages, MacroExecutionOutputGoesToTheExpandedStreamOnly) {
    TPCLBuffer buffer;
    buffer.LoadFromString(Esc("&f7Y") + Esc("&f0X") + Esc("*p10X") + Esc("&f1X") + "a" + Esc("&f2X") + "b");
    buffer.ParseEntirePCL();
    ASSERT_EQ(buffer.GetPageCount(), 1);
    const QByteArray definition = Esc("&f7Y") + Esc("&f0X") + Esc("*p10X") + Esc("&f1X");
    EXPECT_EQ(Page(buffer, 1), definition + "a" + Esc("&f2X") + "b");
    // The nested scan re-emits the recorded body (its commands, ending with the stop command).
    EXPECT_EQ(buffer.GetPCLCommands().Bytes(), definition + "a" + Esc("&f2X") + Esc("*p10X") + Esc("&f1X") + "b");
    EXPECT_EQ(buffer.Current().pclCursorX, 10);
}

TEST_F(Pages, ResetAndDeleteFreeMacros) {
    const QByteArray define = Esc("&f5Y") + Esc("&f0X") + "Hello" + Esc("&f1X");
    EXPECT_TRUE(DarkBounds(DrawViewerWay(define + Esc("&f2X"))).isValid());
    EXPECT_FALSE(DarkBounds(DrawViewerWay(define + Esc("E") + Esc("&f2X"))).isValid());
    EXPECT_FALSE(DarkBounds(DrawViewerWay(define + Esc("&f8X") + Esc("&f2X"))).isValid());
    EXPECT_FALSE(DarkBounds(DrawViewerWay(Esc("&f9Y") + Esc("&f2X"))).isValid());
}

TEST_F(Pages, MacrosThatCallThemselvesEnd) {
    // The body executes its own ID twice: without a bound this never ends.
    const QByteArray pcl = Esc("&f1Y") + Esc("&f0X") + "x" + Esc("&f2X") + Esc("&f2X") + Esc("&f1X") + Esc("&f2X") +
                           "end";
    TPCLBuffer buffer;
    buffer.LoadFromString(pcl);
    buffer.ParseEntirePCL();
    EXPECT_EQ(buffer.GetPageCount(), 1);
    EXPECT_GT(buffer.GetPCLCommands().Size(), pcl.size());
}

TEST_F(Pages, PageDrawnAloneStartsFromTheResetStateAfterAnEarlierScan) {
    // The whole-stream scan ends with a macro ID set and the cursor far down the page; the
    // page drawn afterwards must still start at the reset cursor.
    TPCLBuffer buffer;
    buffer.LoadFromString("AB" + Esc("&f5Y") + Esc("*p3000Y"));
    buffer.ParseEntirePCL();
    ASSERT_EQ(buffer.GetPageCount(), 1);
    const QImage image = DrawViewerPage(Page(buffer, 1), false, "LTR").image.convertToFormat(QImage::Format_RGB32);
    const QRect dark = DarkBounds(image);
    ASSERT_TRUE(dark.isValid());
    EXPECT_LT(dark.bottom(), 400);
    EXPECT_EQ(buffer.Current().pclMacroID, 5);
}

// A rule of the macro 5 at (1000, 1000); the pages below draw it in each way a macro runs.
TEST_F(Pages, MacrosRunByCallOverlayAndOnLaterPages) {
    const QByteArray define = Esc("&f5Y") + Esc("&f0X") + Esc("*p1000x1000Y") + Esc("*c40a40b0P") + Esc("&f1X");
    const QRect rule(50 + 1000, 150 + 1000, 40, 40);
    const auto ruleAt = [&](const QImage& page) { return DarkBounds(page.copy(rule.adjusted(-5, -5, 5, 5))); };
    // Call (3) runs it as execute (2) does.
    EXPECT_EQ(DarkBounds(DrawViewerWay(define + Esc("&f3X"))), rule);
    EXPECT_EQ(DarkBounds(DrawViewerWay(define + Esc("&f2X"))), rule);

    // The automatic overlay (4) is drawn at the end of every page until it is switched off (5).
    const QByteArray overlay = define + Esc("&f4X") + "page one\f" + "page two\f" + Esc("&f5X") + "page three";
    TPCLFile file;
    {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QFile out(dir.filePath("overlay.pcl"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(overlay);
        out.close();
        file.Load(out.fileName());
    }
    ASSERT_EQ(file.PageCount(), 3);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const TRenderedPage page = DrawViewerPage(file.Page(n), true, "LTR", file.PagesBefore(n));
        EXPECT_EQ(ruleAt(page.image.convertToFormat(QImage::Format_RGB32)).isValid(), n < 3);
    }
    // Drawn alone, a later page does not know the macro; with the pages before it, it does.
    const QByteArray secondPage = Esc("&f5Y") + Esc("&f2X") + "x";
    EXPECT_FALSE(ruleAt(DrawViewerPage(secondPage, true, "LTR").image.convertToFormat(QImage::Format_RGB32)).isValid());
    EXPECT_TRUE(ruleAt(DrawViewerPage(secondPage, true, "LTR", {define + "first page"})
                           .image.convertToFormat(QImage::Format_RGB32))
                    .isValid());
    // Text recorded into a macro on an earlier page is drawn on the later one.
    const QByteArray textMacro = Esc("&f6Y") + Esc("&f0X") + Esc("*p0x1500Y") + "FORM LABEL" + Esc("&f1X");
    const QImage later = DrawViewerPage(Esc("&f6Y") + Esc("&f2X"), true, "LTR", {textMacro + "first page"})
                             .image.convertToFormat(QImage::Format_RGB32);
    const QRect label = DarkBounds(later);
    ASSERT_TRUE(label.isValid());
    EXPECT_NEAR(label.bottom(), 150 + 1500 + 10, 12);
}

// The viewer's sheet is the form's: letter for "LTR" in any case, legal for every other size; a
// black-and-white page is 1 bit, a colour page 8 bits with Courier fill data in blue and bold.
TEST_F(Pages, ViewerDrawsOnTheFormsSheetAtItsDepth) {
    struct Case {
        bool colour;
        const char* size;
        QSize sheet;
        QImage::Format format;
    };
    const Case cases[] = {
        {false, "LTR", {2450, 3300}, QImage::Format_Mono}, {false, "letter", {2450, 3300}, QImage::Format_Mono},
        {false, "LGL", {2450, 4200}, QImage::Format_Mono}, {false, "", {2450, 4200}, QImage::Format_Mono},
        {true, "LTR", {2450, 3300}, QImage::Format_RGB32}, {true, "A4", {2450, 4200}, QImage::Format_RGB32},
    };
    // Courier 12 point: one character at the reset cursor, its cell 50 dots wide from dot 50.
    const QByteArray courier = Esc("(s0p10h12v0s0b3T") + "MMMM";
    const QRect cell(50, 150, 200, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const QImage page = DrawViewerPage(courier, c.colour, c.size).image;
        EXPECT_EQ(page.size(), c.sheet);
        EXPECT_EQ(page.format(), c.format);
        int blue = 0, dark = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor dot = page.pixelColor(x, y);
                dark += dot.lightness() < 160;
                blue += dot.blue() > dot.red() + 100;
            }
        EXPECT_GT(dark, 300);
        EXPECT_EQ(blue > dark / 2, c.colour);
    }
}

// A printed page takes its own size command, plain or combined, else the size before it; it is
// printed on both sides only when it asks for that itself.
TEST_F(Pages, PrintedPageTakesItsOwnSizeElseTheOneBefore) {
    struct Case {
        QByteArray page;
        const char* before;
        const char* size;
        bool duplex;
    };
    const Case cases[] = {
        {"text", "LGL", "LGL", false},
        {"text", "LTR", "LTR", false},
        {Esc("&l2A") + "text", "LGL", "LTR", false},
        {Esc("&l3A") + "text", "LTR", "LGL", false},
        {Esc("&l2a0o66F") + "text", "LGL", "LTR", false},
        {Esc("&l1S") + Esc("&l3A") + "text", "LTR", "LGL", true},
        {Esc("&l0S") + "text", "LTR", "LTR", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page.toStdString());
        const TPrintedPageSetup setup = PrintedPageSetup(c.page, c.before);
        EXPECT_EQ(setup.size, QByteArray(c.size));
        EXPECT_EQ(setup.duplex, c.duplex);
    }
}

} // namespace

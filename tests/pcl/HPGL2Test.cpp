#include <gtest/gtest.h>

#include "pcl/PCLTestSupport.h"

namespace {

class HPGL2 : public ::testing::Test {
protected:
    void SetUp() override { EnsureGuiApplication(); }
    // A page that starts HP-GL/2 at the cursor (100, 100) and anchors the picture frame there.
    static QByteArray Plot(const QByteArray& commands) {
        return Esc("*p100x100Y") + Esc("*c0T") + Esc("%1B") + commands + Esc("%0A");
    }
};

// Plotter units are 1016 per inch; the frame's origin is its bottom-left corner. The frame
// anchored at cursor (100, 100) has its top-left at page (50 + 100, 150 + 100) and is
// 3000 dots (10 inches) high, so plotter y 0 is page y 250 + 3000 = 3250.
TEST_F(HPGL2, LinesLandInThePictureFrame) {
    const QImage page = DrawViewerWay(Plot("IN;SP1;PW0.1;PA1016,1016;PD3048,1016;"), 0);
    const QRect line = DarkBounds(page);
    ASSERT_TRUE(line.isValid());
    EXPECT_NEAR(line.left(), 150 + 300, 2);
    EXPECT_NEAR(line.right(), 150 + 900, 2);
    EXPECT_NEAR(line.center().y(), 3250 - 300, 2);
    EXPECT_LE(line.height(), 3);
}

TEST_F(HPGL2, CommandsAreNotDrawnAsTextAndPassThrough) {
    const QByteArray pcl = Esc("%0B") + "IN;SP0;PA100,100;PD200,200;" + Esc("%0A");
    EXPECT_FALSE(DarkBounds(DrawViewerWay(pcl)).isValid());
    EXPECT_TRUE(Expanded(pcl + "x").contains("IN;SP0;PA100,100;PD200,200;"));
    // Pen 0 draws nothing; pen 1 does.
    EXPECT_TRUE(DarkBounds(DrawViewerWay(Esc("%0B") + "IN;SP1;PA100,100;PD2000,2000;" + Esc("%0A"))).isValid());
}

TEST_F(HPGL2, ShapesAndFills) {
    // A 1-inch square polygon filled solid, and a circle of half an inch around its middle
    // drawn with a thin pen beside it.
    const QImage filled = DrawViewerWay(Plot("IN;SP1;PA0,0;PM0;PD1016,0,1016,1016,0,1016,0,0;PM2;FP;"));
    EXPECT_NEAR(DarkBounds(filled).width(), 300, 3);
    EXPECT_NEAR(DarkBounds(filled).height(), 300, 3);
    EXPECT_TRUE(IsDark(filled, 150 + 150, 3250 - 150));

    const QImage circle = DrawViewerWay(Plot("IN;SP1;PW0.1;PA2032,2032;CI508;"));
    const QRect ring = DarkBounds(circle);
    EXPECT_NEAR(ring.width(), 300, 4);
    EXPECT_NEAR(ring.center().x(), 150 + 600, 2);
    EXPECT_NEAR(ring.center().y(), 3250 - 600, 2);
    EXPECT_FALSE(IsDark(circle, ring.center().x(), ring.center().y()));

    // Shading 30 is a gray fill, not black.
    const QImage gray = DrawViewerWay(Plot("IN;SP1;FT10,30;PA0,0;RR1016,1016;"));
    const QRgb inside = gray.pixel(150 + 150, 3250 - 150);
    EXPECT_GT(qGray(inside), 100);
    EXPECT_LT(qGray(inside), 230);

    // Hatching: lines with white between them.
    const QImage hatched = DrawViewerWay(Plot("IN;SP1;PW0.1;FT3,127,0;PA0,0;RR1016,1016;"));
    int dark = 0;
    DarkBounds(hatched.copy(150, 2950, 300, 300), &dark);
    EXPECT_GT(dark, 300);
    EXPECT_LT(dark, 300 * 300 / 3);
}

// Hatch lines are laid from the user origin, not from the filled box: every 254 units (75 dots)
// up from the frame's bottom (page y 3250), whatever box they fill. The box here starts at 127
// units; lines laid from its middle (635) would run at 381, 635 and 889 units instead. The
// thinnest pen (PW0) draws them 3 dots wide, so they still show at a screen's 100 dpi (one dot
// would not).
TEST_F(HPGL2, HatchingIsLaidFromTheOriginWithAVisibleThinnestPen) {
    const QImage page = DrawViewerWay(Plot("IN;SP1;PW0;FT3,254,0;PA127,127;RR1016,1016;"));
    const int x = 150 + (127 + 508) * 300 / 1016; // the box's middle, 337
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        const int y = 3250 - 75 * k;
        // 3 dots wide about the line: two whole dots dark, the half dots on either side gray
        EXPECT_TRUE(IsDark(page, x, y - 1) && IsDark(page, x, y));
        EXPECT_FALSE(IsDark(page, x, y + 37)); // half way to the line below
    }
    EXPECT_FALSE(IsDark(page, x, 3250 - 112)); // 381 units: not a line
}

TEST_F(HPGL2, DrawingStopsAtThePictureFrame) {
    const QImage page = DrawViewerWay(Plot("IN;SP1;PA0,0;RR50000,50000;"), 0);
    const QRect ink = DarkBounds(page);
    EXPECT_EQ(ink.top(), 250);
    EXPECT_EQ(ink.left(), 150);
}

// Label origins: 1 puts the start of the baseline on the pen, 3 the top-left, 7 the end of
// the baseline, 5 the middle.
TEST_F(HPGL2, LabelsAtEachOrigin) {
    const auto label = [](const char* origin) {
        return DarkBounds(
            DrawViewerWay(Plot(QByteArray("IN;SP1;SI0.3,0.4;PA3048,3048;LO") + origin + ";LBHHHH\x03;"), 0));
    };
    const int penX = 150 + 900, penY = 3250 - 900;
    const QRect o1 = label("1"), o3 = label("3"), o5 = label("5"), o7 = label("7"), o9 = label("9");
    EXPECT_NEAR(o1.left(), penX, 10);
    EXPECT_NEAR(o1.bottom(), penY, 3);
    EXPECT_NEAR(o3.top(), penY, 10);
    EXPECT_NEAR(o3.left(), penX, 10);
    EXPECT_NEAR(o7.right(), penX, 10);
    EXPECT_NEAR(o7.bottom(), penY, 3);
    EXPECT_NEAR(o9.right(), penX, 10);
    EXPECT_NEAR(o9.top(), penY, 10);
    EXPECT_NEAR(o5.center().x(), penX, 10);
    EXPECT_NEAR(o5.center().y(), penY, 10);
    // The label's text is four characters of 0.3 cm cells widened by half: about 4 x 53 dots.
    EXPECT_NEAR(o1.width(), 4 * 0.3 * 1.5 / 2.54 * 300, 40);
}

// Runaway numbers are drawn as far as they can be seen, without wrapping round or hanging.
// Character cells of SI0.3,0.4 are 0.3 x 1.5 / 2.54 x 300 = 53 dots wide and 71 high; lines are
// twice the character height apart (0.8 / 2.54 x 300 = 94 dots); a font chosen by SD has lines
// 1.2 times its point size apart (24 points: 100 dots). ES1 adds a cell after each character, ES0,1 a
// line between lines; with TD1 a line feed is printed as a character and moves nothing down.
TEST_F(HPGL2, LabelExtraSpaceAndTransparentData) {
    const auto label = [](const QByteArray& commands) {
        return DarkBounds(DrawViewerWay(Plot("IN;SP1;SI0.3,0.4;PA3048,3048;" + commands + "\x03;"), 0));
    };
    const QRect plain = label("LBHH"), spaced = label("ES1;LBHH");
    EXPECT_NEAR(spaced.width() - plain.width(), 53, 3);
    const QRect twoLines = label("LBH\nH"), doubled = label("ES0,1;LBH\nH"), oneLine = label("TD1;LBH\nH");
    EXPECT_NEAR(twoLines.height() - plain.height(), 94, 3);
    EXPECT_NEAR(doubled.height() - plain.height(), 2 * 94, 4);
    EXPECT_NEAR(oneLine.height(), plain.height(), 2);
    // the line feed took a cell: the second H stands two cells after the first
    EXPECT_NEAR(oneLine.width() - plain.width(), 53, 3);
    const auto chosen = [](const QByteArray& commands) {
        return DarkBounds(DrawViewerWay(Plot("IN;SP1;SD2,1,4,20;PA3048,3048;" + commands + "\x03;"), 0));
    };
    EXPECT_NEAR(chosen("LBH\nH").height() - chosen("LBH").height(), 100, 3);
    EXPECT_NEAR(chosen("ES0,0.5;LBH\nH").height() - chosen("LBH").height(), 150, 3);
    // In a proportional font a control code printed with TD1 has no glyph and takes a space's room.
    const auto proportional = [](const QByteArray& text) {
        return DarkBounds(DrawViewerWay(Plot("IN;SP1;SD2,1,4,20;PA3048,3048;TD1;LB" + text + "\x03;"), 0));
    };
    EXPECT_EQ(proportional("A\x01\x02" "A"), proportional("A  A"));
}

// A proportional label advances by the printer's widths of its face, 20 points being 83.3 dots:
// a space is 346 / 1041.7 of the em in CG Univers (27.7 dots) and 307 / 1041.7 in CG Times
// (24.6 dots), where the faces drawn in their place have 0.278 and 0.25. The stick font is
// printed as Univers.
TEST_F(HPGL2, ProportionalLabelsAdvanceByThePrintersWidths) {
    struct Case {
        const char* font;
        double fourSpaces;
    } const cases[] = {
        {"SD2,1,4,20,7,4148;", 4 * 27.7},
        {"SD2,1,4,20;", 4 * 27.7},
        {"SD2,1,4,20,7,4101;", 4 * 24.6},
    };
    for (const Case& k : cases) {
        const auto width = [&](const QByteArray& text) {
            return DarkBounds(DrawViewerWay(Plot(QByteArray("IN;SP1;") + k.font + "PA3048,3048;LB" + text + "\x03;"), 0))
                .width();
        };
        EXPECT_NEAR(width("I    I") - width("II"), k.fourSpaces, 3) << k.font;
    }
    // The symbol set names the glyph: PC-8's 0xDB is a full block, Roman-8's a capital letter.
    const auto inkShare = [](const QByteArray& font) {
        const QImage page = DrawViewerWay(Plot("IN;SP1;" + font + "PA3048,3048;LB\xDB\x03;"), 0);
        const QRect box = DarkBounds(page);
        int dark = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                dark += qGray(page.pixel(x, y)) < 128;
        return double(dark) / (box.width() * box.height());
    };
    EXPECT_GT(inkShare("SD1,341,2,1,4,20;"), 0.9);
    EXPECT_LT(inkShare("SD1,277,2,1,4,20;"), 0.6);
}

TEST_F(HPGL2, HugeNumbersStayOnTheirSideOfThePage) {
    const QImage page = DrawViewerWay(
        Plot("IN;SP1;PA0,0;PD1000000000,0;PU;FT3,0.0001;PA0,0;RR1000000000,1016;AA0,0,1e9;CI-1e12;"), 0);
    const QRect ink = DarkBounds(page);
    ASSERT_TRUE(ink.isValid());
    // Everything starts at the frame's origin and runs right and up from it.
    EXPECT_GE(ink.left(), 150 - 3);
    EXPECT_LE(ink.bottom(), 3250 + 3);
}

// A label runs in its direction (DI): up the page for 0,1; SR sizes it in percent of P1-P2.
TEST_F(HPGL2, LabelDirectionAndRelativeSize) {
    const auto label = [](const QByteArray& commands) {
        return DarkBounds(DrawViewerWay(Plot("IN;SP1;SI0.3,0.4;PA3048,3048;" + commands + "LBHHHHHHHH\x03;"), 0));
    };
    const QRect along = label(""), up = label("DI0,1;");
    EXPECT_GT(along.width(), 3 * along.height());
    EXPECT_GT(up.height(), 3 * up.width());
    EXPECT_NEAR(up.bottom(), 3250 - 900, 10);    // it starts at the pen (less the side bearing) and rises
    EXPECT_NEAR(up.height(), along.width(), 6);
    // The frame is 2400 x 3000 dots; SR 1,1 makes cells of 1% of that, widened by half:
    // 24 x 1.5 = 36 dots a character.
    const QRect relative = label("SR1,1;");
    EXPECT_NEAR(relative.width(), 7 * 36 + 24, 20);
}

// ESC%1A leaves the PCL cursor where the pen is.
TEST_F(HPGL2, CursorFollowsThePenBack) {
    TPCLBuffer buffer;
    DrawViewerWay(buffer, Esc("*p100x100Y") + Esc("*c0T") + Esc("%1B") + "IN;PA1016,2032;" + Esc("%1A"));
    EXPECT_NEAR(buffer.Current().pclCursorX, 100 + 300, 1);
    EXPECT_NEAR(buffer.Current().pclCursorY, 100 + 3000 - 600, 1);
}

} // namespace

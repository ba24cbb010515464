#include <gtest/gtest.h>

#include "docset/DocSet.h"
#include "pcl/PCLTestSupport.h"
#include "pcl/SymbolSets.h"
#include "platform/Prompt.h"
#include "viewer/ViewerMath.h"

namespace {

class Draw : public ::testing::Test {
protected:
    void SetUp() override { EnsureGuiApplication(); }

    static std::int32_t CursorXAfter(const QByteArray& pcl) {
        TPCLBuffer buffer;
        DrawViewerWay(buffer, pcl);
        return buffer.Current().pclCursorX;
    }

    static QByteArray Raster(const QByteArray& bytes) {
        return Esc(QByteArray("*b" + QByteArray::number(bytes.size()) + "W").constData()) + bytes;
    }
};

TEST_F(Draw, WidthTablesHoldTheirTellingEntries) {
    const auto arial = [](char c) { return TPCLBuffer::TableWidth(0, 0, false, std::uint8_t(c)); };
    const auto times = [](char c) { return TPCLBuffer::TableWidth(1, 0, false, std::uint8_t(c)); };
    EXPECT_EQ(arial('A'), 300);
    EXPECT_EQ(times('A'), 307);
    EXPECT_EQ(arial('M'), 376);
    EXPECT_EQ(times('M'), 349);
    EXPECT_EQ(arial('W'), 392);
    EXPECT_EQ(times('W'), 415);
    EXPECT_EQ(arial('a'), 184);
    EXPECT_EQ(times('a'), 223);
    EXPECT_EQ(arial('i'), 115);
    EXPECT_EQ(times('i'), 100);
    EXPECT_EQ(arial('0'), 207);
    EXPECT_EQ(times('0'), 261);
    for (int family = 0; family < 2; ++family)
        for (int style = 0; style < 4; ++style)
            for (bool pc8 : {false, true})
                EXPECT_EQ(TPCLBuffer::TableWidth(family, style, pc8, '.'), 138);
    // The Arial tables differ by style.
    EXPECT_NE(TPCLBuffer::TableWidth(0, 0, false, 'b'), TPCLBuffer::TableWidth(0, 1, false, 'b'));
}

TEST_F(Draw, TextAdvancesByTheWidthRules) {
    const int b = TPCLBuffer::TableWidth(0, 0, false, 'B');
    // Univers is drawn as Arial with the Arial table: 36 for "A" at 12 points.
    EXPECT_EQ(CursorXAfter(Esc("(s4148T") + "AB"), 36 + qRound(0.12 * b));
    // A space in fixed spacing takes the HMI; in proportional spacing 123 for Arial.
    EXPECT_EQ(CursorXAfter(Esc("(s4148T") + "A B"), 36 + 30 + qRound(0.12 * b));
    EXPECT_EQ(CursorXAfter(Esc("(s1p4148T") + "A B"), 36 + 15 + qRound(0.12 * b));
    // CG Times uses the Times table; bold picks the bold table.
    EXPECT_EQ(CursorXAfter(Esc("(s4101T") + "W"), qRound(0.12 * 415));
    EXPECT_EQ(CursorXAfter(Esc("(s3b4148T") + "b"),
              qRound(0.12 * TPCLBuffer::TableWidth(0, 1, false, 'b')));
    // PC-8 symbol set picks the PC-8 table.
    EXPECT_EQ(CursorXAfter(Esc("(10U") + Esc("(s4148T") + "\x80"),
              qRound(0.12 * TPCLBuffer::TableWidth(0, 0, true, 0x80)));
    // Courier advances by the HMI, and a pitch command changes it.
    EXPECT_EQ(CursorXAfter("AB"), 60);
    EXPECT_EQ(CursorXAfter(Esc("(s12H") + "AB"), 50);
    // A carriage return puts the cursor back to the margin.
    EXPECT_EQ(CursorXAfter("ABC\rA"), 30);
}

TEST_F(Draw, InstalledFontsAreUpperCased) {
    TPCLBuffer buffer;
    EXPECT_TRUE(buffer.InstalledFonts().contains(QStringLiteral("LIBERATION SANS")));
    for (const QString& name : buffer.InstalledFonts())
        EXPECT_EQ(name, name.toUpper());
}

TEST_F(Draw, CourierTextTakesTheFillColourOnColourPages) {
    const QByteArray pcl = Esc("(s3B") + "WWWW";
    const QImage colour = DrawViewerWay(pcl, 0xFF0000);
    int blue = 0;
    for (int y = 100; y < 250; ++y)
        for (int x = 40; x < 200; ++x) {
            const QRgb p = colour.pixel(x, y);
            if (qBlue(p) > 200 && qRed(p) < 80 && qGreen(p) < 80)
                ++blue;
        }
    EXPECT_GT(blue, 100);

    TPCLBuffer mono;
    mono.SetFillColor(0);
    mono.LoadFromString(pcl);
    mono.ParseEntirePCL(true);
    const QImage bits = mono.GetImage(false, 1, "LTR");
    EXPECT_EQ(bits.format(), QImage::Format_Mono);
    EXPECT_TRUE(DarkBounds(bits.convertToFormat(QImage::Format_RGB32)).isValid());
    EXPECT_NE(colour.format(), QImage::Format_Mono);
}

TEST_F(Draw, CourierIsBoldOnTheScreenOnly) {
    TPCLBuffer buffer;
    buffer.LoadFromString("MMMMMMMMMM");
    buffer.ParseEntirePCL(false);
    int screen = 0, printed = 0;
    DarkBounds(buffer.GetImage(false, 1, "LTR").convertToFormat(QImage::Format_RGB32), &screen);
    DarkBounds(buffer.GetImage(true, 1, "LTR").convertToFormat(QImage::Format_RGB32), &printed);
    EXPECT_GT(printed, 0);
    EXPECT_GT(screen, printed);
}

TEST_F(Draw, PatternOneDrawsWhiteText) {
    const QByteArray bar = Esc("*p0x100Y") + Esc("*c600a200b0P") + Esc("*p0x230Y");
    const auto whiteInsideBar = [](const QImage& image) {
        int n = 0;
        for (int y = 250; y < 450; ++y)
            for (int x = 50; x <= 650; ++x)
                n += qGray(image.pixel(x, y)) > 200;
        return n;
    };
    EXPECT_EQ(whiteInsideBar(DrawViewerWay(bar + "HHHH")), 0);
    EXPECT_GT(whiteInsideBar(DrawViewerWay(bar + Esc("*v1T") + "HHHH")), 100);
}

// Where a rule lands: the page origin is 50 dots from the left edge and the top margin
// (150 dots by default) below the top; the first line's baseline is three quarters of a
// line (50 dots at 6 lines per inch) below the top margin. The viewer and the printed page
// put it in the same place.
TEST_F(Draw, RulesLandWhereThePrinterPutsThem) {
    struct Case {
        const char* name;
        QByteArray pcl;
        QPoint topLeft;
    };
    const QByteArray rule = Esc("*c20a10b0P");
    // A mark far below makes the page printable; only the top of the page is looked at.
    const QByteArray mark = Esc("*p0x2900Y") + ".";
    const auto ruleBounds = [](const QImage& page) {
        return DarkBounds(page.convertToFormat(QImage::Format_RGB32).copy(0, 0, 2450, 2000));
    };
    const Case cases[] = {
        {"reset cursor", rule, {50, 150 + 38}},
        {"top margin 0 lines", Esc("&l0E") + rule, {50, 0 + 38}},
        {"absolute position", Esc("&a0L") + Esc("*p300x600Y") + rule, {50 + 300, 150 + 600}},
        {"carriage return to a 10-column margin", Esc("&a10L") + "\r" + rule, {50 + 10 * 30, 150 + 38}},
        {"absolute X counts from the page, not the margin", Esc("&a10L") + Esc("*p0x0Y") + rule, {50, 150}},
        {"row 2", Esc("&a2R") + rule, {50, 150 + 38 + 2 * 50}},
        // -180 decipoints = -75 dots across, 36 decipoints = 15 dots down
        {"registration", Esc("&l-180u36Z") + Esc("*p100x0Y") + rule, {50 - 75 + 100, 150 + 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ruleBounds(DrawViewerWay(c.pcl + mark)), QRect(c.topLeft, QSize(21, 10)));
        TPCLBuffer printed;
        printed.LoadFromString(c.pcl + mark);
        printed.ParseEntirePCL(false);
        EXPECT_EQ(ruleBounds(printed.GetImage(true, 1, "LTR")), QRect(c.topLeft, QSize(21, 10)));
    }
}

// A note anchored inside a ruled box stays inside it on screen and on paper. The box's rules
// run from (300, 500) to (900, 623) in page dots, each a dot wider than asked as every fill is
// (see RectangleFills); at zoom 100 a screen pixel is a dot, with the 50/150 dot margins before
// it, so the inside of the box is x 354-946 and y 653-769 on both pictures. The note "ABC" is
// anchored at (320, 590): on screen its corner stands at (320 + 50, 590 + 150 + 10 - 50) =
// (370, 700), its line is 50 px high and its three characters at 10 per inch 90 px long; on
// paper it is 10-point Courier with its baseline at 590 + 150 = 740, starting at x 370.
TEST_F(Draw, NoteInARuledBoxStaysInItOnScreenAndOnPaper) {
    const QByteArray form = Esc("*p300x500Y") + Esc("*c600a3b0P") + Esc("*p300x620Y") + Esc("*c600a3b0P") +
                            Esc("*p300x500Y") + Esc("*c3a123b0P") + Esc("*p897x500Y") + Esc("*c3a123b0P");
    const QRect inside(354, 653, 946 - 354 + 1, 769 - 653 + 1);
    TDocSetAnnotation note;
    note.DocSetAnnotation("ABC", 320, 590, "u1", "01/02/2026", "10:11:12");

    const QImage screen = DrawViewerWay(form);
    EXPECT_EQ(DarkBounds(screen.copy(inside)), QRect()) << "the box is empty inside";
    EXPECT_EQ(DarkBounds(screen), QRect(350, 650, 601, 123));
    const QRect onScreen(NoteTopLeft(QPoint(320, 590), 100), QSize(90, AnnotationHeight(100)));
    EXPECT_EQ(onScreen, QRect(370, 700, 90, 50));
    EXPECT_TRUE(inside.contains(onScreen));

    TPCLBuffer printed;
    printed.LoadFromString(form + note.GetAsPCL());
    printed.ParseEntirePCL(false);
    const QImage paper = printed.GetImage(true, 1, "LTR").convertToFormat(QImage::Format_RGB32);
    const QRect ink = DarkBounds(paper.copy(inside)).translated(inside.topLeft());
    ASSERT_TRUE(ink.isValid()) << "the note is printed inside the box";
    EXPECT_NEAR(ink.left(), 370, 4);
    EXPECT_NEAR(ink.bottom(), 740, 2);
    EXPECT_TRUE(onScreen.contains(ink)) << "printed at " << ink.x() << "," << ink.y() << " " << ink.width() << "x"
                                        << ink.height();
}

// Text stands on the cursor's line in every face, as the printer prints it: an H at
// ESC*p300x600Y has its last row of ink just above y 150 + 600 = 750, its first column near
// x 50 + 300 = 350 (the face's side bearing), on screen and on paper.
TEST_F(Draw, TextStandsOnTheCursorLine) {
    const struct {
        const char* face;
        QByteArray select;
    } faces[] = {
        {"Courier", Esc("(s0p10h12v0s0b4099T")},
        {"Courier bold", Esc("(s0p10h12v0s3b4099T")},
        {"Univers", Esc("(s1p12v0s0b4148T")},
        {"CG Times italic", Esc("(s1p12v1s0b4101T")},
        {"Line printer", Esc("(s0p16.67h8.5v0s0b0T")},
    };
    for (const auto& f : faces) {
        const QByteArray pcl = f.select + Esc("*p300x600Y") + "H";
        const QRect screen = DarkBounds(DrawViewerWay(pcl));
        EXPECT_NEAR(screen.bottom(), 749, 1) << f.face;
        EXPECT_NEAR(screen.left(), 350, 12) << f.face;
        TPCLBuffer printed;
        printed.LoadFromString(pcl);
        printed.ParseEntirePCL(false);
        EXPECT_NEAR(DarkBounds(printed.GetImage(true, 1, "LTR").convertToFormat(QImage::Format_RGB32)).bottom(), 749, 1)
            << f.face << " printed";
    }
}

TEST_F(Draw, RectangleFills) {
    int count = 0;
    const QImage bar = DrawViewerWay(Esc("*c100a20b0P"));
    EXPECT_EQ(DarkBounds(bar, &count), QRect(50, 188, 101, 20));
    EXPECT_EQ(count, 101 * 20);
    // Zero width or height draws nothing; the cursor does not move.
    EXPECT_FALSE(DarkBounds(DrawViewerWay(Esc("*c100a0b0P"))).isValid());

    // Shading 100 is black; a level of 1 to 99 shows as the printer's pattern for its range
    // (gray = 255 x (100 - step) / 100); patterns are light gray.
    EXPECT_EQ(DrawViewerWay(Esc("*c100g100a20b2P")).pixel(100, 195), qRgb(0, 0, 0));
    const struct {
        int level;
        int gray;
    } shades[] = {
        {1, 250},  // step 2: 249.9
        {10, 237}, // step 7: 237.15
        {11, 214}, // step 16: 214.2
        {25, 176}, // step 31: 175.95
        {50, 125}, // step 51: 124.95
        {80, 74},  // step 71: 73.95
        {99, 26},  // step 90: 25.5
    };
    for (const auto& shade : shades) {
        const QByteArray fill = Esc(("*c" + QByteArray::number(shade.level) + "g100a20b2P").constData());
        EXPECT_EQ(qGray(DrawViewerWay(fill).pixel(100, 195)), shade.gray) << shade.level;
    }
    EXPECT_EQ(DrawViewerWay(Esc("*c100a20b3P")).pixel(100, 195), qRgb(0xC0, 0xC0, 0xC0));

    // On a 1-bit page a gray goes through the halftone screen, a 24 x 24 tile anchored to the
    // page whose 576 thresholds run 255 - floor(rank x 255 / 576). A dot is black where the gray
    // is below its threshold, so every whole tile of the fill holds the same number of black dots:
    //   level 25, gray 176: floor(rank x 255 / 576) < 79  for rank <= 178 -> 179 dots (31 %)
    //   level 90, gray 26:  floor(rank x 255 / 576) < 229 for rank <= 517 -> 518 dots (90 %)
    // The fill covers x 50-250, y 188-288; x 72-240 and y 192-264 are 7 x 3 whole tiles.
    for (const auto& [level, perTile] : {std::pair{25, 179}, std::pair{90, 518}}) {
        TPCLBuffer mono;
        const QByteArray fill = Esc(("*c" + QByteArray::number(level) + "g200a100b2P").constData());
        const QImage page = DrawViewerWay(mono, fill, 0);
        int dark = 0;
        DarkBounds(page.copy(72, 192, 7 * 24, 3 * 24), &dark);
        EXPECT_EQ(dark, 7 * 3 * perTile) << level;
        // The dots cluster: the tile's middle dot is black, the points halfway between dots white.
        EXPECT_TRUE(IsDark(page, 72 + 12, 192 + 12)) << level;
        if (level == 25)
            EXPECT_FALSE(IsDark(page, 72 + 12, 192)) << level;
    }
}

TEST_F(Draw, WhiteAndGrayFillsKeepBlackDots) {
    const QByteArray text = "Text" + Esc("*p0x100Y");
    const QImage plain = DrawViewerWay(text);
    EXPECT_EQ(DrawViewerWay(text + Esc("*c400a300b1P")), plain);
    const QImage grayed = DrawViewerWay(text + Esc("*c400a300b3P"));
    for (int y = 250; y < 400; ++y)
        for (int x = 100; x < 400; ++x)
            if (qGray(plain.pixel(x, y)) < 20) {
                ASSERT_LT(qGray(grayed.pixel(x, y)), 20) << x << "," << y;
            }
}

TEST_F(Draw, RasterModes) {
    int count = 0;
    // Mode 0: bit 7 of byte 0 is the cursor's dot, on the cursor line.
    QImage image = DrawViewerWay(Raster("\x81"));
    EXPECT_EQ(DarkBounds(image, &count), QRect(QPoint(50, 188), QPoint(57, 188)));
    EXPECT_EQ(count, 2);

    // Mode 1: pairs of (count, value).
    image = DrawViewerWay(Esc("*b1M") + Raster(QByteArray("\x02\xF0\x00", 3)));
    DarkBounds(image, &count);
    EXPECT_EQ(count, 12);

    // Mode 2: 0xFE repeats the next byte three times; the row lands one line above the cursor.
    image = DrawViewerWay(Esc("*b2M") + Raster("\xFE\xFF"));
    EXPECT_EQ(DarkBounds(image, &count), QRect(QPoint(50, 187), QPoint(73, 187)));
    EXPECT_EQ(count, 24);

    // Mode 3: delta rows against the seed row, placed where mode 2 places them.
    image = DrawViewerWay(Esc("*r1A") + Esc("*b3M") + Raster("\x21\xFF\xFF") + Raster(QByteArray("\x00\xF0", 2)));
    EXPECT_EQ(DarkBounds(image, &count), QRect(QPoint(50, 187), QPoint(73, 188)));
    EXPECT_EQ(count, 16 + 4 + 16);
    EXPECT_TRUE(IsDark(image, 58, 187));
    EXPECT_FALSE(IsDark(image, 50, 187));
    EXPECT_TRUE(IsDark(image, 50, 188));
    EXPECT_FALSE(IsDark(image, 54, 188));
}

TEST_F(Draw, RasterStartsAtThePageEdgeOrTheCursor) {
    EXPECT_EQ(DarkBounds(DrawViewerWay(Esc("*p300x300Y") + Esc("*r0A") + Raster("\x80"))).topLeft(),
              QPoint(50 + 0, 150 + 300));
    EXPECT_EQ(DarkBounds(DrawViewerWay(Esc("*p300x300Y") + Esc("*r1A") + Raster("\x80"))).topLeft(),
              QPoint(50 + 300, 150 + 300));
}

TEST_F(Draw, RasterBelow300DpiIsEnlargedToThePage) {
    int count = 0;
    const QImage image = DrawViewerWay(Esc("*t150R") + Esc("*r1A") + Raster("\x80") + Raster("\x80"));
    EXPECT_EQ(DarkBounds(image, &count), QRect(50, 188, 2, 4));
    EXPECT_EQ(count, 8);

    const QImage tiff = DrawViewerWay(Esc("*t75R") + Esc("*b2M") + Raster(QByteArray("\x00\x80", 2)));
    EXPECT_EQ(DarkBounds(tiff, &count), QRect(50, 187, 4, 4));
    EXPECT_EQ(count, 16);

    // A Y offset skips rows of the picture.
    const QImage skipped = DrawViewerWay(Esc("*t100R") + Raster("\x80") + Esc("*b2Y") + Raster("\x80"));
    EXPECT_EQ(DarkBounds(skipped, &count), QRect(50, 188, 3, 12));
    EXPECT_EQ(count, 18);
}

TEST_F(Draw, UnsupportedRasterModesAreReportedOnceAndNeverAsked) {
    // The drawing itself asks nothing: the viewer shows the warnings once for the page.
    TScriptedPrompt prompt;
    TPCLBuffer adaptive;
    EXPECT_FALSE(DarkBounds(DrawViewerWay(adaptive, Esc("*b5M") + Raster("\xFF\xFF"))).isValid());
    EXPECT_EQ(adaptive.Warnings(), QStringList{QStringLiteral("Adaptive compression image not displayed")});
    TPCLBuffer reserved;
    QByteArray rows = Esc("*b4M");
    for (int i = 0; i < 100; ++i)
        rows += Raster("\xFF");
    DrawViewerWay(reserved, rows);
    EXPECT_EQ(reserved.Warnings(), QStringList{QStringLiteral("Reserved")});
    EXPECT_TRUE(prompt.Texts().isEmpty());
}

TEST_F(Draw, TiffRowsOutsideTheBitmapRaise) {
    try {
        DrawViewerWay(Esc("*p0x5000Y") + Esc("*b2M") + Raster("\xFE\xFF"));
        FAIL() << "no exception";
    } catch (const EFatalPCLError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("DrawTIFFByteOnImage  Y: 5150  YY : 5149 vs 4200"));
    }
    // Rows of an enlarged picture are cut at the page edge.
    EXPECT_NO_THROW(DrawViewerWay(Esc("*p0x4180Y") + Esc("*t75R") + Esc("*b2M") + Raster("\xFE\xFF")));
    // Unencoded rows off the page are simply not drawn.
    EXPECT_FALSE(DarkBounds(DrawViewerWay(Esc("*p0x5000Y") + Raster("\xFF"))).isValid());
    // Dots left or right of the bitmap are not drawn in any mode.
    EXPECT_NO_THROW(DrawViewerWay(Esc("*p-500x100Y") + Esc("*b2M") + Raster("\x7F\xFF\xFF")));
}

TEST_F(Draw, LandscapeLetterSizes) {
    const QByteArray pcl = Esc("&l1O") + Esc("&l2A") + "landscape";
    TPCLBuffer viewer;
    viewer.LoadFromString(pcl);
    viewer.ParseEntirePCL(true);
    EXPECT_EQ(viewer.GetImage(false, 1, "LTR").size(), QSize(3300, 2550));

    TPCLBuffer printer;
    printer.LoadFromString(pcl);
    printer.ParseEntirePCL(false);
    EXPECT_EQ(printer.GetImage(true, 1, "LTR").size(), QSize(3300, 2550));

    TPCLBuffer legal;
    legal.LoadFromString(Esc("&l3A") + "legal");
    legal.ParseEntirePCL(true);
    EXPECT_EQ(legal.GetImage(false, 1, "LGL").size(), QSize(2450, 4200));
}

TEST_F(Draw, SignatureAreaOnTheScreenOnly) {
    const QByteArray pcl = "x" + Esc("(s100.200.400.300Z");
    const auto redDots = [](const QImage& image) {
        int n = 0;
        for (int y = 340; y < 460; ++y)
            for (int x = 140; x < 460; ++x) {
                const QRgb p = image.convertToFormat(QImage::Format_RGB32).pixel(x, y);
                n += qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
            }
        return n;
    };
    const QImage screen = DrawViewerWay(pcl);
    EXPECT_GT(redDots(screen), 1000);
    EXPECT_EQ(qRed(screen.pixel(150, 350)), 255);

    TPCLBuffer printer;
    printer.LoadFromString(pcl);
    printer.ParseEntirePCL(false);
    EXPECT_EQ(redDots(printer.GetImage(true, 1, "LTR")), 0);
    EXPECT_GT(redDots(printer.GetImage(false, 1, "LTR")), 1000);
    EXPECT_EQ(Expanded(pcl), pcl);
}

TEST_F(Draw, Underline) {
    // Text: a 2-dot line 5 dots below the cursor line, as long as the advance.
    QImage image = DrawViewerWay(Esc("&dD") + "AB" + Esc("&d@"));
    for (int x = 50; x <= 110; ++x)
        EXPECT_TRUE(IsDark(image, x, 194)) << x;
    EXPECT_FALSE(IsDark(image, 120, 194));
    // A horizontal move in dots underlines the distance moved.
    image = DrawViewerWay(Esc("&dD") + Esc("*p500X") + Esc("&d@"));
    EXPECT_EQ(DarkBounds(image), QRect(QPoint(50, 193), QPoint(550, 194)));
}

} // namespace

namespace {

TEST(SymbolSets, CodesNameTheGlyphsOfTheirSet) {
    struct Case {
        int number;
        char letter;
        std::uint8_t code;
        char16_t glyph;
    };
    const Case cases[] = {
        {277, 0, 0xDB, u'\u00DC'},   // Roman-8 (the reset value): U with diaeresis
        {8, 'U', 0xDB, u'\u00DC'},
        {10, 'U', 0xC4, u'\u2500'},  // PC-8 box drawing: horizontal line
        {10, 'U', 0xB3, u'\u2502'},  // vertical line
        {10, 'U', 0xC9, u'\u2554'},  // double top-left corner
        {10, 'U', 0x01, u'\u263A'},  // the control codes have pictures
        {19, 'U', 0x80, u'\u20AC'},  // Windows 3.1 Latin 1
        {0, 'N', 0xE9, u'\u00E9'},   // ISO 8859-1
        {1, 'G', '[', u'\u00C4'},    // German national set
        {1, 'E', '#', u'\u00A3'},    // United Kingdom
        {0, 'F', '{', u'\u00E9'},    // French
        {1, 'G', 'A', u'A'},         // letters stay letters
    };
    for (const Case& c : cases)
        EXPECT_EQ(SymbolSetGlyph(c.number, c.letter, c.code), QChar(c.glyph)) << c.number << c.letter << int(c.code);
}

class LinePrinterPages : public ::testing::Test {
protected:
    void SetUp() override { EnsureGuiApplication(); }
};

// A row of PC-8 horizontal box lines is one unbroken line across the characters' cells.
TEST_F(LinePrinterPages, BoxDrawingCharactersJoin) {
    const QImage page = DrawViewerWay(Esc("(10U") + "\xC4\xC4\xC4\xC4\xC4\xC4", 0);
    const QRect ink = DarkBounds(page);
    ASSERT_TRUE(ink.isValid());
    EXPECT_GE(ink.width(), 6 * 30 - 4); // six cells at 10 characters per inch
    EXPECT_LE(ink.height(), 8);          // a line, not six letters
}

// The line-printer face prints at its pitch: 16.67 characters per inch, 18 dots a character.
TEST_F(LinePrinterPages, LinePrinterFaceKeepsItsPitch) {
    TPCLBuffer buffer;
    const QImage page = DrawViewerWay(buffer, Esc("(s0p16.67h8.5v0T") + QByteArray(40, 'M'), 0);
    EXPECT_EQ(buffer.Current().pclCursorX, 40 * 18);
    EXPECT_NEAR(DarkBounds(page).width(), 40 * 18, 10);
}

// Job-language lines after the universal exit are not page text; transparent data prints its
// control codes as characters and does not move to a new line.
TEST_F(LinePrinterPages, JobLanguageAndTransparentData) {
    const QByteArray pjl = Esc("%-12345X") + "@PJL COMMENT not on the page\r\n" + Esc("E");
    EXPECT_FALSE(DarkBounds(DrawViewerWay(pjl + Esc("*p0x0Y"))).isValid());
    EXPECT_TRUE(Expanded(pjl + "x").contains("@PJL COMMENT"));

    TPCLBuffer buffer;
    const QImage page = DrawViewerWay(buffer, pjl + Esc("(10U") + Esc("&p4X") + "\x01\n\x02\r", 0);
    const QRect ink = DarkBounds(page);
    ASSERT_TRUE(ink.isValid());
    EXPECT_EQ(buffer.Current().pclCursorX, 4 * 30);
    EXPECT_LT(ink.height(), 50); // one line
}

} // namespace

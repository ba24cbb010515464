// The raster device draws Laserfold's interpretation in the viewer's geometry: dot (x, y) of the
// bitmap is PCL position (x - 50, y - 150) at the reset margins, 300 dots an inch.
#include <gtest/gtest.h>

#include <QFile>
#include <QFontInfo>
#include <QTemporaryDir>

#include "pcl/PCLTestSupport.h"
#include "pcl/RasterDevice.h"

namespace {

class RasterDevice : public ::testing::Test {
protected:
    void SetUp() override { EnsureGuiApplication(); }
};

QImage Draw(const QByteArray& pcl, TRasterOptions options = {}, const QList<QByteArray>& before = {}) {
    return DrawPCLPage(pcl, options, before).image.convertToFormat(QImage::Format_RGB32);
}

TRasterOptions Colour(bool screen = true) {
    TRasterOptions o;
    o.depth = 8;
    o.fillColor = 0xFF0000; // blue, blue-green-red order
    o.forScreen = screen;
    return o;
}

// Dark dots in a rectangle, and how many of them are bluish (blue well above red).
struct TInk {
    int dark = 0;
    int blue = 0;
};
TInk InkIn(const QImage& image, const QRect& area) {
    TInk ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.lightness() < 160) {
                ++ink.dark;
                if (c.blue() > c.red() + 100)
                    ++ink.blue;
            }
        }
    return ink;
}

// ESC*p300x600Y: dot (350, 750); a 100 x 20 dot black rule covers columns 350..449, rows 750..769.
// At x 2395 (dot 2445) a rule of 7 dots reaches the sheet's last column, 2449, past the last whole
// byte of a black-and-white row; one of 3 dots at 2386 ends inside it.
TEST_F(RasterDevice, RuleLandsOnTheViewersDots) {
    struct Case {
        const char* place;
        const char* size;
        QRect dots;
    };
    const Case cases[] = {
        {"*p300x600Y", "*c100a20b0P", QRect(QPoint(350, 750), QPoint(449, 769))},
        {"*p2395x600Y", "*c7a20b0P", QRect(QPoint(2445, 750), QPoint(2449, 769))},
        {"*p2386x600Y", "*c3a20b0P", QRect(QPoint(2436, 750), QPoint(2438, 769))},
    };
    for (const int depth : {1, 8})
        for (const Case& c : cases) {
            SCOPED_TRACE(depth);
            SCOPED_TRACE(c.place);
            TRasterOptions o;
            o.depth = depth;
            const QImage page = Draw(Esc(c.place) + Esc(c.size), o);
            EXPECT_EQ(DarkBounds(page), c.dots);
        }
}

// The viewer's sheets: portrait 2450 dots wide, letter 3300 and legal 4200 tall; landscape 2550
// tall. A black-and-white page is one bit a dot, a colour page 32.
TEST_F(RasterDevice, PageSizeAndDepthAreTheViewers) {
    struct Case {
        const char* pcl;
        bool letter;
        int depth;
        QSize size;
        QImage::Format format;
    };
    const Case cases[] = {
        {"x", true, 1, {2450, 3300}, QImage::Format_Mono},
        {"x", false, 1, {2450, 4200}, QImage::Format_Mono},
        {"\x1b&l1Ox", true, 8, {3300, 2550}, QImage::Format_RGB32},
        {"\x1b&l1Ox", false, 1, {4200, 2550}, QImage::Format_Mono},
        {"\x1b&l2A\x1b&l1Ox", false, 8, {4200, 2550}, QImage::Format_RGB32}, // the form's size holds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcl);
        TRasterOptions o;
        o.letter = c.letter;
        o.depth = c.depth;
        const QImage page = DrawPCLPage(c.pcl, o).image;
        EXPECT_EQ(page.size(), c.size);
        EXPECT_EQ(page.format(), c.format);
    }
}

// Courier text is the data filled into forms: in the fill colour on a colour page and bold on
// the screen; other faces and black-and-white pages stay black.
TEST_F(RasterDevice, CourierFillDataInTheFillColourAndBoldOnTheScreen) {
    const QByteArray courier = Esc("(s3T") + "XXXXXXXXXX";
    const QByteArray univers = Esc("(s1p12v4148T") + "XXXXXXXXXX";
    const QRect line(50, 120, 800, 80);

    const TInk screen = InkIn(Draw(courier, Colour(true)), line);
    const TInk paper = InkIn(Draw(courier, Colour(false)), line);
    const TInk mono = InkIn(Draw(courier), line);
    const TInk other = InkIn(Draw(univers, Colour(true)), line);
    ASSERT_GT(paper.dark, 200);
    EXPECT_GT(screen.blue, screen.dark * 9 / 10);
    EXPECT_EQ(mono.blue, 0);
    EXPECT_EQ(other.blue, 0);
    EXPECT_GT(other.dark, 200);
    // Bold strokes carry visibly more ink than regular ones.
    EXPECT_GT(screen.dark, paper.dark * 5 / 4);
}

// Shades print as the printer's dot screen and hatches as lines, not as a flat gray: 25 % prints
// the 31 % pattern, about that share of dots black and the rest white.
TEST_F(RasterDevice, ShadesAndHatchesAreDotPatterns) {
    struct Case {
        const char* fill;
        double lowShare, highShare;
    };
    const Case cases[] = {
        {"*c25g2P", 0.27, 0.35},
        {"*c90g2P", 0.85, 0.95},
        {"*c1g3P", 0.11, 0.14}, // horizontal lines 2 dots wide, 16 apart: 2/16 of the dots
        {"*c5g3P", 0.21, 0.26}, // a grid: (32 + 32 - 4) / 256 = 0.234
    };
    for (const int depth : {1, 8})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.fill);
            TRasterOptions o;
            o.depth = depth;
            const QImage page = Draw(Esc("*p300x600Y") + Esc("*c340a340b") + Esc(c.fill), o);
            const QRect area(350, 750, 340, 340);
            int black = 0, white = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const int gray = qGray(page.pixel(x, y));
                    if (gray < 64)
                        ++black;
                    else if (gray > 192)
                        ++white;
                }
            const double share = double(black) / area.width() / area.height();
            EXPECT_EQ(black + white, area.width() * area.height()); // no grays in between
            EXPECT_GE(share, c.lowShare);
            EXPECT_LE(share, c.highShare);
        }
}

// Soft fonts and macros of the pages before the drawn one are there, as on the printer; what
// those pages draw is not.
TEST_F(RasterDevice, PagesBeforeLeaveFontsAndMacrosButNoInk) {
    QByteArray header(64, '\0');
    header[1] = 64;
    header[15] = 0x0E;
    header[19] = 0x30;
    header[25] = 0x05;
    header[26] = 0x10;
    QByteArray glyph(16, '\0');
    glyph[0] = 4;
    glyph[2] = 14;
    glyph[3] = 1;
    glyph[9] = 2;
    glyph[11] = 8;
    glyph[13] = 2;
    glyph[15] = 40;
    glyph.append(char(0xFF)).append(char(0x81));
    const QByteArray font = Esc("*c3D") + Esc(")s64W") + header + Esc("*c65E") + Esc("(s18W") + glyph;
    const QByteArray macro = Esc("&f7Y") + Esc("&f0X") + Esc("*p300x600Y") + Esc("*c100a20b0P") + Esc("&f1X");
    const QByteArray first = font + macro + Esc("*p0x0Y") + Esc("*c300a300b0P");

    EXPECT_FALSE(IsDark(Draw(Esc("(3X") + "A" + Esc("&f7y2X")), 400, 760));
    const QImage later = Draw(Esc("(3X") + "A" + Esc("&f7y2X"), {}, {first});
    EXPECT_TRUE(IsDark(later, 400, 760));                           // the macro's rule
    EXPECT_FALSE(IsDark(later, 200, 300));                          // the first page's block is not on it
    EXPECT_TRUE(DarkBounds(later.copy(40, 170, 40, 30)).isValid()); // the soft-font A
}

// A page-size command does on the viewer's page what it does on the printer although the sheet
// stays the form's: it ends the automatic overlay that the pages before switched on (the overlay's
// rule at dot (400, 760)), and the page's text stays where it was.
TEST_F(RasterDevice, PageSizeCommandEndsTheAutomaticOverlay) {
    const QByteArray overlay = Esc("&f7Y") + Esc("&f0X") + Esc("*p300x600Y") + Esc("*c100a20b0P") + Esc("&f1X");
    const QByteArray first = overlay + Esc("&f7y4X") + "x";
    struct Case {
        const char* size;
        bool ruled;
    };
    const Case cases[] = {{"", true}, {"\x1b&l2A", false}, {"\x1b&l3A", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const QImage page = Draw(QByteArray(c.size) + Esc("*p600x0Y") + "H", {}, {first});
        EXPECT_EQ(IsDark(page, 400, 760), c.ruled);
        // "H" stands on the top margin: dots 650 across, up to 150 down
        EXPECT_TRUE(DarkBounds(page.copy(640, 110, 40, 41)).isValid());
        EXPECT_EQ(page.height(), 3300);
    }
}

// Characters the PDF fonts lack are on the screen: Math-8's capital gamma ("C") comes from the
// Symbol face by that face's own code, the up-down arrow (0xA9) from whichever face has it. Each
// stands at the first baseline, dots 50 across and up to 187 down.
TEST_F(RasterDevice, MathCharactersAreDrawn) {
    for (const char* code : {"C", "\xA9"}) {
        SCOPED_TRACE(int(quint8(code[0])));
        const QImage page = Draw(Esc("(8M") + code);
        EXPECT_TRUE(DarkBounds(page.copy(45, 140, 40, 50)).isValid());
    }
}

// Wingdings prints its pictures, not the letters that select them: "n" is a black square and "l" a
// black disc (filling pi/4 of its box), where the letter n inks about half its box and l all of it.
// Each stands on the first baseline, from dot 50 across, at 28 points (117 dots).
TEST_F(RasterDevice, WingdingsShowsItsPictures) {
    struct Case {
        const char* code;
        double least, most; // of its box inked
    };
    const Case cases[] = {{"n", 0.97, 1.0}, {"l", 0.74, 0.82}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const QImage page = Draw(Esc("(579L") + Esc("(s1p28v0s0b31402T") + c.code);
        int dark = 0;
        const QRect box = DarkBounds(page.copy(40, 60, 160, 140), &dark);
        ASSERT_TRUE(box.isValid());
        EXPECT_GT(box.height(), 40);
        const double inked = double(dark) / (double(box.width()) * box.height());
        EXPECT_GE(inked, c.least);
        EXPECT_LE(inked, c.most);
    }
}

// A downloaded font large enough to be set as text still prints its own characters, wherever its
// header points (the viewer's pages carry headers altered to Univers at half the height). "A" is a
// 16 x 16 black box with its top 16 dots above the baseline, 20 dots on to the next: "AA" from
// the first baseline (50, 187.5) covers dots 50..65 and 70..85 across, 172..187 down; the blank
// between the boxes stays white.
TEST_F(RasterDevice, DownloadedTextFontPrintsItsBitmaps) {
    QByteArray header(64, '\0');
    header[1] = 64;
    header[13] = 1;          // proportional
    header[15] = 0x0E;       // 0N
    header[18] = char(0x00); // height 200 quarter dots, 12 points
    header[19] = char(0xC8);
    header[25] = 0x05; // CG Times
    header[26] = 0x10;
    QByteArray glyph(16, '\0');
    glyph[0] = 4;
    glyph[2] = 14;
    glyph[3] = 1;
    glyph[9] = 16;        // top offset
    glyph[11] = 16;       // width
    glyph[13] = 16;       // height
    glyph[15] = char(80); // 20 dots in quarter dots
    glyph.append(QByteArray(32, char(0xFF)));
    const QByteArray font = Esc("*c3D") + Esc(")s64W") + header + Esc("*c65E") + Esc("(s48W") + glyph;
    for (const int depth : {1, 8}) {
        SCOPED_TRACE(depth);
        TRasterOptions o;
        o.depth = depth;
        const QImage page = Draw(font + Esc("(3X") + "AA", o);
        const QRect bounds = DarkBounds(page);
        EXPECT_NEAR(bounds.left(), 50, 1);
        EXPECT_NEAR(bounds.right(), 85, 1);
        EXPECT_NEAR(bounds.top(), 172, 1);
        EXPECT_NEAR(bounds.bottom(), 187, 1);
        EXPECT_TRUE(IsDark(page, 58, 180));
        EXPECT_TRUE(IsDark(page, 78, 180));
        EXPECT_FALSE(IsDark(page, 68, 180));
    }
}

// HP-GL/2 lines keep their pen's width, but the thinnest pen (PW0, or a hairline of 0.05 mm) is
// drawn 3 dots wide, or a form's fine grid fades away on the screen. A horizontal line's ink is
// as tall as the pen: 1 mm is 11.8 dots.
TEST_F(RasterDevice, ThinnestPenIsThreeDotsWide) {
    struct Case {
        const char* pen;
        int low, high; // rows of ink
    };
    const Case cases[] = {{"PW0", 3, 3}, {"PW0.05", 3, 3}, {"PW1", 11, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pen);
        const QImage page = Draw(Esc("%0B") + "IN;SP1;" + c.pen + ";PA2000,4000;PD3000,4000;" + Esc("%0A"));
        const QRect ink = DarkBounds(page);
        EXPECT_GT(ink.width(), 100);
        EXPECT_GE(ink.height(), c.low);
        EXPECT_LE(ink.height(), c.high);
    }
}

// The line printer's face is narrowed to its pitch: ten W at 16.67 characters an inch (18 dots
// each) stay within 180 dots, where the installed face's own W would overrun their cells.
TEST_F(RasterDevice, LinePrinterIsNarrowedToItsPitch) {
    const QRect ink = DarkBounds(Draw(Esc("(s0p16.67h8.5v0T") + "WWWWWWWWWW"));
    EXPECT_GT(ink.width(), 150);
    EXPECT_LE(ink.width(), 180);
}

// The interpreter's warnings come with the page, each once: with no folder for its temporary
// files, the rows of each raster graphic are lost and it says so. A page that draws well has none.
TEST_F(RasterDevice, InterpretersWarningsComeWithThePage) {
    const QByteArray graphic = Esc("*r1A") + Esc("*b1W") + "\xFF" + Esc("*rB");
    EXPECT_TRUE(DrawPCLPage(graphic, {}).warnings.isEmpty());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray saved = qgetenv("PDFTMP");
    qputenv("PDFTMP", QFile::encodeName(dir.filePath(QStringLiteral("missing"))));
    const TRenderedPage lost = DrawPCLPage(graphic + graphic, {});
    if (saved.isEmpty())
        qunsetenv("PDFTMP");
    else
        qputenv("PDFTMP", saved);
    EXPECT_EQ(lost.warnings, QStringList{QStringLiteral("Unable to derive a new temporary filename!")});
}

// The maker's signature area, ESC(s100.200.400.300Z: outlined from dot (150, 350) to (450, 450)
// on the screen, red on a colour page; the printed page shows nothing of it.
TEST_F(RasterDevice, SignatureAreaIsOutlinedOnTheScreenOnly) {
    const QByteArray pcl = Esc("(s100.200.400.300Z");
    const QImage screen = Draw(pcl, Colour(true));
    const QRect bounds = DarkBounds(screen);
    EXPECT_NEAR(bounds.left(), 150, 3);
    EXPECT_NEAR(bounds.top(), 350, 3);
    EXPECT_NEAR(bounds.right(), 450, 3);
    EXPECT_NEAR(bounds.bottom(), 450, 3);
    EXPECT_EQ(screen.pixelColor(300, 350), QColor(Qt::red));
    EXPECT_FALSE(IsDark(screen, 300, 400)); // an outline, not a box
    TRasterOptions mono;
    EXPECT_TRUE(IsDark(Draw(pcl, mono), 300, 350));
    EXPECT_FALSE(DarkBounds(Draw(pcl, Colour(false))).isValid());
}

// The nearest installed face for each of the printer's typefaces, and it is installed.
TEST_F(RasterDevice, TypefacesGetTheNearestInstalledFace) {
    struct Case {
        int typeface, style, weight;
        bool fixed;
        const char* family;
        bool bold, italic;
    };
    const Case cases[] = {
        {4099, 0, 0, true, "Nimbus Mono PS", false, false},
        {4148, 0, 3, false, "Nimbus Sans", true, false},
        {4148, 4, 0, false, "Nimbus Sans Narrow", false, false},
        {16602, 1, 0, false, "Nimbus Sans", false, true},
        {4101, 0, 0, false, "Nimbus Roman", false, false},
        {16901, 1, 3, false, "Nimbus Roman", true, true},
        {4119, 0, 0, false, "C059", false, false},
        {24591, 0, 0, false, "P052", false, false},
        {1988, 0, 0, false, "URW Bookman", false, false},
        {24607, 0, 0, false, "URW Gothic", false, false},
        {4102, 0, 0, true, "Liberation Mono", false, false},
        {4096, 0, 0, true, "Liberation Mono", true, false}, // the line printer's dark face
        {16686, 0, 0, false, "Standard Symbols PS", false, false},
        {31402, 0, 0, false, "Symbola", false, false}, // Wingdings' pictures
        {9999, 0, 0, true, "Nimbus Mono PS", false, false},
        {9999, 0, 0, false, "Nimbus Sans", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeface);
        const TFaceChoice face = NearestFace(c.typeface, c.style, c.weight, c.fixed);
        EXPECT_EQ(face.family, QLatin1String(c.family));
        EXPECT_EQ(face.bold, c.bold);
        EXPECT_EQ(face.italic, c.italic);
        // Installed, not a stand-in (fontconfig may add the foundry: "Nimbus Sans [urw]").
        EXPECT_TRUE(QFontInfo(QFont(face.family)).family().startsWith(face.family));
    }
}

} // namespace

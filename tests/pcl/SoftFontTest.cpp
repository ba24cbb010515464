#include <gtest/gtest.h>

#include "pcl/PCLTestSupport.h"

namespace {

// A 64-byte font header: typeface 4101 (low byte first), height 48 (big-endian).
QByteArray Header() {
    QByteArray h(64, '\0');
    h[1] = 64;
    h[14] = 0x00;
    h[15] = 0x0E; // symbol set 14
    h[18] = 0x00;
    h[19] = 0x30;
    h[25] = 0x05;
    h[26] = 0x10;
    return h;
}

// An 8 x 2 character: rows 0xFF and 0x81, top offset 2, delta 10 dots (40 quarter dots).
QByteArray Character(std::uint8_t row1 = 0xFF, std::uint8_t row2 = 0x81) {
    QByteArray c(16, '\0');
    c[0] = 4;
    c[2] = 14;
    c[3] = 1;
    c[9] = 2;
    c[11] = 8;
    c[13] = 2;
    c[15] = 40;
    c.append(char(row1));
    c.append(char(row2));
    return c;
}

QByteArray FontWithA() { return Esc("*c3D") + Esc(")s64W") + Header() + Esc("*c65E") + Esc("(s18W") + Character(); }

class SoftFonts : public ::testing::Test {
protected:
    void SetUp() override { EnsureGuiApplication(); }
};

TEST_F(SoftFonts, CharactersAreStampedFromTheirBitmaps) {
    const QImage image = DrawViewerWay(FontWithA() + Esc("(3X") + "AA");
    int count = 0;
    const QRect bounds = DarkBounds(image, &count);
    EXPECT_EQ(bounds.topLeft(), QPoint(50, 186));
    EXPECT_EQ(bounds.height(), 2);
    EXPECT_EQ(count, 2 * (8 + 2));
    EXPECT_TRUE(IsDark(image, 57, 186));
    EXPECT_TRUE(IsDark(image, 57, 187));
    EXPECT_FALSE(IsDark(image, 51, 187));
}

// As on the printer, a code downloaded again takes its new bitmap.
TEST_F(SoftFonts, SecondDownloadOfACodeReplacesTheFirstBitmap) {
    const QByteArray second = Esc("*c65E") + Esc("(s18W") + Character(0x0F, 0x0F);
    const QImage twice = DrawViewerWay(FontWithA() + second + Esc("(3X") + "A");
    const QImage onlySecond = DrawViewerWay(Esc("*c3D") + Esc(")s64W") + Header() + second + Esc("(3X") + "A");
    EXPECT_EQ(twice, onlySecond);
    EXPECT_NE(twice, DrawViewerWay(FontWithA() + Esc("(3X") + "A"));
}

// An unknown font ID leaves the current font (Courier) in use, as on the printer; a code the
// selected font was never given draws nothing.
TEST_F(SoftFonts, UnknownFontsKeepTheFontAndUnknownCharactersDrawNothing) {
    EXPECT_GT(DarkBounds(DrawViewerWay(Esc("(7X") + "AA")).height(), 10);
    EXPECT_FALSE(DarkBounds(DrawViewerWay(FontWithA() + Esc("(3X") + "BB")).isValid());

    // A character for a font ID without a header is dropped.
    EXPECT_NO_THROW(DrawViewerWay(Esc("*c9D") + Esc("*c65E") + Esc("(s18W") + Character() + Esc("(9X") + "A"));
}

// A form downloads its font on the first page and sets text in it on the next; that page drawn
// alone, with the pages before it, still has the font. Alone, font 3 is unknown and the text stays
// in the default Courier, as on the printer. The two A's are the same 8 x 2 bitmap. The first page
// ends its line: a form feed keeps the column, as the printer does.
TEST_F(SoftFonts, FontOfAnEarlierPageDrawsOnTheLaterPage) {
    const QByteArray later = Esc("(3X") + "AA";
    const QImage alone = DrawViewerPage(later, false, "LTR").image.convertToFormat(QImage::Format_RGB32);
    EXPECT_GT(DarkBounds(alone).height(), 10);
    const QImage afterFirst =
        DrawViewerPage(later, false, "LTR", {FontWithA() + "first page\r"}).image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    const QRect bounds = DarkBounds(afterFirst, &count);
    EXPECT_EQ(bounds.topLeft(), QPoint(50, 186));
    EXPECT_EQ(bounds.height(), 2);
    EXPECT_EQ(count, 2 * (8 + 2));
}

// A raster row after soft-font text is read in the compression mode set before the download, as
// the reference printer reads it: in mode 2 a lone repeat byte (0xFF) has nothing to repeat and
// draws nothing; unencoded (mode 0) it is 8 dots at the default 75 dpi, a block of 32 x 4 dots on
// the page (part of which may fall on the characters' dots).
TEST_F(SoftFonts, RasterAfterSoftFontTextKeepsItsCompression) {
    const QByteArray text = FontWithA() + Esc("(3X") + "AA";
    int glyphs = 0, packed = 0, unencoded = 0;
    DarkBounds(DrawViewerWay(text), &glyphs);
    DarkBounds(DrawViewerWay(Esc("*b2M") + text + Esc("*b1W") + "\xFF"), &packed);
    DarkBounds(DrawViewerWay(Esc("*b0M") + text + Esc("*b1W") + "\xFF"), &unencoded);
    EXPECT_EQ(glyphs, 2 * (8 + 2));
    EXPECT_EQ(packed, glyphs);
    EXPECT_GT(unencoded, glyphs + 32 * 2);
    EXPECT_LE(unencoded, glyphs + 32 * 4);
}

TEST_F(SoftFonts, HeaderIsEmittedAdjustedWithItsLengthKept) {
    const QByteArray out = Expanded(FontWithA());
    const QByteArray command = Esc(")s64W");
    const qsizetype at = out.indexOf(command);
    ASSERT_GE(at, 0);
    const QByteArray header = out.mid(at + command.size(), 64);
    EXPECT_EQ(std::uint8_t(header[25]), 0x34);
    EXPECT_EQ(std::uint8_t(header[26]), 0x10);
    EXPECT_EQ(std::uint8_t(header[18]), 0x00);
    EXPECT_EQ(std::uint8_t(header[19]), 24);
    EXPECT_EQ(std::uint8_t(header[14]), 0x01);
    EXPECT_EQ(std::uint8_t(header[15]), 0x15);
    EXPECT_EQ(out.mid(at + command.size() + 64, 6), Esc("*c65E"));
    // Character blocks go out unchanged.
    EXPECT_TRUE(out.endsWith(Esc("(s18W") + Character()));
}

} // namespace

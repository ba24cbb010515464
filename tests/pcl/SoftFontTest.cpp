#include <gtest/gtest.h>

#include "pcl/PCLTestSupport.h"
#include "pcl/PageRender.h"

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

QByteArray FontWithA() {
    return Esc("*c3D") + Esc(")s64W") + Header() + Esc("*c65E") + Esc("(s18W") + Character();
}

class SoftFonts : public ::testing::Test {
protected:
    void SetUp() override { EnsureGuiApplication(); }
};

TEST_F(SoftFonts, CharactersAreStampedFromTheirBitmaps) {
    TPCLBuffer buffer;
    const QImage image = DrawViewerWay(buffer, FontWithA() + Esc("(3X") + "AA");
    int count = 0;
    EXPECT_EQ(DarkBounds(image, &count), QRect(QPoint(50, 186), QPoint(67, 187)));
    EXPECT_EQ(count, 2 * (8 + 2));
    EXPECT_TRUE(IsDark(image, 60, 186));
    EXPECT_TRUE(IsDark(image, 67, 187));
    EXPECT_FALSE(IsDark(image, 61, 187));
    EXPECT_EQ(buffer.Current().pclCursorX, 20);
    EXPECT_EQ(buffer.Current().pclCursorY, 38);
}

TEST_F(SoftFonts, SecondDownloadOfACodeKeepsTheFirstBitmap) {
    const QImage once = DrawViewerWay(FontWithA() + Esc("(3X") + "A");
    const QImage twice =
        DrawViewerWay(FontWithA() + Esc("*c65E") + Esc("(s18W") + Character(0x0F, 0x0F) + Esc("(3X") + "A");
    EXPECT_EQ(once, twice);
}

TEST_F(SoftFonts, UnknownCharactersAndFontsDrawNothing) {
    TPCLBuffer missing;
    EXPECT_FALSE(DarkBounds(DrawViewerWay(missing, Esc("(7X") + "AA")).isValid());
    EXPECT_EQ(missing.Current().pclCursorX, 0);

    TPCLBuffer notDownloaded;
    EXPECT_FALSE(DarkBounds(DrawViewerWay(notDownloaded, FontWithA() + Esc("(3X") + "BB")).isValid());
    EXPECT_EQ(notDownloaded.Current().pclCursorX, 0);

    // A character for a font ID without a header is dropped.
    EXPECT_NO_THROW(DrawViewerWay(Esc("*c9D") + Esc("*c65E") + Esc("(s18W") + Character() + Esc("(9X") + "A"));
}

// A form downloads its font on the first page and sets text in it on the next; that page drawn
// alone, with the pages before it, still has the font. Alone, font 3 is unknown and the text stays
// in the default Courier, as on the printer. The two A's are the same 8 x 2 bitmap.
TEST_F(SoftFonts, FontOfAnEarlierPageDrawsOnTheLaterPage) {
    const QByteArray later = Esc("(3X") + "AA";
    const QImage alone = DrawViewerPage(later, false, "LTR").image.convertToFormat(QImage::Format_RGB32);
    EXPECT_GT(DarkBounds(alone).height(), 10);
    const QImage afterFirst =
        DrawViewerPage(later, false, "LTR", {FontWithA() + "first page"}).image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    const QRect bounds = DarkBounds(afterFirst, &count);
    EXPECT_EQ(bounds.topLeft(), QPoint(50, 186));
    EXPECT_EQ(bounds.height(), 2);
    EXPECT_EQ(count, 2 * (8 + 2));
}

TEST_F(SoftFonts, RasterAfterSoftFontTextIsUnencoded) {
    const QImage image = DrawViewerWay(Esc("*b2M") + FontWithA() + Esc("(3X") + "AA" + Esc("*b1W") + "\xFF");
    for (int x = 70; x < 78; ++x)
        EXPECT_TRUE(IsDark(image, x, 188)) << x;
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

TEST_F(SoftFonts, StoreKeepsHeaderAndCharacters) {
    TSoftFont font;
    const QByteArray header = Header() + QByteArray(100, '\x7F');
    font.AddHeader(int(header.size()), reinterpret_cast<const std::uint8_t*>(header.constData()));
    // Fields of the packed header are read by value: a reference to one may be misaligned.
    const std::uint16_t typeface = font.fHeader.Typeface;
    const std::uint8_t last = font.fHeader.Rest[32];
    EXPECT_EQ(typeface, 4101); // stored as received, low byte first
    EXPECT_EQ(last, 0x7F);     // byte 100, the last one kept
    const QByteArray c = Character();
    font.AddChar('A', int(c.size()), reinterpret_cast<const std::uint8_t*>(c.constData()));
    EXPECT_EQ(font.GetChar('A'), c);
    EXPECT_TRUE(font.GetChar('a').isEmpty());
    // Fonts live for one scan only.
    TPCLBuffer buffer;
    DrawViewerWay(buffer, FontWithA() + Esc("(3X") + "A");
    EXPECT_EQ(buffer.SoftFonts().Count(), 0);
}

} // namespace

#include "docset/Code128.h"
#include "docset/Stamps.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Pulls the raster rows out of a bar-code stamp and paints them, with a quiet zone, the way a
// printer would put them on paper; then asks a real scanner program to read them.
QString DecodeStampWithZbar(const QByteArray& stamp) {
    const QByteArray start = "\x1b*b";
    qsizetype at = stamp.indexOf(start);
    if (at < 0)
        return "<no raster rows>";
    std::vector<QByteArray> rows;
    while (at >= 0) {
        const qsizetype w = stamp.indexOf('W', at);
        const int count = stamp.mid(at + 3, w - at - 3).toInt();
        rows.push_back(stamp.mid(w + 1, count));
        at = stamp.indexOf(start, w + 1 + count);
    }
    const int quiet = 80;
    const int width = int(rows[0].size()) * 8;
    QImage image(width + 2 * quiet, int(rows.size()) + 2 * quiet, QImage::Format_Grayscale8);
    image.fill(255);
    for (size_t y = 0; y < rows.size(); ++y)
        for (int x = 0; x < width; ++x)
            if (quint8(rows[y][x / 8]) & (0x80 >> (x % 8)))
                image.setPixel(quiet + x, quiet + int(y), qRgb(0, 0, 0));
    QTemporaryDir dir;
    const QString file = dir.path() + "/code.png";
    if (!image.save(file))
        return "<cannot save image>";
    QProcess zbar;
    zbar.start("zbarimg", {"--quiet", "--raw", file});
    zbar.waitForFinished(30000);
    return QString::fromLatin1(zbar.readAllStandardOutput()).trimmed();
}

int PatternValue(const QByteArray& modules) {
    for (int v = 0; v < 107; ++v)
        if (Code128Pattern(v) == modules)
            return v;
    return -1;
}

} // namespace

TEST(Code128, TableHasTheStandardShape) {
    QSet<QByteArray> seen;
    for (int v = 0; v < 107; ++v) {
        const QByteArray& p = Code128Pattern(v);
        ASSERT_EQ(p.size(), v == 106 ? 13 : 11) << v;
        EXPECT_EQ(p.front(), '1') << v;
        EXPECT_EQ(p.back(), v == 106 ? '1' : '0') << v;
        seen.insert(p);
    }
    EXPECT_EQ(seen.size(), 107);
    EXPECT_EQ(Code128Pattern(104), "11010010000"); // start B
    EXPECT_EQ(Code128Pattern(106), "1100011101011");
}

TEST(Code128, SymbolsFollowTheCodeSetRules) {
    // Last two digits stay in code set B.
    std::vector<int> s = Code128Symbols("1234");
    ASSERT_EQ(s.size(), 7u);
    EXPECT_EQ(std::vector<int>(s.begin(), s.begin() + 4), (std::vector<int>{105, 12, 100, 19}));
    EXPECT_EQ(s[4], 20);
    EXPECT_EQ(s[5], (105 + 12 + 2 * 100 + 3 * 19 + 4 * 20) % 103);
    EXPECT_EQ(s[6], 106);

    s = Code128Symbols("ABC");
    EXPECT_EQ(s, (std::vector<int>{104, 33, 34, 35, (104 + 33 + 2 * 34 + 3 * 35) % 103, 106}));

    s = Code128Symbols("12");
    EXPECT_EQ(std::vector<int>(s.begin(), s.begin() + 3), (std::vector<int>{104, 17, 18}));
    EXPECT_TRUE(Code128Symbols("").empty());
}

TEST(Code128, ControlAndHighBytesStayInsideTheTable) {
    const std::vector<int> s = Code128Symbols(QByteArray("A\tB\xE9", 4));
    for (int v : s) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 106);
    }
    // A, switch to A, tab, switch to B, B, FNC4, 'i' (0xE9 - 128)
    EXPECT_EQ(std::vector<int>(s.begin(), s.end() - 2),
              (std::vector<int>{104, 33, 101, 9 + 64, 100, 34, 100, 0x69 - 32}));
}

TEST(Code128, StampPatternDecodesSymbolBySymbol) {
    const QByteArray stamp = MakeBarcodeStamp("TL", "LTR", "PORTRAIT", "128", "ABCDEFGHIJKL");
    // 12 characters in code set B: 14 symbols of 11 modules and the stop: 167 modules, 668 dots.
    EXPECT_TRUE(stamp.contains("\x1b*b84W"));
    const qsizetype at = stamp.indexOf("\x1b*b84W") + 6;
    QByteArray modules;
    for (int i = 0; i < 668; ++i)
        modules += (quint8(stamp[at + i / 8]) & (0x80 >> (i % 8))) ? '1' : '0';
    for (int i = 668; i < 672; ++i)
        EXPECT_FALSE(quint8(stamp[at + i / 8]) & (0x80 >> (i % 8))); // padding
    QByteArray thin;
    for (int i = 0; i < 668; i += 4) {
        EXPECT_EQ(modules.mid(i, 4), QByteArray(4, modules[i])) << i;
        thin += modules[i];
    }
    std::vector<int> decoded;
    for (int i = 0; i + 11 <= 154; i += 11)
        decoded.push_back(PatternValue(thin.mid(i, 11)));
    EXPECT_EQ(decoded[0], 104);
    EXPECT_EQ(decoded[1], 'A' - 32);
    EXPECT_EQ(decoded[12], 'L' - 32);
    EXPECT_EQ(thin.mid(154), Code128Pattern(106));
}

TEST(Code128, ZbarReadsPrintedBarcodes) {
    if (QStandardPaths::findExecutable("zbarimg").isEmpty())
        GTEST_SKIP() << "zbarimg is not installed";
    const QByteArray values[] = {
        MakeBarcodeValue("12345", "F1", 1, 0, true), // 0012345F111
        "1234",
        "12345",
        "123456",
        "ABC",
        "0012345FORM-A2",
        "9999999Note 2 1",
        "0001234abc~{}|",
        "00123456789012",
    };
    for (const QByteArray& value : values)
        EXPECT_EQ(DecodeStampWithZbar(MakeBarcodeStamp("BR", "LEGAL", "PORTRAIT", "128", value)),
                  QString::fromLatin1(value));
}

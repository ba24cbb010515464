// Raster graphics end to end: PCL in, PDF out, checked by qpdf and by pdftoppm renders.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "conversion.h"

using namespace lftest;

namespace {

using Row = std::vector<std::uint8_t>;

constexpr int kWidth = 64;  // pixels
constexpr int kHeight = 40; // rows

// A framed pattern with runs, pairs of equal rows (delta rows of no bytes) and blank stretches.
bool Ink(int x, int y) {
    if (x == 0 || y == 0 || x == kWidth - 1 || y == kHeight - 1)
        return true;
    if (y % 10 == 5)
        return false;
    return ((x / 3) + (y / 2)) % 4 == 0 || (x > 40 && x < 50 && y > 20);
}

std::vector<Row> Pattern() {
    std::vector<Row> rows;
    for (int y = 0; y < kHeight; ++y) {
        Row r(kWidth / 8, 0);
        for (int x = 0; x < kWidth; ++x)
            if (Ink(x, y))
                r[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        rows.push_back(r);
    }
    return rows;
}

// Encoders of the four transfer formats, as a printer driver writes them.
Row EncodeRunLength(const Row& r) {
    Row out;
    for (std::size_t i = 0; i < r.size();) {
        std::size_t n = 1;
        while (i + n < r.size() && r[i + n] == r[i] && n < 256)
            ++n;
        out.push_back(std::uint8_t(n - 1));
        out.push_back(r[i]);
        i += n;
    }
    return out;
}

Row EncodePackBits(const Row& r) {
    Row out;
    std::size_t i = 0;
    while (i < r.size()) {
        std::size_t n = 1;
        while (i + n < r.size() && r[i + n] == r[i] && n < 128)
            ++n;
        if (n >= 2) {
            out.push_back(std::uint8_t(257 - n));
            out.push_back(r[i]);
            i += n;
            continue;
        }
        std::size_t start = i;
        while (i < r.size() && i - start < 128 && !(i + 1 < r.size() && r[i + 1] == r[i]))
            ++i;
        out.push_back(std::uint8_t(i - start - 1));
        out.insert(out.end(), r.begin() + std::ptrdiff_t(start), r.begin() + std::ptrdiff_t(i));
    }
    return out;
}

Row EncodeDelta(const Row& r, const Row& seed) {
    Row out;
    std::size_t last = 0; // end of the previous replacement
    std::size_t i = 0;
    while (i < r.size()) {
        if (r[i] == seed[i]) {
            ++i;
            continue;
        }
        std::size_t n = 1;
        while (i + n < r.size() && n < 8 && r[i + n] != seed[i + n])
            ++n;
        std::size_t offset = i - last;
        const std::uint8_t head = std::uint8_t((n - 1) << 5);
        if (offset < 31) {
            out.push_back(std::uint8_t(head | offset));
        } else {
            out.push_back(std::uint8_t(head | 31));
            offset -= 31;
            while (offset >= 255) {
                out.push_back(255);
                offset -= 255;
            }
            out.push_back(std::uint8_t(offset));
        }
        out.insert(out.end(), r.begin() + std::ptrdiff_t(i), r.begin() + std::ptrdiff_t(i + n));
        i += n;
        last = i;
    }
    return out;
}

std::string Transfer(const Row& data) {
    return Esc("~*b" + std::to_string(data.size()) + "W") + std::string(data.begin(), data.end());
}

// The pattern at 75 dpi with its top-left corner at PCL position (300, 750).
std::string PatternStream(int mode) {
    std::string pcl = Esc("~E~*p300x600Y~*t75R~*b" + std::to_string(mode) + "M~*r1A");
    Row seed(kWidth / 8, 0);
    for (const Row& r : Pattern()) {
        switch (mode) {
        case 0:
            pcl += Transfer(r);
            break;
        case 1:
            pcl += Transfer(EncodeRunLength(r));
            break;
        case 2:
            pcl += Transfer(EncodePackBits(r));
            break;
        default:
            pcl += Transfer(EncodeDelta(r, seed));
            break;
        }
        seed = r;
    }
    return pcl + Esc("~*rB~E");
}

// Samples the centre of each raster pixel in a render at `dpi`.
std::string Mismatches(const Gray& g, int dpi) {
    const double scale = dpi / 72.0;
    const double x0 = 17.01 + 300 * 72.0 / 300, top = 750 * 72.0 / 300, px = 72.0 / 75;
    std::string report;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int sx = int((x0 + (x + 0.5) * px) * scale), sy = int((top + (y + 0.5) * px) * scale);
            const bool ink = g.At(sx, sy) < 128;
            if (ink != Ink(x, y) && report.size() < 400) {
                char at[32];
                std::snprintf(at, sizeof at, "(%d,%d) ", x, y);
                report += at;
            }
        }
    return report;
}

} // namespace

TEST(RasterConversion, EveryCompressionModeRendersTheSamePattern) {
    for (int mode = 0; mode <= 3; ++mode) {
        for (const bool compressed : {true, false}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + (compressed ? " deflate" : " run-length"));
            const Conversion c = Convert(PatternStream(mode),
                                         compressed ? std::vector<std::string>{} : std::vector<std::string>{"-CNONE"});
            ASSERT_EQ(c.exitCode, 0) << c.log;
            const ToolResult check = QpdfCheck(c.pdf);
            EXPECT_EQ(check.status, 0) << check.output;
            if (!compressed) {
                EXPECT_NE(Contents(c.pdf).find("BI /W 64 /H 40 /BPC 1 /IM true /F [/RL] ID "), std::string::npos);
            }
            const Gray g = Render(c.pdf, 150);
            ASSERT_GT(g.width, 0);
            EXPECT_EQ(Mismatches(g, 150), "");
            // Just outside the frame the page is white.
            const double scale = 150 / 72.0;
            EXPECT_GT(g.At(int((89.01 - 2) * scale), int((180 + 10) * scale)), 200);
            EXPECT_GT(g.At(int((89.01 + 20) * scale), int((180 + 40 * 0.96 + 2) * scale)), 200);
        }
    }
}

TEST(RasterConversion, ShortRowsArePaddedUnpaintedToTheWidestRow) {
    // Two rows of 2 and 4 bytes: 32 pixels wide; the first row's last two bytes are 255.
    const std::string pcl = Esc("~E~*r1A~*b2W") + std::string("\xF0\x0F", 2) + Esc("~*b4W") + std::string(4, '\xAA') +
                            Esc("~*rB");
    const Conversion c = Convert(pcl, {"-CNONE"});
    ASSERT_EQ(c.exitCode, 0);
    const std::string contents = Contents(c.pdf);
    const std::string image = "BI /W 32 /H 2 /BPC 1 /IM true /F [/RL] ID ";
    const auto at = contents.find(image);
    ASSERT_NE(at, std::string::npos) << contents;
    // Row 1: 0F F0 then a run of two FF; row 2: a run of four 55; end of data.
    EXPECT_EQ(contents.substr(at + image.size(), 14), std::string("\x00\x0F\x00\xF0\xFF\xFF\xFD\x55\x80\r\nEI Q", 14));
    EXPECT_EQ(QpdfCheck(c.pdf).status, 0);
}

TEST(RasterConversion, NothingIsWrittenForAGraphicWithoutBytes) {
    const Conversion c = Convert(Esc("~E~*r1A~*b0W~*b0W~*rB"), {"-CNONE"});
    ASSERT_EQ(c.exitCode, 0);
    EXPECT_EQ(Contents(c.pdf).find("BI "), std::string::npos);
    EXPECT_EQ(QpdfCheck(c.pdf).status, 0);
}

namespace {
// Baseline y (PDF points) of the first text run: "x y Td".
double FirstTextY(const std::string& contents) {
    const auto td = contents.find(" Td");
    if (td == std::string::npos)
        return -1;
    return std::atof(contents.c_str() + contents.rfind(' ', td - 1) + 1);
}
} // namespace

TEST(RasterConversion, BlankRowsWithoutAStartOpenAGraphicAndMoveTheCursor) {
    const Conversion plain = Convert(Esc("~E~*p300x600Y~*t75RX"), {"-CNONE"});
    const Conversion blank = Convert(Esc("~E~*p300x600Y~*t75R~*b5YX"), {"-CNONE", "-DEBUG"});
    ASSERT_EQ(blank.exitCode, 0);
    EXPECT_NE(blank.log.find("Unbounded raster data found! (PCL_RasterOffset)"), std::string::npos);
    // Five rows at 75 dpi: 5/75 inch = 4.8 points lower.
    EXPECT_NEAR(FirstTextY(Contents(plain.pdf)) - FirstTextY(Contents(blank.pdf)), 4.8, 0.011);
}

TEST(RasterConversion, RgbRowsBecomeAnRgbImageOfWholePixels) {
    const std::string config = Esc("~*v6W") + std::string("\x00\x03\x00\x08\x08\x08", 6);
    // Two red-blue pixels, then a row of 7 bytes: the odd byte is not a pixel.
    const std::string pcl = Esc("~E") + config + Esc("~*r1A~*b6W") + std::string("\xFF\x00\x00\x00\x00\xFF", 6) +
                            Esc("~*b7W") + std::string(7, '\x80') + Esc("~*rB");
    const Conversion c = Convert(pcl, {"-CNONE"});
    ASSERT_EQ(c.exitCode, 0);
    const std::string contents = Contents(c.pdf);
    const std::string image = "BI /W 2 /H 2 /CS /RGB /BPC 8 /F [/RL] ID ";
    const auto at = contents.find(image);
    ASSERT_NE(at, std::string::npos) << contents;
    // Red, blue; then the 7-byte row cut to two pixels; samples are not inverted.
    EXPECT_EQ(contents.substr(at + image.size(), 9), std::string("\x00\xFF\xFD\x00\x00\xFF\xFB\x80\x80", 9));
    EXPECT_EQ(QpdfCheck(c.pdf).status, 0);
}

TEST(RasterConversion, LandscapePresentationRotatesAndClipsToSourceSize) {
    const std::string pcl = Esc("~E~&l1O~*r100s8T~*r1A~*b2W") + std::string("\xFF\xFF", 2) + Esc("~*rB");
    const Conversion c = Convert(pcl, {"-CNONE"});
    ASSERT_EQ(c.exitCode, 0);
    const std::string contents = Contents(c.pdf);
    EXPECT_NE(contents.find("0 -1 1 0 "), std::string::npos) << contents;
    EXPECT_NE(contents.find(" re W n "), std::string::npos) << contents;
    EXPECT_EQ(QpdfCheck(c.pdf).status, 0);
}

// On a landscape page (841.88 x 595.28) rows advance leftwards: twenty 16-pixel rows at 75 dpi
// from ESC*p600x600Y (750 dots down) cover x = 17.01 + (600 - 80) x 72 / 300 = 141.81 to 161.01
// and, from the top, 180 to 195.36 points: a turned picture, read without complaint.
TEST(RasterConversion, LandscapePictureIsReadableAndTurned) {
    std::string pcl = Esc("~E~&l1O~*p600x600Y~*r1A");
    for (int row = 0; row < 20; ++row)
        pcl += Esc("~*b2W") + std::string("\xFF\xFF", 2);
    const Conversion c = Convert(pcl + Esc("~*rB"), {"-CNONE"});
    ASSERT_EQ(c.exitCode, 0);
    const ToolResult check = lftest::Run("pdftoppm -r 10 " + WriteFile("landscape.pdf", c.pdf) + " " + ScratchDir() +
                                         "/landscape");
    EXPECT_EQ(check.output.find("Error"), std::string::npos) << check.output;
    const Gray g = Render(c.pdf, 72);
    ASSERT_EQ(g.width, 842);
    EXPECT_LT(g.At(151, 187), 128); // inside the picture
    EXPECT_GT(g.At(130, 187), 200); // left of it
    EXPECT_GT(g.At(151, 205), 200); // below it
    EXPECT_GT(g.At(2, 594), 200);   // nothing at the sheet's corner
}

TEST(RasterConversion, RunawayBlankRowsStopAtThePageEdge) {
    // A billion blank rows: only those on the page are kept, and the run stays quick.
    const std::string pcl = Esc("~E~*t75R~*r1A~*b1W") + std::string("\x01", 1) + Esc("~*b1000000000Y~*rB");
    const Conversion c = Convert(pcl, {"-CNONE"});
    ASSERT_EQ(c.exitCode, 0);
    const std::string contents = Contents(c.pdf);
    const auto at = contents.find("/H ");
    ASSERT_NE(at, std::string::npos);
    const int rows = std::atoi(contents.c_str() + at + 3);
    EXPECT_GT(rows, 800); // the A4 page at 75 dpi holds 877 rows
    EXPECT_LE(rows, 842 * 75 / 72 + 1);
    EXPECT_EQ(QpdfCheck(c.pdf).status, 0);
}

TEST(RasterConversion, TransferCutShortByTheEndOfInputStillGivesAPdf) {
    const Conversion c = Convert(Esc("~E~*r1A~*b500W") + "abc");
    EXPECT_EQ(c.exitCode, 0);
    EXPECT_EQ(QpdfCheck(c.pdf).status, 0);
}

TEST(RasterConversion, CorpusPictureIsTheSameInEveryModeAndResolution) {
    // raster_modes.pcl draws one 600 x 600 picture: mode 0 at 300 dpi from (100, 200),
    // mode 1 at 150 dpi from (850, 200), mode 3 at 300 dpi from (100, 1100) and mode 2 at
    // 75 dpi from (850, 1100), on a letter page with a top margin of 0.
    std::string pcl;
    if (!ReadFile(std::string(FOLIO_SHARED_DIR) + "/corpus/raster_modes.pcl", pcl))
        GTEST_SKIP() << "corpus not available";
    const Conversion c = Convert(pcl);
    ASSERT_EQ(c.exitCode, 0);
    ASSERT_EQ(QpdfCheck(c.pdf).status, 0);
    const int dpi = 300;
    const Gray g = Render(c.pdf, dpi);
    ASSERT_GT(g.width, 0);
    auto inkAt = [&](double xUnits, double yUnits, int dpiOfRaster, int i, int j) {
        const double size = 72.0 / dpiOfRaster;
        const double x = 17.01 + xUnits * 0.24 + (i + 0.5) * size, y = yUnits * 0.24 + (j + 0.5) * size;
        return g.At(int(x * dpi / 72), int(y * dpi / 72)) < 128;
    };
    int ink = 0, mode3 = 0, mode1 = 0, mode2 = 0, compared1 = 0, compared2 = 0;
    for (int j = 0; j < 600; ++j)
        for (int i = 0; i < 600; ++i) {
            const bool reference = inkAt(100, 200, 300, i, j);
            ink += reference;
            mode3 += inkAt(100, 1100, 300, i, j) != reference;
            // Where no other picture or label overlaps: the 300 dpi mode-2 picture sits on the
            // 150 dpi one from column 375, the 75 dpi picture's label and circle from row 420;
            // the 75 dpi picture runs off the page.
            if (i < 360 && j < 400) {
                mode1 += inkAt(850, 200, 150, i, j) != reference;
                ++compared1;
            }
            if (i < 400 && j >= 80 && j < 500) {
                mode2 += inkAt(850, 1100, 75, i, j) != reference;
                ++compared2;
            }
        }
    EXPECT_GT(ink, 20000);
    EXPECT_EQ(mode3, 0); // the same rows at the same resolution
    // The stream's author drew each resolution's picture anew (outlines one device dot
    // wide), so edges differ by a dot; a broken decoder garbles far more than this.
    EXPECT_LT(mode1, compared1 / 50);
    EXPECT_LT(mode2, compared2 / 50);
}

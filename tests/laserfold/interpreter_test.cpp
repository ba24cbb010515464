#include <gtest/gtest.h>

#include <zlib.h>

#include "convert.h"

using namespace lftest;

namespace {

Result Plain(const std::string& pcl, std::vector<std::string> args = {}) {
    args.push_back("-CNONE");
    args.push_back("-DEBUG");
    return Convert(Esc(pcl), args);
}

} // namespace

TEST(Interpreter, CombinedParametersEndMarkedPageOncePerChange) {
    Result r = Plain("A~&l1o2AB");
    EXPECT_EQ(PageCount(r.pdf), 2);
    EXPECT_NE(r.pdf.find("/MediaBox [ 0 0 595.28 841.88 ]"), std::string::npos); // the first page
    EXPECT_NE(r.pdf.find("/MediaBox [ 0 0 792.00 612.00 ]"), std::string::npos); // letter landscape
    ExpectQpdfAccepts(r.pdf);
}

TEST(Interpreter, CursorPositioningTable) {
    // First baseline on A4: top margin 150 + 0.75 * 50 = 187.5 dots -> 841.88 - 45 = 796.88.
    const struct {
        const char* pcl;
        const char* td;
    } cases[] = {
        {"x", "17.01 796.88 Td"},
        {"~&a1,5Rx", "17.01 778.88 Td"},           // row 1.5: 150 + 37.5 + 75 dots
        {"~*p+100Xx", "41.01 796.88 Td"},          // 100 dots right
        {"~*p+100X~*p-5000Xx", "17.01 796.88 Td"}, // stops at the left margin
        {"~*p300x600Yx", "89.01 661.88 Td"},       // combined, lower-case parameter
        {"~&a720Hx", "89.01 796.88 Td"},           // decipoints
        {"~&a+2Cx", "31.41 796.88 Td"},            // two columns at 0.1 inch
        {"~&a720Vx", "17.01 733.88 Td"},
        {"~&u600D~*p600Xx", "89.01 796.88 Td"},           // unit change keeps the cursor
        {"~&a10L~&u600D\rx", "89.01 796.88 Td"},          // ... and the left margin
        {"~&f0S~&u600D~*p900X~&f1Sx", "17.01 796.88 Td"}, // ... and pushed positions
        {"~&l1U~&l2Zx", "17.11 796.68 Td"},               // registration in decipoints
        {"~&f0S~*p900Xy~&f1Sx", "17.01 796.88 Td"},       // push and pop
        {"ab\bx", "24.21 796.88 Td"},                     // backspace by HMI
        {"\tx", "74.61 796.88 Td"},                       // tab to column 8
    };
    for (auto& c : cases) {
        Result r = Plain(c.pcl);
        EXPECT_NE(r.pdf.find(c.td), std::string::npos) << c.pcl << "\n" << r.pdf.substr(r.pdf.find("11 0 obj"), 200);
    }
}

TEST(Interpreter, ToleratedRepeatedGroupAndBrokenOne) {
    Result r = Plain("~*c10a*c20B~*c0P");
    EXPECT_NE(r.pdf.find("2.40 4.80 re f"), std::string::npos);
    Result broken = Plain("~*c10a*x20B");
    EXPECT_NE(broken.log.find("ParseComplexEscapeCode RTL logic failed for <esc>*c10A with *x"), std::string::npos);
}

TEST(Interpreter, EscapeParsingRules) {
    // An ESC without a group character is dropped; the next byte is text (0x7F is Roman-8's
    // shade block, drawn as a figure before the run of "b").
    Result r = Plain("~\x7f"
                     "b");
    EXPECT_NE(r.pdf.find("(b) Tj"), std::string::npos);
    EXPECT_EQ(r.pdf.find("\x7f"), std::string::npos);
    // ESC followed by a byte from "0" to "~" is a two-character command.
    Result two = Plain("~Ab");
    EXPECT_NE(two.pdf.find("(b) Tj"), std::string::npos);
    EXPECT_NE(two.log.find("Unrecognised command <esc>A"), std::string::npos);
    // Blanks and "#" in values are dropped.
    Result v = Plain("~*p3 0#0Xx");
    EXPECT_NE(v.pdf.find("89.01 796.88 Td"), std::string::npos);
    // A byte that is no parameter ends the sequence without executing it and is read as text.
    Result e = Plain("~*p300\x01x");
    EXPECT_NE(e.pdf.find("17.01 796.88 Td"), std::string::npos);
    // Unknown commands are logged technically.
    Result u = Plain("~&z5Q");
    EXPECT_NE(u.log.find("TECH: "), std::string::npos);
    EXPECT_NE(u.log.find("Unrecognised command <esc>&z5Q"), std::string::npos);
}

TEST(Interpreter, LineFeedStartsNewPageAtBottomMargin) {
    // Baseline 45 pt plus 12 pt per line; a new page once it passes 841.88 - 35 + 10.
    auto pages = [](int lines, std::vector<std::string> args = {}) {
        std::string pcl = "A";
        pcl.append(static_cast<size_t>(lines), '\n');
        pcl += 'B';
        return PageCount(Plain(pcl, args).pdf);
    };
    EXPECT_EQ(pages(64), 1);
    EXPECT_EQ(pages(65), 2);
    EXPECT_EQ(pages(67, {"-BM:0"}), 1); // 10 points past the bottom edge: 851.88
    EXPECT_EQ(pages(68, {"-BM:0"}), 2);
}

TEST(Interpreter, LineTerminationModes) {
    Result cr = Plain("~&k1GA\rB");
    EXPECT_NE(cr.pdf.find("17.01 784.88 Td"), std::string::npos); // CR also feeds a line
    Result lf = Plain("~&k2GAB\nC");
    EXPECT_NE(lf.pdf.find("17.01 784.88 Td 0.000 Tc (C)"), std::string::npos); // LF also returns
    Result plain = Plain("AB\nC");
    EXPECT_NE(plain.pdf.find("31.41 784.88 Td 0.000 Tc (C)"), std::string::npos);
}

TEST(Interpreter, PageLengthChoosesABiggerSize) {
    // 84 lines at 6 lpi are 1008 points: legal; 88 lines (1056 points) exceed legal: A3.
    Result legal = Plain("~&l6D~&l84Px", {"-LETTER"});
    EXPECT_NE(legal.pdf.find("/MediaBox [ 0 0 612.00 1008.00 ]"), std::string::npos);
    EXPECT_NE(legal.log.find("<esc>&l84P changing to page size 3"), std::string::npos);
    Result a3 = Plain("~&l6D~&l88Px", {"-LETTER"});
    EXPECT_NE(a3.pdf.find("/MediaBox [ 0 0 841.88 1190.55 ]"), std::string::npos);
    Result same = Plain("~&l6D~&l66Px", {"-LETTER"});
    EXPECT_NE(same.pdf.find("/MediaBox [ 0 0 612.00 792.00 ]"), std::string::npos);
    EXPECT_EQ(same.log.find("changing to page size"), std::string::npos);
}

TEST(Interpreter, PageSizeCommand) {
    const struct {
        int pcl;
        const char* box;
    } cases[] = {
        {1, "522.00 756.00"},  {2, "612.00 792.00"},  {3, "612.00 1008.00"},
        {25, "420.95 595.28"}, {81, "297.00 684.00"}, {99, "595.28 841.88"}, // unknown: the default size
    };
    for (auto& c : cases) {
        Result r = Plain("~&l" + std::to_string(c.pcl) + "Ax");
        EXPECT_NE(r.pdf.find(std::string("/MediaBox [ 0 0 ") + c.box + " ]"), std::string::npos) << c.pcl;
    }
}

TEST(Interpreter, CursorStackKeepsTwentyEntries) {
    std::string pcl;
    for (int i = 0; i < 21; ++i)
        pcl += "~&f0S";
    for (int i = 0; i < 21; ++i)
        pcl += "~&f1S";
    Result r = Plain(pcl);
    EXPECT_EQ(CountOf(r.log, "Attempt to overflow push cursor stack!"), 1);
    EXPECT_EQ(CountOf(r.log, "Attempt to underflow pop cursor stack"), 1);
}

TEST(Interpreter, ResetRestoresDefaultsAndEndsMarkedPage) {
    Result r = Plain("~&l1OA~EB");
    EXPECT_EQ(PageCount(r.pdf), 2);
    EXPECT_NE(r.pdf.find("/MediaBox [ 0 0 841.88 595.28 ]"), std::string::npos);
    EXPECT_NE(r.pdf.find("17.01 796.88 Td 0.000 Tc (B)"), std::string::npos); // portrait again, first baseline
    Result unmarked = Plain("~&l1O~Ex");
    EXPECT_EQ(PageCount(unmarked.pdf), 1);
    EXPECT_NE(unmarked.log.find("PCL_Reset: Resetting orientation to P"), std::string::npos);
}

TEST(Interpreter, TextRunsCloseOnCommandsAndEscapeStrings) {
    Result r = Plain("a(b)\\c~*p+0X d\x01\xE9");
    EXPECT_NE(r.pdf.find("(a\\(b\\)\\\\c) Tj ET"), std::string::npos);
    // A blank never opens a run; control and high bytes are octal.
    EXPECT_NE(r.pdf.find("Td 0.000 Tc (d\\001\\325) Tj ET"), std::string::npos);
}

TEST(Interpreter, FixedPitchCharacterSpacingFollowsHmi) {
    // ESC&k6H: 6/120 inch per character; Courier 12 pt advances 0.1 inch itself.
    Result r = Plain("~&k6Hab");
    EXPECT_NE(r.pdf.find("-3.600 Tc (ab)"), std::string::npos);
    std::string text = PdfToText(r.pdf);
    EXPECT_NE(text.find("ab"), std::string::npos) << text;
}

TEST(Interpreter, ShadedTextAndFills) {
    Result grey = Plain("~*v2T~*c25GGrey");
    // Level 25 rounds to 31: gray 0.69, written in the underlay stream.
    size_t run = grey.pdf.find("0.69 g BT /Fo0");
    ASSERT_NE(run, std::string::npos);
    EXPECT_LT(run, grey.pdf.find("11 0 obj"));
    EXPECT_NE(grey.pdf.find("(Grey) Tj ET 0 g\r\n"), std::string::npos);

    Result black = Plain("~*c300a150b0P");
    EXPECT_NE(black.pdf.find("17.01 760.88 72.00 36.00 re f\r\n"), std::string::npos);
    Result white = Plain("~*c300a150b1P");
    EXPECT_NE(white.pdf.find("1 g 17.01 760.88 72.00 36.00 re f 0 g"), std::string::npos);
    // Shading 100% is solid black, like a black fill: a rule drawn that way is printed.
    Result full = Plain("~*c300a150b100g2P");
    EXPECT_NE(full.pdf.find("17.01 760.88 72.00 36.00 re f\r\n"), std::string::npos);
    EXPECT_EQ(full.pdf.find(" g 17.01 760.88"), std::string::npos);
    // A hatch is the printer's dots, a 300-dpi mask of the rectangle: 71 dots in (17.01 points is
    // 70.875), 188 down (841.88 - 760.88 - 36 = 45 points, 187.5 dots), 300 x 150 dots; at
    // 71 x 72 / 300 = 17.04 and 841.88 - (188 + 150) x 72 / 300 = 760.76 points.
    Result hatch = Plain("~*c300a150b1g3P");
    const std::string head = "q 72.00 0 0 36.00 17.04 760.76 cm\r\nBI /W 300 /H 150 /BPC 1 /IM true /F /Fl ID ";
    const size_t at = hatch.pdf.find(head);
    ASSERT_NE(at, std::string::npos);
    const size_t end = hatch.pdf.find("\r\nEI Q\r\n", at);
    ASSERT_NE(end, std::string::npos);
    // Rows of 38 bytes, a 0 bit inked. Horizontal lines 2 dots wide, 16 apart, on the rows 7 and 8
    // below the page's top (its logical page's corner): 188 + 11 = 199 = 12 x 16 + 7, so rows 11,
    // 12, 27, 28, ... of the mask.
    std::vector<unsigned char> mask(38 * 150);
    uLongf size = uLongf(mask.size());
    const std::string packed = hatch.pdf.substr(at + head.size(), end - at - head.size());
    ASSERT_EQ(uncompress(mask.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size())),
              Z_OK);
    ASSERT_EQ(size, mask.size());
    for (int row = 0; row < 150; ++row) {
        const bool line = row % 16 == 11 || row % 16 == 12;
        EXPECT_EQ(mask[size_t(row) * 38], line ? 0x00 : 0xFF) << row;
        EXPECT_EQ(mask[size_t(row) * 38 + 36], line ? 0x00 : 0xFF) << row;
    }
    ExpectQpdfAccepts(hatch.pdf);
    // Right of the printable width (595.28 - 29.11 points) nothing is drawn; across it, cut.
    Result off = Plain("~*p2400X~*c300a150b0P");
    EXPECT_EQ(off.pdf.find("re f"), std::string::npos);
    Result cut = Plain("~*p2300X~*c300a150b0P");
    EXPECT_NE(cut.pdf.find("569.01 760.88 14.17 36.00 re f"), std::string::npos);
}

TEST(Interpreter, ColourModes) {
    Result rgb = Plain("~*r3U~*v1SRed");
    EXPECT_NE(rgb.pdf.find("/DeviceRGB cs 1 0 0 sc BT"), std::string::npos);
    EXPECT_NE(rgb.pdf.find("(Red) Tj ET\r\n/DeviceRGB cs 0 0 0 sc\r\n"), std::string::npos);
    Result cmy = Plain("~*r-3U~*v2SM");
    EXPECT_NE(cmy.pdf.find("/DeviceCMYK cs 0 1 0 0 sc BT"), std::string::npos);
    Result bw = Plain("~*v2Sx");
    EXPECT_NE(bw.log.find("Ignoring Pen 2 for COLOUR_SIMPLE_BW"), std::string::npos);
    Result bad = Plain("~*r5U");
    EXPECT_NE(bad.log.find("Unsupported Simple Colour Mode 5"), std::string::npos);
    ExpectQpdfAccepts(rgb.pdf);
}

TEST(Interpreter, UnderlineDrawnFromStartToCursor) {
    Result r = Plain("~&dDabc~&d@");
    // 3 characters of 30 dots; thickness 300 * 0.05 * 12 / 72 = 2.5 dots, 2 t below the baseline.
    EXPECT_NE(r.pdf.find("17.01 795.08 21.60 0.60 re f"), std::string::npos);
}

TEST(Interpreter, PrintDirectionRotatesRuns) {
    Result r = Plain("~&a90Pup");
    EXPECT_NE(r.pdf.find("q 0 1 -1 0 17.01 796.88 cm BT /Fo0 12.00 Tf 0.000 Tc (up) Tj ET Q"), std::string::npos);
    ExpectQpdfAccepts(r.pdf);
}

TEST(Interpreter, TransparentPrintData) {
    Result r = Plain("~&p3X\x1b\x0c\x41z");
    EXPECT_NE(r.pdf.find("(\\033\\014Az) Tj"), std::string::npos);
    EXPECT_EQ(PageCount(r.pdf), 1);
}

TEST(Interpreter, EndOfInputInsideCommandsKeepsPages) {
    const char* cut[] = {"A\fB~",        "A\fB~*",      "A\fB~*c1",          "A\fB~(s64W\x01\x02",
                         "A\fB~*b10Wab", "A\fB~&p5Xab", "A\fB~)s70W\x00\x00"};
    for (const char* pcl : cut) {
        Result r = Plain(pcl);
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(PageCount(r.pdf), 2) << pcl;
        ExpectXrefConsistent(r.pdf);
    }
}

TEST(Interpreter, UniversalExitSkipsJobLanguage) {
    Result r = Plain("A~%-12345X@PJL ENTER LANGUAGE=PCL\r\n~EB");
    EXPECT_EQ(PageCount(r.pdf), 2);
    EXPECT_EQ(r.pdf.find("PJL"), std::string::npos);
}

TEST(Interpreter, RenderedPagePutsFillsAndTextWhereThePclSays) {
    // A one-inch black square at the first baseline, a white square punched into it, text below.
    Result r = Plain("~*c300a300b0P~*p75x112Y~*c150a150b1P~*p0x600YTEXT");
    auto dir = TempDir();
    auto pdf = WriteFile(dir / "page.pdf", r.pdf);
    auto [rc, out] = lftest::Run("pdftoppm -r 72 -gray '" + pdf + "' '" + (dir / "page").string() + "'");
    ASSERT_EQ(rc, 0) << out;
    std::string pgm = ReadFile(dir / "page-1.pgm");
    ASSERT_EQ(pgm.compare(0, 2, "P5"), 0);
    int w = 0, h = 0, maxv = 0, consumed = 0;
    ASSERT_EQ(std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &w, &h, &maxv, &consumed), 3);
    const unsigned char* px = reinterpret_cast<const unsigned char*>(pgm.data()) + consumed + 1;
    auto at = [&](int x, int y) { return px[y * w + x]; };
    EXPECT_NEAR(w, 595, 1);
    EXPECT_NEAR(h, 842, 1);
    // Square: x 17..89, y 45..117 points from the top; the white one x 35..71, y 63..99.
    EXPECT_LT(at(22, 50), 60);
    EXPECT_GT(at(53, 81), 200);
    EXPECT_GT(at(200, 81), 200);
    // Text on the baseline at 150 + 600 dots: dark pixels a little above y = 180.
    int dark = 0;
    for (int y = 170; y < 182; ++y)
        for (int x = 17; x < 60; ++x)
            dark += at(x, y) < 128;
    EXPECT_GT(dark, 20);
}

TEST(Interpreter, PcEightBoxCharactersJoinIntoABox) {
    // Three lines of PC-8 box drawing: corners, horizontal and vertical lines. Drawn as rules,
    // they make one closed outline: every dot along its top row and left column is ink.
    Result r = Plain("~(10U~(s0p10h12v0s0b3T\xDA\xC4\xC4\xC4\xBF\r\n\xB3   \xB3\r\n\xC0\xC4\xC4\xC4\xD9");
    auto dir = TempDir();
    auto pdf = WriteFile(dir / "page.pdf", r.pdf);
    auto [rc, out] = lftest::Run("pdftoppm -r 72 -gray '" + pdf + "' '" + (dir / "page").string() + "'");
    ASSERT_EQ(rc, 0) << out;
    std::string pgm = ReadFile(dir / "page-1.pgm");
    int w = 0, h = 0, maxv = 0, consumed = 0;
    ASSERT_EQ(std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &w, &h, &maxv, &consumed), 3);
    const unsigned char* px = reinterpret_cast<const unsigned char*>(pgm.data()) + consumed + 1;
    auto dark = [&](int x, int y) { return px[y * w + x] < 128; };
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (dark(x, y)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_LT(left, right);
    // Four cells of 7.2 points between the corners' middles, two lines of 12 points.
    EXPECT_NEAR(right - left, 4 * 7.2, 2);
    EXPECT_NEAR(bottom - top, 2 * 12, 2);
    for (int x = left; x <= right; ++x)
        EXPECT_TRUE(dark(x, top) || dark(x, top + 1)) << x;
    for (int y = top; y <= bottom; ++y)
        EXPECT_TRUE(dark(left, y) || dark(left + 1, y)) << y;
}

TEST(Interpreter, PcEightControlCodesPrintTheirPictures) {
    // Transparent data in PC-8: a face, an up triangle, a right pointer and the house take a cell
    // each as pictures, and the "A" after them keeps its place in the fifth cell. Cells are 7.2
    // points (30 dots at 300 dpi) from the left edge at 17.01 points (70.9 dots).
    Result r = Plain("~(10U~(s0p10h12v0s0b3T~&p4X\x01\x1e\x10\x7f"
                     "A");
    auto dir = TempDir();
    auto pdf = WriteFile(dir / "page.pdf", r.pdf);
    auto [rc, out] = lftest::Run("pdftoppm -r 300 -gray '" + pdf + "' '" + (dir / "page").string() + "'");
    ASSERT_EQ(rc, 0) << out;
    std::string pgm = ReadFile(dir / "page-1.pgm");
    int w = 0, h = 0, maxv = 0, consumed = 0;
    ASSERT_EQ(std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &w, &h, &maxv, &consumed), 3);
    const unsigned char* px = reinterpret_cast<const unsigned char*>(pgm.data()) + consumed + 1;
    auto inkIn = [&](int x0, int x1) {
        int n = 0;
        for (int y = 0; y < h / 4; ++y)
            for (int x = x0; x < x1; ++x)
                n += px[y * w + x] < 128;
        return n;
    };
    for (int cell = 0; cell < 5; ++cell) {
        SCOPED_TRACE(cell);
        const int left = int(70.9 + 30 * cell);
        EXPECT_GT(inkIn(left + 2, left + 28), 20);
    }
    EXPECT_EQ(inkIn(int(70.9 + 30 * 5) + 2, w), 0); // nothing past the "A"
}

// A shade prints as the printer's dot screen, not as a grey: an image mask of the rectangle's
// 300 x 150 dots beneath the page, each dot inked (a 0 sample) where the screen puts one. Level 50
// prints as 51 (294 of the screen's 576 cells), level 2 as 2 (12 of them); a rectangle of whole and
// part cells comes close to that share.
TEST(Interpreter, ShadeIsTheDotScreen) {
    struct Case {
        const char* pcl;
        double least, most; // share of inked dots
    };
    const Case cases[] = {{"~*c300a150b50g2P", 0.46, 0.56}, {"~*c300a150b2g2P", 0.01, 0.04}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcl);
        Result shade = Plain(c.pcl);
        // on the sheet's whole dots: 71 across (17.01 points is 70.9), the top 188 down (187.5)
        const std::string head = "q 72.00 0 0 36.00 17.04 760.76 cm\r\nBI /W 300 /H 150 /BPC 1 /IM true /F /Fl ID ";
        const size_t at = shade.pdf.find(head);
        ASSERT_NE(at, std::string::npos);
        EXPECT_LT(at, shade.pdf.find("11 0 obj")); // the underlay
        const size_t end = shade.pdf.find("\r\nEI Q\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string packed = shade.pdf.substr(at + head.size(), end - at - head.size());
        std::vector<unsigned char> bits(38 * 150);
        uLongf size = uLongf(bits.size());
        ASSERT_EQ(uncompress(bits.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size())),
                  Z_OK);
        ASSERT_EQ(size, bits.size());
        int inked = 0;
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 300; ++x)
                if (!(bits[size_t(y * 38 + x / 8)] & (0x80 >> (x % 8))))
                    ++inked;
        EXPECT_GE(inked, c.least * 300 * 150);
        EXPECT_LE(inked, c.most * 300 * 150);
        ExpectQpdfAccepts(shade.pdf);
    }
}

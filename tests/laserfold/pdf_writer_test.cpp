#include <gtest/gtest.h>
#include <zlib.h>

#include "convert.h"

using namespace lftest;

TEST(PdfWriter, EmptyInputGivesOneDefaultPage) {
    Result r = Convert("", {"-CNONE"});
    ASSERT_EQ(r.rc, 0);
    ExpectXrefConsistent(r.pdf);
    EXPECT_EQ(r.pdf.compare(0, 10, "%PDF-1.2\r\n"), 0);
    EXPECT_EQ(PageCount(r.pdf), 1);
    EXPECT_NE(r.pdf.find("/Kids [ 13 0 R ] >>"), std::string::npos);
    EXPECT_NE(r.pdf.find("9 0 obj << /Length 10 0 R >> stream\r\nendstream"), std::string::npos);
    EXPECT_NE(r.pdf.find("11 0 obj << /Length 12 0 R >> stream\r\nendstream"), std::string::npos);
    EXPECT_NE(r.pdf.find("/MediaBox [ 0 0 595.28 841.88 ]"), std::string::npos);
    EXPECT_NE(r.pdf.find("/Contents [ 9 0 R 11 0 R ]"), std::string::npos);
    EXPECT_NE(r.pdf.find("trailer << /Size 14 /Root 2 0 R /Info 1 0 R >>"), std::string::npos);
    EXPECT_NE(r.pdf.find("/Producer (Laserfold from Corvane)\r\n"), std::string::npos);
    EXPECT_NE(r.pdf.find("/CreationDate (D:20261212103005)\r\n"), std::string::npos);
    EXPECT_EQ(r.pdf.substr(r.pdf.size() - 7), "%%EOF\r\n");
    ExpectQpdfAccepts(r.pdf);
}

TEST(PdfWriter, TwoPagesAndOneFontNumbering) {
    Result r = Convert("Page one\fPage two");
    ASSERT_EQ(r.rc, 0);
    ExpectXrefConsistent(r.pdf);
    EXPECT_EQ(PageCount(r.pdf), 2);
    EXPECT_NE(r.pdf.find("/Kids [ 13 0 R 18 0 R ] >>"), std::string::npos);
    // Font objects follow the pages: s = 5 * 2 + 8 = 18, widths 19, descriptor 20, font 21.
    EXPECT_NE(r.pdf.find("/Font << /Fo0 21 0 R\r\n>> "), std::string::npos);
    EXPECT_NE(r.pdf.find("21 0 obj << /Type /Font /Subtype /TrueType /Name /Fo0\r\n/BaseFont /CourierNew "
                         "/Encoding /WinAnsiEncoding >>"),
              std::string::npos);
    EXPECT_NE(r.pdf.find("19 0 obj\r\n0\r\nendobj"), std::string::npos);
    EXPECT_NE(r.pdf.find("trailer << /Size 22 "), std::string::npos);
    ExpectQpdfAccepts(r.pdf);
    std::string text = PdfToText(r.pdf);
    EXPECT_NE(text.find("Page one"), std::string::npos);
    EXPECT_NE(text.find("Page two"), std::string::npos);
}

TEST(PdfWriter, KidsBreakAfterEveryEighthPage) {
    std::string pcl;
    for (int i = 0; i < 17; ++i)
        pcl += "x\f";
    Result r = Convert(pcl);
    EXPECT_EQ(PageCount(r.pdf), 17);
    EXPECT_NE(r.pdf.find("48 0 R \r\n53 0 R "), std::string::npos);     // after the 8th
    EXPECT_NE(r.pdf.find("88 0 R \r\n93 0 R ] >>"), std::string::npos); // after the 16th, not after the last
    ExpectXrefConsistent(r.pdf);
}

TEST(PdfWriter, CompressionSwitches) {
    Result plain = Convert("Hello", {"-CNONE"});
    EXPECT_EQ(plain.pdf.find("/Filter"), std::string::npos);
    EXPECT_NE(plain.pdf.find("(Hello) Tj ET"), std::string::npos);

    for (const char* sw : {"-CSPEED", "-CSIZE", "-P"}) {
        Result r = Convert("Hello~*c100a100b0P", {sw});
        std::string pdf = r.pdf;
        EXPECT_EQ(CountOf(pdf, "/Filter /FlateDecode"), 1) << sw;
        EXPECT_NE(pdf.find("11 0 obj << /Length 12 0 R /Filter /FlateDecode >> stream"), std::string::npos) << sw;
        EXPECT_NE(pdf.find("9 0 obj << /Length 10 0 R >> stream"), std::string::npos) << sw;
        ExpectQpdfAccepts(pdf);
        EXPECT_NE(PdfToText(pdf).find("Hello"), std::string::npos) << sw;
    }
}

TEST(PdfWriter, InformationValuesEscapedAndCut) {
    Result r = Convert("", {"-T:Costs (net) \\ 100\xE9", "-DIA:first\nsecond", "-DIS:a\rb"});
    EXPECT_NE(r.pdf.find("/Title (Costs \\(net\\) \\\\ 100\\351)\r\n"), std::string::npos);
    EXPECT_NE(r.pdf.find("/Author (first)\r\n"), std::string::npos);
    EXPECT_NE(r.pdf.find("/Subject (ab)\r\n"), std::string::npos);
    ExpectQpdfAccepts(r.pdf);
}

TEST(PdfWriter, UnmarkedPagesAreDiscardedButFormFeedsEject) {
    // A form feed always ends a page, so two in a row leave an empty page; the page left
    // open at the end is dropped when nothing was drawn on it.
    EXPECT_EQ(PageCount(Convert("A\f\f").pdf), 2);
    EXPECT_EQ(PageCount(Convert("A\f").pdf), 1);
    EXPECT_EQ(PageCount(Convert("\f\f").pdf), 2);
    Result r = Convert("A\f\n\n\n");
    EXPECT_EQ(PageCount(r.pdf), 1);
    ExpectXrefConsistent(r.pdf);
    ExpectQpdfAccepts(r.pdf);
}

TEST(PdfWriter, ProportionalFontWidthsAndDescriptor) {
    Result r = Convert(Esc("~(s1p12v4101TWide"), {"-CNONE"});
    // CG Times regular at position 12: descriptor flags of the Times family.
    // One page: s = 13, widths 14, descriptor 15, font 16.
    size_t w = r.pdf.find("14 0 obj\r\n[ ");
    ASSERT_NE(w, std::string::npos);
    // space 307 dots at 300 dpi for 250 points: 307 * 72000 / (300 * 250) = 294.72
    EXPECT_EQ(r.pdf.compare(w + 12, 7, "294.72 "), 0);
    // Named as the system names the face, and bold only when it is: flags 34 = serif (2) +
    // non-symbolic (32); a bold face adds ForceBold (262144).
    EXPECT_NE(r.pdf.find("/FontName /TimesNewRoman /Flags 34 /FontBBox [-200 -300 1200 900]"), std::string::npos);
    EXPECT_NE(r.pdf.find("/BaseFont /TimesNewRoman /FontDescriptor 15 0 R"), std::string::npos);
    EXPECT_NE(r.pdf.find("/ItalicAngle 0 /StemV 110 >>"), std::string::npos);
    EXPECT_NE(r.pdf.find("/FirstChar 32 /LastChar 255 /Widths 14 0 R "), std::string::npos);
    ExpectQpdfAccepts(r.pdf);

    Result bold = Convert(Esc("~(s1p12v4101T~(s3BWide"), {"-CNONE"});
    EXPECT_NE(bold.pdf.find("/FontName /TimesNewRoman,Bold /Flags 262178 "), std::string::npos);

    // A viewer that stands a system face in for the font (poppler, through pdffonts) finds the
    // serif family at the weight asked for.
    for (const auto& [pdf, face] : {std::pair{r.pdf, std::string("Liberation Serif ")},
                                    std::pair{bold.pdf, std::string("Liberation Serif Bold ")}}) {
        auto dir = TempDir();
        auto file = WriteFile(dir / "fonts.pdf", pdf);
        auto [rc, out] = lftest::Run("pdffonts -subst '" + file + "'");
        ASSERT_EQ(rc, 0) << out;
        EXPECT_NE(out.find(face), std::string::npos) << out;
    }

    Result mm = Convert(Esc("~(s1p12v4101T~(s3BWide"), {"-CNONE", "-MM"});
    EXPECT_NE(mm.pdf.find("/Subtype /MMType1 /Name /Fo13"), std::string::npos);
    EXPECT_NE(mm.pdf.find("/BaseFont /Times-Bold+000013 "), std::string::npos);
    EXPECT_NE(mm.pdf.find("/StemV 145"), std::string::npos);
    ExpectQpdfAccepts(mm.pdf);
}

TEST(PdfWriter, ScaleWrapsPageAndStaysCentred) {
    Result r = Convert("x", {"-CNONE", "-SC:0.5"});
    EXPECT_NE(r.pdf.find("q 0.500 0 0 0.500 148.82 210.47 cm\r\n"), std::string::npos);
    EXPECT_NE(r.pdf.find("Tj ET\r\nQ\r\nendstream"), std::string::npos);
    ExpectQpdfAccepts(r.pdf);
}

TEST(PdfWriter, FillsGoBeneathTextUnlessNoPre) {
    const std::string pcl = Esc("~*c300a30b0PText");
    Result r = Convert(pcl, {"-CNONE"});
    size_t under = r.pdf.find("9 0 obj");
    size_t fill = r.pdf.find("re f");
    size_t main = r.pdf.find("11 0 obj");
    EXPECT_LT(under, fill);
    EXPECT_LT(fill, main);
    Result nopre = Convert(pcl, {"-CNONE", "-NOPRE"});
    EXPECT_GT(nopre.pdf.find("re f"), nopre.pdf.find("11 0 obj"));
}

TEST(PdfWriter, FullRamFileGrowsThenMovesToAFileAndKeepsContent) {
    std::string pcl;
    for (int i = 0; i < 400; ++i)
        pcl += Esc("~*p" + std::to_string(i) + "Y~*c10a10b0P");
    // About 14 KB of fills: an 8 KB block grows once.
    Result grown = Convert(pcl, {"-CNONE", "-R:8", "-DEBUG"});
    EXPECT_EQ(CountOf(grown.pdf, "re f\r\n"), 400);
    EXPECT_EQ(CountOf(grown.log, "RAM file overflow, increase value of -R:# switch!"), 1);
    EXPECT_NE(grown.log.find("RAM file grown to 16384 bytes"), std::string::npos);
    EXPECT_EQ(grown.log.find("moved to temporary file"), std::string::npos);
    ExpectXrefConsistent(grown.pdf);
    ExpectQpdfAccepts(grown.pdf);

    // A 1 KB block may grow to 2 KB; after that the content moves to a temporary file.
    Result moved = Convert(pcl, {"-CNONE", "-R:1", "-DEBUG"});
    EXPECT_EQ(CountOf(moved.pdf, "re f\r\n"), 400);
    EXPECT_EQ(CountOf(moved.log, "RAM file overflow, increase value of -R:# switch!"), 1);
    EXPECT_NE(moved.log.find("RAM file moved to temporary file"), std::string::npos);
    EXPECT_EQ(grown.pdf.substr(0, 200), moved.pdf.substr(0, 200));
    ExpectXrefConsistent(moved.pdf);
    ExpectQpdfAccepts(moved.pdf);

    Result file = Convert(pcl, {"-CNONE", "-R:0"});
    EXPECT_EQ(CountOf(file.pdf, "re f\r\n"), 400);
    ExpectQpdfAccepts(file.pdf);
}

#include <gtest/gtest.h>

#include <cstring>

#include "codec/FontWidths.h"
#include "codec/SymbolSets.h"
#include "convert.h"
#include "recording_device.h"
#include "laserfold/driver.h"
#include "laserfold/fonts.h"
#include "laserfold/interpreter.h"
#include "laserfold/pdf_writer.h"
#include "laserfold/state.h"

using namespace laserfold;
using namespace lftest;

namespace {

struct FontTable : ::testing::Test {
    LfState S;
    std::string log;
    void SetUp() override {
        S.io.log = &log;
        S.opt.debug = true;
        PCL_InitFonts(S);
        PCL_ResetFontSelection(S);
    }
    LfFont Request() {
        LfFont r = *S.fonts[0];
        r.glyphs.reset();
        return r;
    }
    int Select(const LfFont& r) {
        PointToBestFont(S, r);
        return S.currentFont;
    }
};

// A format-0 font header of 64 bytes and a class-1 character of W x H pixels.
std::string FontHeader(int symbolSet, int spacing, double heightPoints, double pitch, int typeface = 4099) {
    unsigned char h[64] = {};
    h[1] = 64; // descriptor size
    h[2] = 0;  // format: bitmap
    h[10] = 0;
    h[11] = 50; // cell height
    h[13] = static_cast<unsigned char>(spacing);
    h[14] = static_cast<unsigned char>(symbolSet >> 8);
    h[15] = static_cast<unsigned char>(symbolSet);
    int pitchQuarterDots = static_cast<int>(1200 / pitch);
    h[16] = static_cast<unsigned char>(pitchQuarterDots >> 8);
    h[17] = static_cast<unsigned char>(pitchQuarterDots);
    int height = static_cast<int>(heightPoints * 1200 / 72);
    h[18] = static_cast<unsigned char>(height >> 8);
    h[19] = static_cast<unsigned char>(height);
    h[25] = static_cast<unsigned char>(typeface);
    h[26] = static_cast<unsigned char>(typeface >> 8);
    std::memcpy(h + 48, "Test Font       ", 16);
    return "\x1b)s64W" + std::string(reinterpret_cast<char*>(h), 64);
}

std::string Character(int code, int width = 8, int height = 2, int advanceDots = 30) {
    int rowBytes = (width - 1) / 8 + 1;
    std::string c(16, '\0');
    c[0] = 4;
    c[2] = 14;
    c[3] = 1; // format 4, descriptor 14, class 1
    c[10] = 0;
    c[11] = static_cast<char>(width);
    c[12] = 0;
    c[13] = static_cast<char>(height);
    c[8] = 0;
    c[9] = static_cast<char>(height); // top offset
    int adv = advanceDots * 4;
    c[14] = static_cast<char>(adv >> 8);
    c[15] = static_cast<char>(adv);
    c += std::string(static_cast<size_t>(rowBytes * height), '\xAA');
    return "\x1b*c" + std::to_string(code) + "E\x1b(s" + std::to_string(c.size()) + "W" + c;
}

} // namespace

TEST_F(FontTable, FiftyBuiltinsInTableOrder) {
    ASSERT_EQ(S.fonts.size(), 50u);
    EXPECT_EQ(S.fonts[4]->name, "Lineprinter     ");
    // The line-printer face is dark and narrow: the bold Courier stands in for it.
    EXPECT_EQ(S.fonts[4]->pdfName, "CourierNew,Bold");
    EXPECT_EQ(S.fonts[16]->name, "CG Univers      ");
    EXPECT_EQ(S.fonts[48]->symbolSet, 621);
    EXPECT_EQ(S.fonts[49]->symbolSet, 18540);
    EXPECT_EQ(S.fonts[17]->pdfName, "Arial,Bold");
    // Telling rows of the CG Times regular table, shared by Helv.
    for (int pos : {8, 12}) {
        const int* w = S.fonts[static_cast<size_t>(pos)]->widths;
        EXPECT_EQ(w[' '], 307);
        EXPECT_EQ(w['0'], 519);
        EXPECT_EQ(w['A'], 749);
        EXPECT_EQ(w['W'], 980);
        EXPECT_EQ(w['m'], 807);
        EXPECT_EQ(w[196], 461);
        EXPECT_EQ(w[255], 0);
    }
}

TEST_F(FontTable, SelectionScores) {
    LfFont r = Request();
    EXPECT_EQ(Select(r), 0);
    EXPECT_EQ(S.lastScore, 40140798u);
    EXPECT_DOUBLE_EQ(S.HMI, 0.1);
    EXPECT_DOUBLE_EQ(S.VMI, 12.0 / 72.0);

    LfFont lp = Request();
    lp.height = 8.5;
    lp.pitch = 16.67;
    lp.typeface = 4096;
    EXPECT_EQ(Select(lp), 4);
    EXPECT_EQ(S.lastScore, 41943038u);
    lp.typeface = 4099;
    EXPECT_EQ(Select(lp), 0);
    EXPECT_EQ(S.lastScore, 40140798u);

    LfFont univers = Request();
    univers.spacing = 1;
    univers.height = 12;
    univers.typeface = 4148;
    EXPECT_EQ(Select(univers), 16);
    univers.strokeWeight = 3;
    EXPECT_EQ(Select(univers), 17);
}

TEST_F(FontTable, LowerWeightScoresNeverWrap) {
    // A far-off weight must not wrap the unsigned score into a winner.
    LfFont odd = Request();
    odd.strokeWeight = 100;
    EXPECT_EQ(Select(odd), 0);
}

TEST_F(FontTable, SymbolSet0BOnlyForItsOwnRequests) {
    LfFont f = Request();
    f.symbolSet = 2;
    f.fontId = 7;
    f.characterCount = 1;
    f.scalable = 0;
    int pos = PCL_AppendFont(S, f, nullptr);
    LfFont r = Request();
    EXPECT_EQ(Select(r), 0);
    r.symbolSet = 2;
    EXPECT_EQ(Select(r), pos);
    // No 0B font left: the best ordinary font.
    S.fonts[static_cast<size_t>(pos)]->status = 1;
    ++S.fontGeneration;
    EXPECT_EQ(Select(r), 0);
}

TEST_F(FontTable, TableHoldsAThousandFonts) {
    LfFont f = Request();
    f.fontId = 1;
    for (int i = 0; i < 960; ++i)
        PCL_AppendFont(S, f, nullptr);
    EXPECT_EQ(S.fonts.size(), 1000u);
    EXPECT_EQ(CountOf(log, "Temporary font storage exceeded (MaxFont)!"), 1);
}

TEST_F(FontTable, Translations) {
    const LfFont& courier = *S.fonts[0];
    EXPECT_EQ(TextTranslate(S, 149, courier, 186), 128);  // 4U
    EXPECT_EQ(TextTranslate(S, 277, courier, 0xC0), 226); // Roman-8 a circumflex
    EXPECT_EQ(TextTranslate(S, 39, courier, '['), 196);   // 1G
    EXPECT_EQ(TextTranslate(S, 37, courier, '#'), 163);   // 1E
    EXPECT_EQ(TextTranslate(S, 341, courier, 21), 167);   // PC-8 section sign
    EXPECT_EQ(TextTranslate(S, 405, courier, 0x9D), 216); // PC-850
    EXPECT_EQ(WidthTranslate(S, courier, 128), 128);      // not in T8: unchanged
    EXPECT_EQ(WidthTranslate(S, courier, 0xE0), 0xC8);
    EXPECT_EQ(FontSetTranslate(277, 309, 0xC8), 0xE0);
    EXPECT_EQ(FontSetTranslate(309, 277, 0xE0), 0xC8);
    EXPECT_EQ(FontSetTranslate(277, 277, 0xC8), 0xC8);

    // Every set the charts hold goes through its character: Windows ANSI where it has it, the base
    // letter for a Central European one, -1 where the PDF fonts show nothing.
    struct Row {
        int set;
        int code;
        int ansi;
    };
    const Row rows[] = {
        {7 * 32 + 'J' - 64, 0xB0, 0x93},  // Desktop left double quote
        {13 * 32 + 'J' - 64, 0xC0, 0xE2}, // Ventura International a circumflex
        {9 * 32 + 'U' - 64, 0x80, 0x80},  // Windows Latin 1 euro
        {2 * 32 + 'N' - 64, 0xA3, 'L'},   // Latin 2 L with stroke
        {277, 0x27, 0x27},                // the charts' curly apostrophe is ASCII's
        {277, 0x7F, -1},                  // Roman-8 shade block: drawn, not a glyph
        {0 * 32 + 'U' - 64, 0xC0, -1},    // ISO 6 has nothing above 0x7E
        {8 * 32 + 'M' - 64, 0x61, -1},    // Math-8 alpha: the Symbol font's
    };
    for (const Row& row : rows)
        EXPECT_EQ(TextTranslate(S, row.set, courier, row.code), row.ansi) << row.set << " " << row.code;
    EXPECT_EQ(SymbolFontCode(TextCharacter(8 * 32 + 'M' - 64, 0x61)), 0x61); // alpha
    EXPECT_EQ(SymbolFontCode(U'\u221A'), 0xD6);                              // radical
    EXPECT_EQ(SymbolFontCode(U'\u0141'), -1);

    LfFont shifted = courier;
    shifted.symbolSet = 309;
    shifted.shiftedCodes = 1;
    EXPECT_EQ(TextTranslate(S, 309, shifted, 68), 65);
    EXPECT_EQ(TextTranslate(S, 309, shifted, 165), 163);
    EXPECT_EQ(TextTranslate(S, 309, shifted, 32), 32);
    EXPECT_EQ(WidthTranslate(S, shifted, 65), 68);
    S.opt.uniBehaviour = false;
    EXPECT_EQ(TextTranslate(S, 309, shifted, 68), 68);
}

// Wingdings' codes show the pictures of its chart, as the printed sheet of typefaces_more shows
// them ("Wingdings 14 pt: Sphinx of black quartz, judge"); the Windows logo (0xFF) and 0x7F have no
// character. Wingdings is no symbol set other sets translate into: its codes stay its own.
TEST(Fonts, WingdingsCodesShowTheirPictures) {
    const int wingdings = 579 * 32 + 'L' - 64;
    struct Row {
        int code;
        char32_t shown;
    };
    const Row rows[] = {
        {'W', U'\U0001F548'}, // celtic cross
        {'i', U'\u2653'},     // Pisces
        {'n', U'\u25A0'},     // black square
        {'g', U'\u2651'},     // Capricorn
        {'d', U'\u264E'},     // Libra
        {'s', U'\u2B27'},     // black medium lozenge
        {'1', U'\U0001F5C1'}, // open folder
        {'4', U'\U0001F5D0'}, // pages
        {':', U'\U0001F5B3'}, // old personal computer
        {'S', U'\U0001F4A7'}, // droplet
        {'x', U'\u2327'},     // X in a rectangle box
        {'l', U'\u25CF'},     // black circle
        {'q', U'\u2751'},     // lower right shadowed white square
        {',', U'\U0001F4EA'}, // closed mailbox with lowered flag
        {'j', U'\U0001F670'}, // script ligature et
        {' ', U' '},          {0x7F, 0}, {0xFF, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TextCharacter(wingdings, row.code), row.shown) << row.code;
    EXPECT_EQ(FindSymbolSet(wingdings), nullptr);
    EXPECT_EQ(FontSetTranslate(277, wingdings, 'A'), 'A');
    EXPECT_EQ(FontSetTranslate(wingdings, 277, 'A'), 'A');
}

// The Symbol face selected for a set the charts hold writes its own codes: PS Math is its coding
// (0xB4 is its multiplication sign, which Windows ANSI has at 0xD7), other sets go through the
// character, and the charts' Latin look-alikes of Greek capitals are its Greek ones.
TEST_F(FontTable, SymbolFaceWritesItsOwnCodes) {
    const LfFont& symbol = *S.fonts[size_t(SymbolFontPosition(S))];
    const int psMath = 5 * 32 + 'M' - 64, math8 = 8 * 32 + 'M' - 64;
    struct Row {
        int set;
        int code;
        int written;
        int widthCode;
    };
    const Row rows[] = {
        {psMath, 0xB4, 0xB4, 0xB4}, // multiplication sign
        {psMath, 0xE6, 0xE6, 0xE6}, // a parenthesis piece the charts give as private use
        {psMath, 'P', 'P', 'P'},    // Pi
        {math8, 0x61, 0x61, 0x61},  // alpha
        {math8, 'A', 'A', 'A'},     // the chart's Latin A: Alpha
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.set * 1000 + row.code);
        EXPECT_EQ(TextTranslate(S, row.set, symbol, row.code), row.written);
        EXPECT_EQ(FontSetTranslate(row.set, symbol.symbolSet, row.code), row.widthCode);
    }
    EXPECT_EQ(SymbolFontCode(U'P'), 0x52); // Rho
    EXPECT_EQ(SymbolFontCode(U'Y'), 0x55); // Upsilon
    // The printer's own pieces, private-use values in the charts, are where PS Math has them.
    EXPECT_EQ(SymbolFontCode(TextCharacter(math8, 0x21)), 0xD6);  // Math-8's radical
    EXPECT_EQ(SymbolFontCode(TextCharacter(math8, 0xE0)), 0xE9);  // Math-8's left bracket top
    EXPECT_EQ(SymbolFontCode(TextCharacter(psMath, 0xF4)), 0xE7); // PS Math's integral extender (a vertical)
    EXPECT_EQ(SymbolFontCode(U'\uEFEC'), -1);                     // a Math-8 piece PS Math lacks
}

TEST(Fonts, TranslationsReachThePage) {
    // Math-8 alpha and beta in Courier: shown from the Symbol font, each where the cursor
    // stood, by Courier's advance, each with its character for text extraction (the alpha,
    // wider than Courier's cell, narrowed to it).
    Result math = Convert(Esc("~(8Mab"), {"-CNONE"});
    EXPECT_NE(math.pdf.find("/BaseFont /Symbol"), std::string::npos);
    EXPECT_NE(math.pdf.find("/Fo48 12.00 Tf 17.01 796.88 Td 0 Tc () Tj "), std::string::npos);
    EXPECT_NE(math.pdf.find(" Tz () Tj /Span <</ActualText <FEFF03B1>>> BDC (a) Tj EMC"), std::string::npos);
    EXPECT_NE(math.pdf.find(
                  "/Fo48 12.00 Tf 24.21 796.88 Td 0 Tc () Tj /Span <</ActualText <FEFF03B2>>> BDC (b) Tj EMC"),
              std::string::npos); // + 0.1 in
    ExpectQpdfAccepts(math.pdf);

    Result r = Convert(Esc("~(4U\xBA~(1G[~(1E#"), {"-CNONE"});
    EXPECT_NE(r.pdf.find("(\\200) Tj"), std::string::npos);
    EXPECT_NE(r.pdf.find("(\\304) Tj"), std::string::npos);
    EXPECT_NE(r.pdf.find("(\\243) Tj"), std::string::npos);
    ExpectQpdfAccepts(r.pdf);
}

TEST(Fonts, ProportionalTextReadsBackWordForWord) {
    Result r = Convert(Esc("~(s1p11v4148TThe quick brown fox jumps over the lazy dog\r\n"
                           "~(s4101T~(s3BBold Times line with words\r\n"
                           "~(s0p10h12v4099TCourier line here"));
    ASSERT_EQ(r.rc, 0);
    ExpectQpdfAccepts(r.pdf);
    std::string text = PdfToText(r.pdf);
    EXPECT_NE(text.find("The quick brown fox jumps over the lazy dog"), std::string::npos) << text;
    EXPECT_NE(text.find("Bold Times line with words"), std::string::npos) << text;
    EXPECT_NE(text.find("Courier line here"), std::string::npos) << text;
}

// Text extraction reads the characters printed. Latin-2 letters Windows ANSI lacks come from the
// font's second PDF font, a standard face that names their glyphs (codes 33 on, in order of first
// use), the text going on in the first one after each; a
// Greek letter of Math-8 is drawn in the Symbol font, whose glyph name reads as the micro sign, and
// carries its character.
TEST(Fonts, ExtractedTextHasThePrintedCharacters) {
    const SymbolSetChart* math8 = FindSymbolSet(8 * 32 + 'M' - 64);
    ASSERT_NE(math8, nullptr);
    const int mu = SymbolSetCode(*math8, U'\u03BC');
    ASSERT_GT(mu, 0);
    // ISO 8859-2: 0xA1 is A with ogonek, 0xA3 L with stroke.
    Result r = Convert(Esc("~(2NZ\xA1"
                           "A\xA3"
                           "O\xA1"
                           "DZ ~(8M") +
                           char(mu) + Esc("~(8U x\r\n"),
                       {"-CNONE"});
    ASSERT_EQ(r.rc, 0);
    ExpectQpdfAccepts(r.pdf);
    const std::string text = PdfToText(r.pdf);
    EXPECT_NE(text.find("Z\u0104A\u0141O\u0104DZ"), std::string::npos) << text;
    EXPECT_NE(text.find("\u03BC"), std::string::npos) << text;
    EXPECT_EQ(CountOf(r.pdf, "/ActualText"), 1) << r.pdf;
    EXPECT_NE(r.pdf.find("/BaseFont /Courier\r\n/Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding "
                         "/Differences [33 /Aogonek /Lslash] >> >>"),
              std::string::npos)
        << r.pdf;
    EXPECT_NE(r.pdf.find(
                  "(Z) Tj /FoX0 12.00 Tf (!) Tj /Fo0 12.00 Tf (A) Tj /FoX0 12.00 Tf (\") Tj /Fo0 12.00 Tf (O) Tj "
                  "/FoX0 12.00 Tf (!) Tj /Fo0 12.00 Tf (DZ"),
              std::string::npos)
        << r.pdf;
}

// The spacing marks, f-ligatures and minus of Desktop that Windows ANSI lacks are in every standard
// face by name: they print from the second PDF font, as wide as the text advances (a mark as the
// acute, the ligature as faces give it, the minus by the face's own width), not as gaps or from the
// Symbol font, whose narrower minus parted the words around it.
TEST(Fonts, SpacingMarksLigaturesAndMinusPrintByGlyphName) {
    // Desktop: 0xF6 breve, 0xF5 caron, 0xAD fi, 0xC0 minus; CG Times.
    Result r = Convert(Esc("~(7J~(s1p12v0s0b4101T\xF6\xF5\xAD\xC0"
                           "x\r\n"),
                       {"-CNONE"});
    ASSERT_EQ(r.rc, 0);
    ExpectQpdfAccepts(r.pdf);
    EXPECT_NE(r.pdf.find("/BaseFont /Times-Roman\r\n/Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding "
                         "/Differences [33 /breve /caron /fi /minus] >>"),
              std::string::npos)
        << r.pdf;
    EXPECT_EQ(r.pdf.find("/Fo48"), std::string::npos) << r.pdf;
    // In thousandths of the size: CG Times' acute (Roman-8 0xA8) for the marks, CG Times' own fi
    // (576 dots of a 250-point em: 552.96), CG Times' minus (Roman-8 0xF6).
    const int* widths = PrinterFontWidths("CG Times", 0, 0);
    ASSERT_NE(widths, nullptr);
    char expected[112];
    const double acute = widths[0xA8] * 1000.0 / kFontWidthEmDots;
    const double minus = widths[0xF6] * 1000.0 / kFontWidthEmDots;
    std::snprintf(expected, sizeof expected, "/FirstChar 33 /LastChar 36 /Widths [ %.2f %.2f 552.96 %.2f ]", acute,
                  acute, minus);
    EXPECT_NE(r.pdf.find(expected), std::string::npos) << expected << "\n" << r.pdf;
    EXPECT_NE(PdfToText(r.pdf).find("\u02D8\u02C7\uFB01\u2212x"), std::string::npos) << PdfToText(r.pdf);
}

// A Math-8 sign drawn from the Symbol font keeps to the cell of a fixed-pitch face (narrowed by
// horizontal scaling, undone after its run), and to the printer's face's own width for it in a
// proportional face: CG Times' nabla is 694 dots of a 250-point em, 7.995 points at 12.
TEST(Fonts, SymbolSignKeepsToAFixedPitchCell) {
    // Math-8 0x59 is the nabla, Symbol's 0xD1.
    const int* symbol = PrinterFontWidths("Symbol", 0, 0);
    ASSERT_NE(symbol, nullptr);
    const double nabla = symbol[0xD1] * 12.0 / kFontWidthEmDots; // points at 12 points
    char squeeze[32];
    std::snprintf(squeeze, sizeof squeeze, "() Tj %.1f Tz ()", 100.0 * 7.2 / nabla); // a 10-pitch cell: 7.2 points
    ASSERT_GT(nabla, 7.2);

    Result courier = Convert(Esc("~(8M~(s0p10h12v0s0b4099TY~(8Ua\r\n"), {"-CNONE"});
    ASSERT_EQ(courier.rc, 0);
    EXPECT_NE(courier.pdf.find(squeeze), std::string::npos) << squeeze << "\n" << courier.pdf;
    EXPECT_NE(courier.pdf.find("EMC () Tj ET 100 Tz"), std::string::npos) << courier.pdf;
    ExpectQpdfAccepts(courier.pdf);

    const TSignWidths times = PrinterSignWidths("CG Times", 0, 0);
    const double own = times.Find(U'\u2207') * 12.0 / kFontWidthEmDots;
    ASSERT_NEAR(own, 7.995, 0.001);
    std::snprintf(squeeze, sizeof squeeze, "() Tj %.1f Tz ()", 100.0 * own / nabla);
    Result proportional = Convert(Esc("~(8M~(s1p12v0s0b4101TY~(8Ua\r\n"), {"-CNONE"});
    ASSERT_EQ(proportional.rc, 0);
    EXPECT_NE(proportional.pdf.find("/Fo48 "), std::string::npos) << proportional.pdf;
    EXPECT_NE(proportional.pdf.find(squeeze), std::string::npos) << squeeze << "\n" << proportional.pdf;
}

TEST(Fonts, DefaultFontCommandKeepsTextInItsOwnFont) {
    // ESC(3@ does not close the run, but the text after it must not land in the old font.
    Result r = Convert(Esc("~(s1p4148TAb~(3@Cd"), {"-CNONE"});
    EXPECT_NE(r.pdf.find("BT /Fo16 12.00 Tf 17.01 796.88 Td 0 Tc (Ab) Tj ET"), std::string::npos);
    EXPECT_NE(r.pdf.find("BT /Fo0 12.00 Tf "), std::string::npos);
    EXPECT_NE(r.pdf.find("(Cd) Tj ET"), std::string::npos);
}

TEST(Fonts, SelectByIdUnknownChangesNothing) {
    // The lowest id has no absolute value among ints: it names no font either.
    for (const char* id : {"77", "-77", "-2147483648", "2147483647"}) {
        SCOPED_TRACE(id);
        Result r = Convert(Esc("~(s1p4148T~(" + std::string(id) + "XA"), {"-CNONE"});
        EXPECT_NE(r.pdf.find("BT /Fo16 "), std::string::npos);
    }
}

TEST(Fonts, SelectByNegativeIdTakesItsAbsoluteValue) {
    std::string pcl = "\x1b*c5D" + FontHeader(277, 0, 12, 10) + Character('A') + "\x1b(-5XA";
    Result r = Convert(pcl, {"-CNONE"});
    EXPECT_NE(r.pdf.find("BT /Fo50 12.00 Tf"), std::string::npos);
}

TEST(Fonts, DownloadedBitmapFontTextOrImage) {
    std::string pcl = "\x1b*c5D" + FontHeader(277, 0, 12, 10) + Character('A') + Character('B') + "\x1b(5XAB";
    Result text = Convert(pcl, {"-CNONE"});
    EXPECT_NE(text.pdf.find("BT /Fo50 12.00 Tf"), std::string::npos);
    EXPECT_NE(text.pdf.find("(AB) Tj"), std::string::npos);
    EXPECT_EQ(text.pdf.find("BI "), std::string::npos);
    ExpectQpdfAccepts(text.pdf);

    Result image = Convert(pcl, {"-CNONE", "-RA"});
    EXPECT_EQ(CountOf(image.pdf, "BI /W 8 /H 2 /BPC 1 /F [/AHx] /IM true ID\r\n5555>\r\nEI Q\r\n"), 2);
    EXPECT_EQ(image.pdf.find("BT /Fo50"), std::string::npos);
    ExpectQpdfAccepts(image.pdf);
    auto dir = TempDir();
    WriteFile(dir / "glyph.pdf", image.pdf);
    auto [rc, out] = lftest::Run("pdftoppm -r 30 -png '" + (dir / "glyph.pdf").string() + "' '" +
                                 (dir / "glyph").string() + "'");
    EXPECT_EQ(rc, 0) << out;

    Result outline = Convert(pcl, {"-CNONE", "-RA", "-OUTLINE"});
    EXPECT_EQ(CountOf(outline.pdf, "0.50 g "), 2);
    ExpectQpdfAccepts(outline.pdf);
}

TEST(Fonts, CharacterCodeFiveEndsTextFont) {
    std::string pcl = "\x1b*c5D" + FontHeader(277, 0, 12, 10) + Character(5) + Character('A') + "\x1b(5XA";
    Result r = Convert(pcl, {"-CNONE"});
    EXPECT_NE(r.pdf.find("BI /W 8 /H 2"), std::string::npos);
    EXPECT_EQ(r.pdf.find("BT /Fo50"), std::string::npos);
}

TEST(Fonts, StrokeWeightsFarOutOfRangeStillSelectAFont) {
    // Weight 2999999941 is held to the int range; the distance to a font's weight must not overflow.
    for (const char* weight : {"2999999941", "-2999999941", "2147483632"}) {
        Result r = Convert(std::string("\x1b(s0p12v") + weight + "B" + "Hello");
        EXPECT_EQ(r.rc, 0) << weight;
        EXPECT_NE(r.pdf.find("/Font"), std::string::npos) << weight;
    }
}

TEST(Fonts, ShortOrForeignHeadersAndOddCharacters) {
    std::string shortHeader = "\x1b*c9D\x1b)s10W" + std::string(10, '\0') + "x";
    Result r = Convert(shortHeader, {"-DEBUG"});
    EXPECT_NE(r.log.find("Downloaded font Id=9 has header of only 10 bytes!"), std::string::npos);
    std::string continuation = "\x1b*c5D" + FontHeader(277, 0, 12, 10) + "\x1b*c65E\x1b(s4W\x04\x01\x0e\x01";
    Result c = Convert(continuation, {"-DEBUG"});
    EXPECT_NE(c.log.find("Download character continuation=1"), std::string::npos);
    // Class-1 data shorter than its rows.
    std::string bad = "\x1b*c5D" + FontHeader(277, 0, 40, 10) + "\x1b*c200E\x1b(s17W" +
                      std::string("\x04\0\x0e\x01", 4) + std::string(6, '\0') + std::string("\0\x10\0\x10", 4) +
                      std::string(3, '\0');
    Result b = Convert(bad, {"-DEBUG"});
    EXPECT_NE(b.log.find("Character bitmap dimensions incorrect"), std::string::npos);
    EXPECT_EQ(b.rc, 0);
    // A glyph of no rows (height 0) is kept without a bitmap; the sanitized suite watches the copy.
    std::string empty = "\x1b*c5D" + FontHeader(277, 0, 40, 10) + Character(66, 8, 0) + "\x1b(5XB";
    Result e = Convert(empty, {"-DEBUG"});
    EXPECT_EQ(e.rc, 0);
}

namespace {

// Interprets PCL into a live state, for looking at the font table afterwards.
struct Interpreted : ::testing::Test {
    lftest::TempFolderSweep sweep;
    LfState S;
    std::string log;
    ~Interpreted() override { sweep.folder = S.tempFolder; }
    void Run(const std::string& pcl, std::vector<std::string> args = {}) {
        S.io.log = &log;
        S.opt.debug = true;
        S.opt.compress = false;
        for (auto& a : args)
            ProcessArgument(S, a);
        S.out.memorySink = &pdf;
        S.out.open = true;
        PDF_InitEnvironment(S);
        PCL_Init(S);
        LfMemoryInput in(pcl.data(), pcl.size());
        PCL_ByteLoop(S, in);
        PCL_FinishRun(S);
        PDF_ExitEnvironment(S);
    }
    std::string pdf;
};

std::string Header(int format, int size, int resolution, const char* name) {
    std::string h(static_cast<size_t>(size), '\0');
    h[1] = static_cast<char>(size);
    h[2] = static_cast<char>(format);
    h[14] = 1;
    h[15] = 21; // 8U
    h[16] = 0;
    h[17] = 120; // pitch field
    h[18] = 0;
    h[19] = static_cast<char>(200); // height field
    h[25] = 3;
    h[26] = 16; // typeface 4099
    if (size >= 64)
        std::memcpy(&h[48], name, 16);
    if (size >= 66) {
        h[64] = static_cast<char>(resolution >> 8);
        h[65] = static_cast<char>(resolution);
    }
    return "\x1b*c7D\x1b)s" + std::to_string(size) + "W" + h;
}

} // namespace

TEST_F(Interpreted, HeaderFormats) {
    Run(Header(20, 68, 600, "Hires Font      ") + Header(10, 80, 0, "Univers Bold    ") +
        Header(5, 64, 0, "Other           "));
    ASSERT_EQ(S.fonts.size(), 52u);
    const LfFont& hires = *S.fonts[50];
    EXPECT_EQ(hires.status, 1); // replaced by the next header with the same id
    EXPECT_DOUBLE_EQ(hires.resolution, 600);
    EXPECT_DOUBLE_EQ(hires.pitch, 20.0);
    const LfFont& intelli = *S.fonts[51];
    EXPECT_EQ(intelli.status, 0);
    EXPECT_EQ(intelli.scalable, 1);
    EXPECT_DOUBLE_EQ(intelli.resolution, 2540);
    EXPECT_DOUBLE_EQ(intelli.height, 25.0);
    EXPECT_EQ(intelli.pdfName, "Univers");
    EXPECT_NE(log.find("Intellifont display name 'Univers' assigned to font id 7"), std::string::npos);
}

TEST_F(Interpreted, CompressedCharacterRows) {
    // Class 2: one row group repeated once (4 white, 8 black, 4 white), then a black row.
    std::string c(16, '\0');
    c[0] = 4;
    c[2] = 14;
    c[3] = 2;
    c[11] = 16;
    c[13] = 3;
    c[9] = 3;
    c[15] = 64;
    c += std::string("\x01\x04\x08\x04", 4) + std::string("\x00\x00\x10", 3);
    Run(Header(0, 64, 0, "Bitmap          ") + "\x1b*c200E\x1b(s" + std::to_string(c.size()) + "W" + c + "\x1b(7X\xC8");
    const LfGlyph* g = S.fonts[50]->glyphs->glyph[200].get();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->rows, (std::vector<unsigned char>{0x0F, 0xF0, 0x0F, 0xF0, 0xFF, 0xFF}));
    // Drawn bottom row first, inverted.
    EXPECT_NE(pdf.find("BI /W 16 /H 3 /BPC 1 /F [/AHx] /IM true ID\r\n0000F00FF00F>\r\nEI Q"), std::string::npos);
}

TEST_F(FontTable, BarcodeBonusOnlyWithBT) {
    LfFont code39 = Request();
    code39.name = "Code39          ";
    code39.typeface = 0;
    code39.fontId = 3;
    code39.characterCount = 1;
    code39.scalable = 0;
    code39.height = 18;
    code39.pitch = 4.7;
    code39.symbolSet = 181;
    int pos = PCL_AppendFont(S, code39, nullptr);
    LfFont r = Request();
    r.symbolSet = 181;
    r.pitch = 4.7;
    r.height = 18;
    EXPECT_EQ(Select(r), 0);
    S.opt.bt = true;
    ++S.fontGeneration;
    EXPECT_EQ(Select(r), pos);
}

TEST_F(Interpreted, ReusedFontsWithRUF) {
    std::string header = Header(0, 64, 0, "Bitmap          ");
    Run(header + header, {"-RUF"});
    EXPECT_EQ(S.fonts.size(), 51u);
    EXPECT_NE(log.find("Live font id 7 reused!"), std::string::npos);
}

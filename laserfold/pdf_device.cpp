#include "laserfold/pdf_device.h"

#include "codec/Shading.h"
#include "codec/WinAnsi.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "laserfold/fonts.h"
#include "laserfold/pdf_writer.h"
#include "laserfold/streams.h"

namespace laserfold {

void PDF_RunLengthEncode(const std::uint8_t* data, std::size_t count, std::string& out) {
    std::size_t i = 0;
    while (i < count) {
        std::size_t run = 1;
        while (i + run < count && run < 120 && data[i + run] == data[i])
            ++run;
        out.push_back(char(run == 1 ? 0 : 257 - run));
        out.push_back(char(data[i]));
        i += run;
    }
}

namespace {

const char kColourReset[] = "/DeviceRGB cs 0 0 0 sc\r\n";

// The underlay goes to its own stream, drawn first, unless -NOPRE keeps everything in one.
LfStream& StreamOf(LfState& S, LfLayer layer) { return layer == LfLayer::Underlay && !S.opt.nopre ? S.pre : S.main; }

double ShadeGray(int level) { return (100 - RoundShadingLevel(level)) / 100.0; }

// The colour before a fill; under a grey (gray >= 0) each absent component takes the grey.
void WriteColour(LfState& S, LfStream& st, const LfColour& c, double gray) {
    const int r = c.bits & 1, g = (c.bits >> 1) & 1, b = (c.bits >> 2) & 1;
    if (c.model == LfColour::Rgb) {
        if (gray < 0)
            PDF_Printf(S, st, "/DeviceRGB cs %i %i %i sc ", r, g, b);
        else
            PDF_Printf(S, st, "/DeviceRGB cs %.2f %.2f %.2f sc ", r ? 1.0 : gray, g ? 1.0 : gray, b ? 1.0 : gray);
    } else if (c.model == LfColour::Cmy) {
        if (gray < 0)
            PDF_Printf(S, st, "/DeviceCMYK cs %i %i %i %i sc ", r, g, b, 0);
        else
            PDF_Printf(S, st, "/DeviceCMYK cs %.2f %.2f %.2f %.2f sc ", r ? 1.0 : gray, g ? 1.0 : gray, b ? 1.0 : gray,
                       0.0);
    }
}

// Every colour but black is set back to black after its drawing.
void ResetColour(LfState& S, LfStream& st, const LfColour& c) {
    if (c.model != LfColour::Black)
        PDF_WriteText(S, st, kColourReset);
}

// Vector output is put together in S.pdfText and handed to the stream in one write per call.
void Append(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* fmt, ...) {
    char buffer[256];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    va_end(ap);
    if (n <= 0)
        return;
    if (std::size_t(n) < sizeof buffer) {
        out.append(buffer, std::size_t(n));
        return;
    }
    // Huge coordinates print long: format again in place.
    const std::size_t at = out.size();
    out.resize(at + std::size_t(n) + 1);
    va_start(ap, fmt);
    std::vsnprintf(out.data() + at, std::size_t(n) + 1, fmt, ap);
    va_end(ap);
    out.resize(at + std::size_t(n));
}

// The grey a path is filled with: patterns the writer cannot draw on a path stand in as greys.
void AppendPathFill(std::string& out, const LfFill& fill) {
    switch (fill.kind) {
    case LfFill::Solid:
        out += "0 g ";
        break;
    case LfFill::Shade:
        Append(out, "%.2f g ", ShadeGray(fill.level));
        break;
    case LfFill::Gray:
        Append(out, "%.2f g ", fill.gray);
        break;
    case LfFill::Hatch:
        out += "0.5 g ";
        break;
    default:
        out += "0.8 g ";
        break;
    }
}

void AppendPath(std::string& out, const LfPath& path) {
    for (const LfPath::Element& e : path.Elements()) {
        const double* v = e.v;
        switch (e.op) {
        case LfPath::Move:
            Append(out, "%.2f %.2f m", v[0], v[1]);
            break;
        case LfPath::Line:
            Append(out, "%.2f %.2f l", v[0], v[1]);
            break;
        case LfPath::Curve:
            Append(out, "%.2f %.2f %.2f %.2f %.2f %.2f c", v[0], v[1], v[2], v[3], v[4], v[5]);
            break;
        case LfPath::Rectangle:
            Append(out, "%.2f %.2f %.2f %.2f re", v[0], v[1], v[2], v[3]);
            break;
        case LfPath::Close:
            out += 'h';
            break;
        }
        out += e.endsLine ? "\r\n" : " ";
    }
}

const char* FillOperator(LfFillRule rule) { return rule == LfFillRule::EvenOdd ? "f*" : "f"; }
const char* ClipOperator(LfFillRule rule) { return rule == LfFillRule::EvenOdd ? "W* n\r\n" : "W n\r\n"; }

// A fresh S.pdfText to put one call's output together in.
std::string& Text(LfState& S) {
    S.pdfText.clear();
    return S.pdfText;
}

void WriteGreyRect(LfState& S, LfStream& st, double gray, double x, double y, double w, double h) {
    PDF_Printf(S, st, "%.2f g %.2f %.2f %.2f %.2f re f 0 g\r\n", gray, x, y, w, h);
}

// A pattern the printer prints dot by dot (a shade's screen, a cross-hatch), as a 300-dpi image mask
// of the rectangle in the fill's colour, its rows deflated (the underlay stream is not); `ink` says
// whether a dot of the sheet, counted from its top-left corner, is inked. The pattern repeats every
// `period` rows, so only the first rows are worked out dot by dot. An area larger than a legal
// sheet, or one that fails to deflate, stays the grey `gray`.
template <typename TInk>
void WriteDotMask(LfState& S, LfStream& st, const LfFill& fill, const LfRect& r, double gray, long period, TInk ink) {
    constexpr double kDots = 300.0 / 72.0;
    constexpr long kMostDots = 2550L * 4200L;
    const double sheetHeight = S.pages.back().height;
    const long left = std::lround(r.x * kDots), top = std::lround((sheetHeight - r.y - r.height) * kDots);
    const long width = std::lround(r.width * kDots), height = std::lround(r.height * kDots);
    if (width <= 0 || height <= 0)
        return;
    if (width * height > kMostDots) {
        WriteGreyRect(S, st, gray, r.x, r.y, r.width, r.height);
        return;
    }
    // The mask paints where a sample is 0; rows top first.
    const std::size_t rowBytes = std::size_t(width + 7) / 8;
    std::vector<unsigned char> bits(rowBytes * std::size_t(height), 0xFF);
    for (long y = 0; y < height; ++y) {
        unsigned char* row = bits.data() + std::size_t(y) * rowBytes;
        if (y >= period) {
            std::memcpy(row, row - std::size_t(period) * rowBytes, rowBytes);
            continue;
        }
        for (long x = 0; x < width; ++x)
            if (ink(int(left + x), int(top + y)))
                row[std::size_t(x / 8)] &= static_cast<unsigned char>(~(0x80u >> (x % 8)));
    }
    uLongf packedSize = compressBound(uLong(bits.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, bits.data(), uLong(bits.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
        WriteGreyRect(S, st, gray, r.x, r.y, r.width, r.height);
        return;
    }
    WriteColour(S, st, fill.colour, -1);
    PDF_Printf(S, st, "q %.2f 0 0 %.2f %.2f %.2f cm\r\nBI /W %li /H %li /BPC 1 /IM true /F /Fl ID ", width / kDots,
               height / kDots, left / kDots, sheetHeight - (top + height) / kDots, width, height);
    PDF_Write(S, st, packed.data(), packedSize);
    PDF_WriteText(S, st, "\r\nEI Q\r\n");
    ResetColour(S, st, fill.colour);
}

// A shade: the dots of the printer's screen, anchored to the sheet's top-left corner.
void WriteShade(LfState& S, LfStream& st, const LfFill& fill, const LfRect& r) {
    const int gray = ShadingGray(fill.level);
    WriteDotMask(S, st, fill, r, ShadeGray(fill.level), kShadingScreen,
                 [gray](int x, int y) { return gray < ScreenThreshold(x, y); });
}

// A cross-hatch, anchored to the logical page's top-left corner.
void WriteHatch(LfState& S, LfStream& st, const LfFill& fill, const LfRect& r) {
    const int anchor = int(std::lround(S.page.logicalLeft * 300.0 / 72.0));
    WriteDotMask(S, st, fill, r, 0.5, kHatchTile, [&](int x, int y) { return HatchInk(fill.id, x - anchor, y); });
}

} // namespace

// ---------------------------------------------------------------------------------------------

void LfPdfDevice::BeginPage(const LfPageSetup& setup) { PDF_AppendPage(S, setup); }

void LfPdfDevice::ResizePage(const LfPageSetup& setup) {
    LfPage& page = S.pages.back();
    page.width = setup.width;
    page.height = setup.height;
}

void LfPdfDevice::EndPage(bool keep) { PDF_EndPage(S, keep); }

void LfPdfDevice::FillRect(const LfRect& r, const LfFill& fill, LfLayer layer) {
    LfStream& st = StreamOf(S, layer);
    switch (fill.kind) {
    case LfFill::Solid:
        WriteColour(S, st, fill.colour, -1);
        PDF_Printf(S, st, "%.2f %.2f %.2f %.2f re f\r\n", r.x, r.y, r.width, r.height);
        ResetColour(S, st, fill.colour);
        break;
    case LfFill::White:
        PDF_Printf(S, st, "1 g %.2f %.2f %.2f %.2f re f 0 g\r\n", r.x, r.y, r.width, r.height);
        break;
    case LfFill::Shade:
        WriteShade(S, st, fill, r);
        break;
    case LfFill::Gray:
        WriteGreyRect(S, st, fill.gray, r.x, r.y, r.width, r.height);
        break;
    case LfFill::Hatch:
        if (fill.id >= 1 && fill.id <= 6)
            WriteHatch(S, st, fill, r);
        else
            WriteGreyRect(S, st, 0.5, r.x, r.y, r.width, r.height);
        break;
    case LfFill::UserPattern:
    case LfFill::CurrentPattern:
        WriteGreyRect(S, st, 0.5, r.x, r.y, r.width, r.height);
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Text: one BT ... ET per run, the font named by its table position.

void LfPdfDevice::BeginText(const LfTextStart& run) {
    const double gray = run.fill.kind == LfFill::Shade ? ShadeGray(run.fill.level) : -1;
    LfStream& st = StreamOf(S, run.layer);
    S.pdfRun = LfPdfRun{&st,           run.font,      gray >= 0, run.direction != 0, run.fill.colour,
                        run.invisible, run.fontIndex, run.size};
    if (gray >= 0)
        PDF_Printf(S, st, "%.2f g ", gray);
    WriteColour(S, st, run.fill.colour, gray);
    if (S.pdfRun.rotated) {
        static const int kCos[4] = {1, 0, -1, 0}, kSin[4] = {0, 1, 0, -1};
        const int d = run.direction & 3;
        PDF_Printf(S, st, "q %i %i %i %i %.2f %.2f cm ", kCos[d], kSin[d], -kSin[d], kCos[d], run.x, run.y);
    }
    PDF_Printf(S, st, "BT /%s%i %.2f Tf ", "Fo", run.fontIndex, run.size);
    if (!S.pdfRun.rotated)
        PDF_Printf(S, st, "%.2f %.2f Td ", run.x, run.y);
    if (run.invisible)
        PDF_WriteText(S, st, "3 Tr ");
    // A fixed-pitch face advances by its own pitch; the character spacing makes up the rest of HMI.
    if (run.font->spacing == 1)
        PDF_WriteText(S, st, "0 Tc ");
    else if (run.hmi > 0.001)
        PDF_Printf(S, st, "%.3f Tc ", (run.hmi - run.ownAdvance) * 72.0);
    PDF_WriteText(S, st, "(");
    if (S.pdfFonts.size() <= static_cast<size_t>(run.fontIndex))
        S.pdfFonts.resize(static_cast<size_t>(run.fontIndex) + 1);
    S.pdfFonts[static_cast<size_t>(run.fontIndex)] = run.font;
}

namespace {

// Whether text extraction would read the glyph's code in its font as another character than the
// one printed: a Central European letter Windows ANSI lacks is shown as its base letter, the
// Symbol font's glyph names are read ambiguously (its mu as the micro sign), and a Wingdings
// picture has the code of the letter that selects it. A font maps a code to one character only,
// and the base letter shares its code with the plain letter, so such a glyph carries its
// character itself.
bool NeedsActualText(const LfFont* font, const LfTextGlyph& g) {
    if (g.unicode == 0 || !font)
        return false;
    if (font->pdfName == kSymbolPdfName)
        return g.unicode >= 0x80;
    return WinAnsiToUnicode(g.ansi) != g.unicode;
}

void AppendUtf16Hex(std::string& out, char32_t c) {
    char hex[5];
    const auto unit = [&](unsigned u) {
        std::snprintf(hex, sizeof hex, "%04X", u & 0xFFFFu);
        out.append(hex, 4);
    };
    if (c > 0xFFFF) {
        c -= 0x10000;
        unit(0xD800 + (c >> 10));
        unit(0xDC00 + (c & 0x3FF));
    } else {
        unit(c);
    }
}

} // namespace

const char* PDF_LatinGlyphName(char32_t c) {
    static const char* const kNames[128] = {"Amacron",       "amacron",       "Abreve",       "abreve",
                                            "Aogonek",       "aogonek",       "Cacute",       "cacute",
                                            "Ccircumflex",   "ccircumflex",   "Cdotaccent",   "cdotaccent",
                                            "Ccaron",        "ccaron",        "Dcaron",       "dcaron",
                                            "Dcroat",        "dcroat",        "Emacron",      "emacron",
                                            "Ebreve",        "ebreve",        "Edotaccent",   "edotaccent",
                                            "Eogonek",       "eogonek",       "Ecaron",       "ecaron",
                                            "Gcircumflex",   "gcircumflex",   "Gbreve",       "gbreve",
                                            "Gdotaccent",    "gdotaccent",    "Gcommaaccent", "gcommaaccent",
                                            "Hcircumflex",   "hcircumflex",   "Hbar",         "hbar",
                                            "Itilde",        "itilde",        "Imacron",      "imacron",
                                            "Ibreve",        "ibreve",        "Iogonek",      "iogonek",
                                            "Idotaccent",    "dotlessi",      "IJ",           "ij",
                                            "Jcircumflex",   "jcircumflex",   "Kcommaaccent", "kcommaaccent",
                                            "kgreenlandic",  "Lacute",        "lacute",       "Lcommaaccent",
                                            "lcommaaccent",  "Lcaron",        "lcaron",       "Ldot",
                                            "ldot",          "Lslash",        "lslash",       "Nacute",
                                            "nacute",        "Ncommaaccent",  "ncommaaccent", "Ncaron",
                                            "ncaron",        "napostrophe",   "Eng",          "eng",
                                            "Omacron",       "omacron",       "Obreve",       "obreve",
                                            "Ohungarumlaut", "ohungarumlaut", "OE",           "oe",
                                            "Racute",        "racute",        "Rcommaaccent", "rcommaaccent",
                                            "Rcaron",        "rcaron",        "Sacute",       "sacute",
                                            "Scircumflex",   "scircumflex",   "Scedilla",     "scedilla",
                                            "Scaron",        "scaron",        "Tcommaaccent", "tcommaaccent",
                                            "Tcaron",        "tcaron",        "Tbar",         "tbar",
                                            "Utilde",        "utilde",        "Umacron",      "umacron",
                                            "Ubreve",        "ubreve",        "Uring",        "uring",
                                            "Uhungarumlaut", "uhungarumlaut", "Uogonek",      "uogonek",
                                            "Wcircumflex",   "wcircumflex",   "Ycircumflex",  "ycircumflex",
                                            "Ydieresis",     "Zacute",        "zacute",       "Zdotaccent",
                                            "zdotaccent",    "Zcaron",        "zcaron",       "longs"};
    if (c >= 0x100 && c <= 0x17F)
        return kNames[c - 0x100];
    static const struct {
        char32_t c;
        const char* name;
    } kMore[] = {{0x2C7, "caron"},  {0x2C9, "macron"},       {0x2D8, "breve"}, {0x2D9, "dotaccent"}, {0x2DA, "ring"},
                 {0x2DB, "ogonek"}, {0x2DD, "hungarumlaut"}, {0xFB01, "fi"},   {0xFB02, "fl"},       {0x2212, "minus"}};
    for (const auto& m : kMore)
        if (m.c == c)
            return m.name;
    return nullptr;
}

int PDF_MoreLetterCode(LfState& S, int fontIndex, char32_t c, double width) {
    if (fontIndex < 0)
        return -1;
    if (S.pdfMoreLetters.size() <= size_t(fontIndex))
        S.pdfMoreLetters.resize(size_t(fontIndex) + 1);
    std::vector<LfState::MoreLetter>& letters = S.pdfMoreLetters[size_t(fontIndex)];
    for (size_t i = 0; i < letters.size(); ++i)
        if (letters[i].c == c)
            return kFirstMoreLetterCode + int(i);
    if (kFirstMoreLetterCode + int(letters.size()) > 255)
        return -1;
    letters.push_back({c, width});
    return kFirstMoreLetterCode + int(letters.size()) - 1;
}

void LfPdfDevice::ShowGlyphs(const LfTextGlyph* glyphs, std::size_t count) {
    std::string& out = Text(S);
    const LfFont* runFont = S.pdfRun.font;
    // A sign of the Symbol font that is wider than the advance of the face it stands in for (a
    // fixed-pitch face's cell) is narrowed to it, as the printer draws its own signs, in place of
    // reaching into the next character.
    const bool symbolSign = runFont && runFont->pdfName == kSymbolPdfName && runFont->spacing == 1;
    for (std::size_t i = 0; i < count; ++i) {
        if (symbolSign && glyphs[i].advance > 0) {
            const double width = PdfWidth(S, *runFont, glyphs[i].ansi) * S.pdfRun.size / 1000.0;
            if (width > glyphs[i].advance + 0.01) {
                char scale[32];
                std::snprintf(scale, sizeof scale, ") Tj %.1f Tz (", 100.0 * glyphs[i].advance / width);
                out += scale;
                S.pdfRun.squeezed = true;
            }
        }
        if (!NeedsActualText(runFont, glyphs[i])) {
            PDF_AppendStringChar(out, glyphs[i].ansi);
            continue;
        }
        // A letter Windows ANSI lacks comes from the font's second PDF font, which names its glyph
        // and gives it the width the text advances by.
        const LfTextGlyph& g = glyphs[i];
        const double width = S.pdfRun.size > 0 ? g.advance * 1000.0 / S.pdfRun.size : 0;
        const int more = PDF_LatinGlyphName(g.unicode) ? PDF_MoreLetterCode(S, S.pdfRun.fontIndex, g.unicode, width)
                                                       : -1;
        if (more >= 0) {
            // Text extraction reads the glyph named macron as the other macron, and spells the
            // ligatures out: those carry their character.
            const bool carries = g.unicode == 0x2C9 || g.unicode == 0xFB01 || g.unicode == 0xFB02;
            char font[48];
            std::snprintf(font, sizeof font, ") Tj /FoX%i %.2f Tf ", S.pdfRun.fontIndex, S.pdfRun.size);
            out += font;
            if (carries) {
                out += "/Span <</ActualText <FEFF";
                AppendUtf16Hex(out, g.unicode);
                out += ">>> BDC ";
            }
            out += "(";
            PDF_AppendStringChar(out, more);
            out += carries ? ") Tj EMC" : ") Tj";
            std::snprintf(font, sizeof font, " /Fo%i %.2f Tf (", S.pdfRun.fontIndex, S.pdfRun.size);
            out += font;
            continue;
        }
        // The string so far ends here; the glyph stands in a marked span of its own, and the
        // string goes on after it where the glyph's advance left the text position.
        out += ") Tj /Span <</ActualText <FEFF";
        AppendUtf16Hex(out, glyphs[i].unicode);
        out += ">>> BDC (";
        PDF_AppendStringChar(out, glyphs[i].ansi);
        out += ") Tj EMC (";
    }
    PDF_WriteString(S, *S.pdfRun.stream, out);
}

void LfPdfDevice::EndText() {
    LfStream& st = *S.pdfRun.stream;
    PDF_WriteText(S, st, S.pdfRun.invisible ? ") Tj 0 Tr ET" : ") Tj ET");
    if (S.pdfRun.squeezed)
        PDF_WriteText(S, st, " 100 Tz");
    if (S.pdfRun.rotated)
        PDF_WriteText(S, st, " Q");
    if (S.pdfRun.grey)
        PDF_WriteText(S, st, " 0 g");
    PDF_WriteText(S, st, "\r\n");
    ResetColour(S, st, S.pdfRun.colour);
    S.pdfRun = LfPdfRun{};
}

// ---------------------------------------------------------------------------------------------
// A downloaded character: a one-bit inline image mask with hexadecimal data, or (-OUTLINE) a grey
// box beneath the page.

void LfPdfDevice::DrawCharacterBitmap(const LfCharacterBitmap& c) {
    const LfGlyph& g = *c.glyph;
    double x = c.x, y = c.y;
    if (S.opt.outline) {
        LfStream& st = StreamOf(S, LfLayer::Underlay);
        const double boxHeight = (g.height > 2000 ? g.width : g.height) * 72.0 / c.resolution;
        if (c.landscapeGlyph) {
            PDF_Printf(S, st, "q %i %i %i %i %.2f %.2f cm ", 0, -1, 1, 0, c.turnX, c.turnY);
            x = y = 0;
        }
        WriteGreyRect(S, st, 0.50, x, y, c.width, -boxHeight);
        if (c.landscapeGlyph)
            PDF_WriteText(S, st, "Q\r\n");
        return;
    }
    LfStream& st = S.main;
    PDF_WriteText(S, st, "q ");
    if (c.turned) {
        PDF_Printf(S, st, "%i %i %i %i %.2f %.2f cm ", 0, -1, 1, 0, c.turnX, c.turnY);
        x = y = 0;
    }
    PDF_Printf(S, st, "%.2f 0 0 %.2f %.2f %.2f cm\r\n", c.width, -c.height, x, y);
    PDF_Printf(S, st, "BI /W %i /H %i /BPC 1 /F [/AHx] /IM true ID\r\n", g.width, g.height);
    static const char kHex[] = "0123456789ABCDEF";
    char line[80];
    int used = 0;
    // The mask paints where a sample is 0, and the image space runs upwards: rows last to first,
    // inverted.
    for (int r = g.height - 1; r >= 0; --r) {
        const unsigned char* row = &g.rows[static_cast<size_t>(r) * static_cast<size_t>(g.rowBytes)];
        for (int i = 0; i < g.rowBytes; ++i) {
            unsigned char v = static_cast<unsigned char>(~row[i]);
            line[used * 2] = kHex[v >> 4];
            line[used * 2 + 1] = kHex[v & 15];
            if (++used == 38) {
                line[76] = '\r';
                line[77] = '\n';
                PDF_Write(S, st, line, 78);
                used = 0;
            }
        }
    }
    if (used)
        PDF_Write(S, st, line, static_cast<size_t>(used) * 2);
    PDF_WriteText(S, st, ">");
    if (used)
        PDF_WriteText(S, st, "\r\n");
    PDF_WriteText(S, st, "EI Q\r\n");
}

// ---------------------------------------------------------------------------------------------
// A raster graphic: one inline image in the main stream, its rows raw under the page's deflate or
// run-length encoded without it.

void LfPdfDevice::BeginImage(const LfImage& image) {
    LfStream& out = S.main;
    S.pdfImage = image;
    WriteColour(S, out, image.colour, -1);
    PDF_WriteText(S, out, "q ");
    double x0 = image.x, y0 = image.y;
    const double w = image.sheetWidth, h = image.sheetHeight;
    if (image.turned) {
        PDF_Printf(S, out, "%i %i %i %i %.2f %.2f cm ", 0, -1, 1, 0, x0 + h, y0);
        x0 = y0 = 0;
    }
    if (image.clipped)
        PDF_Printf(S, out, "%.2f %.2f %.2f %.2f re W n ", x0, y0, image.clipWidth + 0.72, -(image.clipHeight) + 0.72);
    PDF_Printf(S, out, "%.2f 0 0 %.2f %.2f %.2f cm\r\nBI /W %i /H %i ", w, h, x0, y0 - h, image.width, image.height);
    PDF_WriteText(S, out, image.rgb ? "/CS /RGB /BPC 8 " : "/BPC 1 /IM true ");
    if (!S.opt.compress)
        PDF_WriteText(S, out, "/F [/RL] ");
    PDF_WriteText(S, out, "ID ");
    S.pdfImageRow.resize(image.rowBytes);
}

void LfPdfDevice::ImageRow(const std::uint8_t* row) {
    const std::size_t n = S.pdfImage.rowBytes;
    const std::uint8_t* samples = row;
    if (!S.pdfImage.rgb) {
        // The mask paints where a sample is 0; PCL marks ink with 1.
        std::uint8_t* inverted = S.pdfImageRow.data();
        for (std::size_t i = 0; i < n; ++i)
            inverted[i] = std::uint8_t(~row[i]);
        samples = inverted;
    }
    if (!S.opt.compress) {
        S.pdfImageEncoded.clear();
        PDF_RunLengthEncode(samples, n, S.pdfImageEncoded);
        PDF_WriteString(S, S.main, S.pdfImageEncoded);
    } else {
        PDF_Write(S, S.main, samples, n);
    }
}

void LfPdfDevice::EndImage() {
    if (!S.opt.compress)
        PDF_WriteByte(S, S.main, 128);
    PDF_WriteText(S, S.main, "\r\nEI Q\r\n");
    ResetColour(S, S.main, S.pdfImage.colour);
}

// ---------------------------------------------------------------------------------------------
// Vector graphics, in the main stream.

void LfPdfDevice::PushState() { PDF_WriteText(S, S.main, "q "); }

void LfPdfDevice::PopState() { PDF_WriteText(S, S.main, "Q\r\n"); }

void LfPdfDevice::Turn(int quarterTurns, double x, double y) {
    static const int kCos[4] = {1, 0, -1, 0}, kSin[4] = {0, 1, 0, -1};
    const int q = quarterTurns & 3;
    PDF_Printf(S, S.main, "%i %i %i %i %.2f %.2f cm ", kCos[q], kSin[q], -kSin[q], kCos[q], x, y);
}

void LfPdfDevice::Scale(double sx, double sy, double tx, double ty) {
    PDF_Printf(S, S.main, "%.3f 0 0 %.3f %.3f %.3f cm\r\n", sx, sy, tx, ty);
}

void LfPdfDevice::ClipPath(const LfPath& path, LfFillRule rule) {
    std::string& out = Text(S);
    AppendPath(out, path);
    out += ClipOperator(rule);
    PDF_WriteString(S, S.main, out);
}

void LfPdfDevice::SetLineWidth(double width) { PDF_Printf(S, S.main, "%.2f w ", width); }

void LfPdfDevice::SetFill(const LfFill& fill) {
    std::string& out = Text(S);
    AppendPathFill(out, fill);
    PDF_WriteString(S, S.main, out);
}

void LfPdfDevice::FillPath(const LfPath& path, LfFillRule rule) {
    std::string& out = Text(S);
    AppendPath(out, path);
    out += FillOperator(rule);
    out += "\r\n";
    PDF_WriteString(S, S.main, out);
}

void LfPdfDevice::StrokePath(const LfPath& path) {
    std::string& out = Text(S);
    AppendPath(out, path);
    // A path of moves only is ended without painting.
    out += path.HasSegments() ? "S\r\n" : "n\r\n";
    PDF_WriteString(S, S.main, out);
}

void LfPdfDevice::FillPathWith(const LfPath& path, LfFillRule rule, const LfFill& fill) {
    std::string& out = Text(S);
    out += "q ";
    AppendPathFill(out, fill);
    AppendPath(out, path);
    out += FillOperator(rule);
    out += " Q\r\n";
    PDF_WriteString(S, S.main, out);
}

void LfPdfDevice::StrokePathWith(const LfPath& path, const LfPen& pen, const LfPath* clip, LfFillRule clipRule) {
    std::string& out = Text(S);
    out += "q ";
    if (clip) {
        AppendPath(out, *clip);
        out += ClipOperator(clipRule);
    }
    Append(out, "%.2f w ", pen.width);
    AppendPath(out, path);
    out += "S Q\r\n";
    PDF_WriteString(S, S.main, out);
}

void LfPdfDevice::DrawFigure(const LfFigure& figure) {
    std::string& out = Text(S);
    Append(out, "q %.2f w 1 J 1 j ", figure.penWidth);
    for (const auto& [path, paint] : figure.parts) {
        AppendPath(out, path);
        out += paint == LfFigure::Stroke ? "S " : paint == LfFigure::Fill ? "f " : "f* ";
    }
    out += "Q\r\n";
    PDF_WriteString(S, S.main, out);
}

} // namespace laserfold

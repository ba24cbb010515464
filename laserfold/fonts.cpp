#include "laserfold/fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "codec/FontWidths.h"
#include "codec/SymbolSets.h"
#include "codec/WinAnsi.h"
#include "laserfold/interpreter.h"
#include "laserfold/log.h"

namespace laserfold {

namespace {

constexpr int kSet0B = 2, kSet0O = 15, kSet5U = 181, kSet1U = 53, kSet8U = 277, kSet9U = 309, kSet10U = 341,
              kSetSymbol = 621, kSetPsMath = 173;
constexpr int64_t kMaxGlyphBytes = 64 << 20; // downloaded bitmaps beyond this are dropped

const char* const kTrueTypeNames[12] = {
    "CourierNew",    "CourierNew,Bold",    "CourierNew,Italic",    "CourierNew,BoldItalic",
    "Arial",         "Arial,Bold",         "Arial,Italic",         "Arial,BoldItalic",
    "TimesNewRoman", "TimesNewRoman,Bold", "TimesNewRoman,Italic", "TimesNewRoman,BoldItalic"};
const char* const kType1Names[12] = {"Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
                                     "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
                                     "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic"};

// The Windows ANSI code that shows a character, or -1 when none does.
int WinAnsiCode(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return int(c);
    for (int code = 0x80; code < 0xA0; ++code)
        if (WinAnsiToUnicode(code) == c)
            return code;
    return -1;
}

// The character a code shows in a set, or -1 for a set the charts do not hold (the code is its own).
// The charts draw ASCII's apostrophe and grave as curly quotes; the PDF fonts' own ' and ` are
// those glyphs, so the two codes stay themselves.
long ChartChar(int set, int code) {
    const SymbolSetChart* chart = FindSymbolSet(set);
    // Control codes printed as data are not in the charts; PC-8 alone prints a section sign there.
    if (!chart || code < 0x20)
        return set == kSet10U && code == 0x15 ? 0xA7 : -1;
    char32_t c = chart->chars[code & 0xff];
    if ((code == 0x27 && c == U'\u2019') || (code == 0x60 && c == U'\u2018'))
        return code;
    return long(c);
}

bool IsSymbolFace(const LfFont& f) { return f.fontId == -1 && f.symbolSet == kSetSymbol; }

bool ShiftedWindowsFont(const LfState& S, const LfFont& f) {
    return f.symbolSet == kSet9U && f.shiftedCodes && S.opt.uniBehaviour;
}

int BE16(const unsigned char* b, size_t size, size_t at) {
    if (at + 1 >= size)
        return 0;
    return (b[at] << 8) | b[at + 1];
}
int SignedBE16(const unsigned char* b, size_t size, size_t at) {
    int v = BE16(b, size, at);
    return v >= 32768 ? v - 65536 : v;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

int NameIndexFromName(const LfFont& f) {
    const std::string& n = f.name;
    int base;
    if (StartsWith(n, "Couri") || StartsWith(n, "Linep") || StartsWith(n, "Gothi") || StartsWith(n, "Elite"))
        base = 0;
    else if (StartsWith(n, "Helve") || StartsWith(n, "Arial") || StartsWith(n, "Unive") || StartsWith(n, "CG Un"))
        base = 4;
    else if (StartsWith(n, "Times") || StartsWith(n, "CG Ti") || StartsWith(n, "Memen"))
        base = 8;
    else if (f.spacing == 0)
        base = 0;
    else if ((f.typeface & 0xff) == 4)
        base = 4;
    else
        base = 8;
    if (f.style != 0)
        base += 2;
    if (f.strokeWeight > 1)
        base += 1;
    return base;
}

void ChoosePdfName(const LfState& S, LfFont& f) {
    // The built-in Symbol face is the PDF's own Symbol font, whose coding is the face's.
    if (f.fontId == -1 && f.symbolSet == kSetSymbol)
        f.pdfName = kSymbolPdfName;
    else
        f.pdfName = PdfFontName(f.nameIndex, S.opt.mm && f.spacing == 1);
}

struct BuiltinFamily {
    const char* name;
    const char* widthFamily; // nullptr: no width table
    int typeface, spacing;
    double pitch, height;
    int scalable, symbolSet;
    int variants[4][3]; // style, weight, name index; style -1 ends
};

const BuiltinFamily kBuiltins[] = {
    {"Courier", nullptr, 4099, 0, 10, 12, 1, kSet8U, {{0, 0, 0}, {0, 3, 1}, {1, 0, 2}, {1, 3, 3}}},
    // The line printer's face is dark and narrow; bold Courier at its pitch stands in for it.
    {"Lineprinter", nullptr, 4096, 0, 16.67, 8.5, 0, kSet8U, {{0, 0, 1}, {-1}, {-1}, {-1}}},
    {"LetterGothic", nullptr, 4102, 0, 12, 12, 1, kSet8U, {{0, 0, 0}, {0, 3, 1}, {1, 0, 2}, {-1}}},
    {"Helv", "CG Times", 4, 1, 0, 250, 1, kSet8U, {{0, 0, 4}, {0, 3, 5}, {1, 0, 6}, {1, 3, 7}}},
    {"CG Times", "CG Times", 4101, 1, 0, 250, 1, kSet8U, {{0, 0, 8}, {0, 3, 9}, {1, 0, 10}, {1, 3, 11}}},
    {"CG Univers", "CG Univers", 4148, 1, 0, 250, 1, kSet8U, {{0, 0, 4}, {0, 3, 5}, {1, 0, 6}, {1, 3, 7}}},
    {"CG Univers Cnd", "CG Univers Cnd", 4148, 1, 0, 250, 1, kSet8U, {{4, 0, 4}, {4, 3, 5}, {5, 0, 6}, {5, 3, 7}}},
    {"Garamond", "Garamond", 4197, 1, 0, 250, 1, kSet8U, {{0, 0, 8}, {0, 3, 9}, {1, 0, 10}, {1, 3, 11}}},
    {"Antique Olive", "Antique Olive", 4168, 1, 0, 250, 1, kSet8U, {{0, 0, 4}, {0, 3, 5}, {1, 0, 6}, {-1}}},
    {"CG Omega", "CG Omega", 4113, 1, 0, 250, 1, kSet8U, {{0, 0, 8}, {0, 3, 9}, {1, 0, 10}, {1, 3, 11}}},
    {"Albertus", "Albertus", 4362, 1, 0, 250, 1, kSet8U, {{0, 1, 4}, {0, 4, 5}, {-1}, {-1}}},
    {"Coronet", "Coronet", 4116, 1, 0, 250, 1, kSet8U, {{1, 0, 10}, {-1}, {-1}, {-1}}},
    {"Marigold", "Marigold", 4297, 1, 0, 250, 1, kSet8U, {{0, 0, 8}, {-1}, {-1}, {-1}}},
    {"Clarendon Cnd", "Clarendon Cnd", 4140, 1, 0, 250, 1, kSet8U, {{4, 3, 9}, {-1}, {-1}, {-1}}},
    {"Arial", "Arial", 16602, 1, 0, 250, 1, kSet8U, {{0, 0, 4}, {0, 3, 5}, {1, 0, 6}, {1, 3, 7}}},
    {"Times New Roman", "Times New Roman", 16901, 1, 0, 250, 1, kSet8U, {{0, 0, 8}, {0, 3, 9}, {1, 0, 10}, {1, 3, 11}}},
    {"Symbol", "Symbol", 16686, 1, 0, 250, 1, 621, {{0, 0, 8}, {-1}, {-1}, {-1}}},
    {"Wingdings", "Wingdings", 31402, 1, 0, 250, 1, 18540, {{0, 0, 8}, {-1}, {-1}, {-1}}},
};

std::string Padded16(const char* name) {
    std::string s(name);
    s.resize(16, ' ');
    return s;
}

void DeleteLiveWithId(LfState& S, int id) {
    for (auto& f : S.fonts)
        if (f->status == 0 && f->fontId == id && id != -1)
            f->status = 1;
    ++S.fontGeneration;
}

LfFont* FirstLiveWithId(LfState& S, int id) {
    for (auto& f : S.fonts)
        if (f->status == 0 && f->fontId == id)
            return f.get();
    return nullptr;
}

void CopyRequest(LfFont& request, const LfFont& from) {
    request = from;
    request.glyphs.reset();
}

void DecodeClass2(const unsigned char* d, size_t size, size_t pos, LfGlyph& g) {
    std::vector<unsigned char> row(static_cast<size_t>(g.rowBytes));
    int y = 0;
    while (y < g.height && pos < size) {
        int repeat = d[pos++];
        std::fill(row.begin(), row.end(), 0);
        int x = 0;
        bool black = false;
        while (x < g.width && pos < size) {
            int run = d[pos++];
            if (black) {
                int end = x + run < g.width ? x + run : g.width;
                for (int k = x; k < end; ++k)
                    row[static_cast<size_t>(k >> 3)] |= static_cast<unsigned char>(0x80 >> (k & 7));
            }
            x += run;
            black = !black;
        }
        for (int r = 0; r <= repeat && y < g.height; ++r, ++y)
            std::memcpy(&g.rows[static_cast<size_t>(y) * static_cast<size_t>(g.rowBytes)], row.data(), row.size());
    }
}

} // namespace

const char* PdfFontName(int nameIndex, bool type1) {
    if (nameIndex < 0 || nameIndex > 11)
        nameIndex = 0;
    return type1 ? kType1Names[nameIndex] : kTrueTypeNames[nameIndex];
}

int PCL_AppendFont(LfState& S, const LfFont& record, const int* widths) {
    if (S.fonts.size() >= static_cast<size_t>(kMaxFonts)) {
        LogTechOnce(S, onceMaxFont, "Temporary font storage exceeded (MaxFont)!");
        return -1;
    }
    auto f = std::make_unique<LfFont>(record);
    f->status = 0;
    if (widths)
        std::memcpy(f->widths, widths, sizeof f->widths);
    else
        std::memset(f->widths, 0, sizeof f->widths);
    f->glyphs = std::make_shared<LfGlyphSet>();
    S.fonts.push_back(std::move(f));
    ++S.fontGeneration;
    S.memTotal += sizeof(LfFont);
    if (S.memTotal > S.memPeak)
        S.memPeak = S.memTotal;
    return static_cast<int>(S.fonts.size() - 1);
}

void PCL_InitFonts(LfState& S) {
    for (const BuiltinFamily& fam : kBuiltins) {
        for (const auto& v : fam.variants) {
            if (v[0] < 0)
                break;
            LfFont f;
            f.name = Padded16(fam.name);
            f.typeface = fam.typeface;
            f.spacing = fam.spacing;
            f.pitch = fam.pitch;
            f.height = fam.height;
            f.scalable = fam.scalable;
            f.symbolSet = fam.symbolSet;
            f.style = v[0];
            f.strokeWeight = v[1];
            f.nameIndex = v[2];
            f.fontId = -1;
            f.resolution = 300;
            f.permanent = 1;
            f.textFont = 1;
            ChoosePdfName(S, f);
            const int* widths = fam.widthFamily ? PrinterFontWidths(fam.widthFamily, v[0], v[1]) : nullptr;
            if (fam.widthFamily)
                f.signWidths = PrinterSignWidths(fam.widthFamily, v[0], v[1]);
            PCL_AppendFont(S, f, widths);
        }
    }
}

void PCL_SelectFontById(LfState& S, bool secondary, int id) {
    PCL_CloseTextRun(S);
    // A negative id counts as its absolute value, which for the lowest int is no int: 64 bits.
    const long long wanted = std::llabs(static_cast<long long>(id));
    for (size_t i = 0; i < S.fonts.size(); ++i) {
        LfFont& f = *S.fonts[i];
        if (f.status != 0 || f.fontId != wanted)
            continue;
        CopyRequest(secondary ? S.secondary : S.primary, f);
        if (secondary == S.secondaryActive) {
            S.currentFont = static_cast<int>(i);
            PCL_UpdateHMI(S);
        }
        return;
    }
}

LfFont& ActiveRequest(LfState& S) { return S.secondaryActive ? S.secondary : S.primary; }

namespace {

// When some font scores above 0 the choice depends only on the request and the table, so a
// repeated request (text alternating between a few fonts) is answered from a small cache.
LfState::SelectionCacheEntry* CachedSelection(LfState& S, const LfFont& R) {
    for (auto& e : S.selectionCache)
        if (e.valid && e.generation == S.fontGeneration && e.typeface == R.typeface &&
            e.strokeWeight == R.strokeWeight && e.style == R.style && e.spacing == R.spacing &&
            e.symbolSet == R.symbolSet && e.height == R.height && e.pitch == R.pitch)
            return &e;
    return nullptr;
}

void RememberSelection(LfState& S, const LfFont& R, uint32_t score) {
    auto& e = S.selectionCache[S.selectionCacheNext];
    S.selectionCacheNext = (S.selectionCacheNext + 1) % 8;
    e.valid = true;
    e.generation = S.fontGeneration;
    e.typeface = R.typeface;
    e.strokeWeight = R.strokeWeight;
    e.style = R.style;
    e.spacing = R.spacing;
    e.symbolSet = R.symbolSet;
    e.height = R.height;
    e.pitch = R.pitch;
    e.position = S.currentFont;
    e.score = score;
}

} // namespace

void PointToBestFont(LfState& S, const LfFont& R) {
    if (auto* e = CachedSelection(S, R)) {
        S.currentFont = e->position;
        S.lastScore = e->score;
        return;
    }
    uint32_t best = 0;
    for (size_t i = 0; i < S.fonts.size(); ++i) {
        const LfFont& F = *S.fonts[i];
        if (F.status != 0)
            continue;
        if (F.fontId != -1 && F.characterCount == 0)
            continue;
        uint32_t score = 0;
        if (F.typeface == R.typeface)
            score += 2;
        else if ((F.typeface & 0xff) == (R.typeface & 0xff))
            score += 1;
        if (S.opt.lm) {
            if ((R.strokeWeight == 0) == (F.strokeWeight == 0))
                score += 56;
        } else {
            // Weights come from the stream unchecked; the difference is taken wide.
            const long long apart = std::llabs(static_cast<long long>(R.strokeWeight) - F.strokeWeight);
            if (apart < 15)
                score += static_cast<uint32_t>(4 * (15 - apart));
        }
        if (F.style == R.style)
            score += 64;
        bool exact = (score % 4) != 0 && F.style == R.style && F.strokeWeight == R.strokeWeight;
        if (F.scalable) {
            score += exact ? 32640 : 32128;
        } else {
            double d = std::trunc(4 * (R.height - F.height));
            double h = 255 - std::fabs(d);
            if (h > 0)
                score += 128 * static_cast<uint32_t>(h);
        }
        if (R.spacing == 0 && F.spacing == 0) {
            double pd = 255 - std::fabs(std::trunc(R.pitch - F.pitch));
            int P = pd > 0 ? static_cast<int>(pd) : 0;
            if (F.scalable)
                score += 6553600;
            else if (exact && P == 255)
                score += 32768u * 255;
            else if (P > 56)
                score += 32768u * static_cast<uint32_t>(P - 56);
        }
        if (F.spacing == R.spacing)
            score += 33554432u;
        if (S.opt.bt) {
            if (R.symbolSet == kSet5U && R.spacing == 0 && std::fabs(470 - std::trunc(100 * R.pitch)) <= 1 &&
                std::fabs(1800 - std::trunc(100 * R.height)) <= 1 && StartsWith(F.name, "Code39"))
                score += 67108864u;
            else if (R.symbolSet == kSet1U && R.spacing != 0 && std::fabs(1200 - std::trunc(100 * R.height)) <= 1 &&
                     R.typeface == 70 && StartsWith(F.name, "Line Printer"))
                score += 67108864u;
        }
        if (F.symbolSet == kSet0B || F.symbolSet == kSet0O) {
            if (R.symbolSet != F.symbolSet)
                continue;
            score += 134217728u;
        }
        if (score > best) {
            best = score;
            S.currentFont = static_cast<int>(i);
        } else if (score == best && score > 0 && F.fontId != -1 && !F.scalable && F.symbolSet == R.symbolSet) {
            S.currentFont = static_cast<int>(i);
        }
    }
    S.lastScore = best;
    if (best > 0)
        RememberSelection(S, R, best);
}

LfFont* CurrentFont(LfState& S) {
    int p = S.currentFont;
    if (p >= 0 && p < static_cast<int>(S.fonts.size()) && S.fonts[static_cast<size_t>(p)]->status == 0)
        return S.fonts[static_cast<size_t>(p)].get();
    LF_TECH(S, "PointToBestFont failed! Best=%i MaxFont=%i", p, static_cast<int>(S.fonts.size()));
    return nullptr;
}

bool FontWidth(const LfState& S, const LfFont& f, int code, double& inches) {
    int w = f.widths[code & 0xff];
    if (w == 0)
        return false;
    if (w < 0)
        w = 0;
    if (f.resolution <= 0)
        return false;
    inches = w / f.resolution;
    if (f.scalable) {
        const LfFont& R = S.secondaryActive ? S.secondary : S.primary;
        if (f.height > 0)
            inches *= R.height / f.height;
    }
    return true;
}

double SignWidth(const LfFont& f, char32_t c) {
    const int w = c > 0 ? f.signWidths.Find(c) : 0;
    return w > 0 ? w / kFontWidthEmDots : 0;
}

void PCL_UpdateHMI(LfState& S) {
    LfFont* f = CurrentFont(S);
    S.userHMI = false;
    if (!f)
        return;
    const LfFont& R = ActiveRequest(S);
    double w;
    if (f->spacing == 1 && FontWidth(S, *f, WidthTranslate(S, *f, 32) & 0xff, w)) {
        S.HMI = w;
        return;
    }
    double p = f->scalable ? R.pitch : f->pitch;
    if (std::fabs(std::trunc(100 * p)) > 0)
        S.HMI = 1.0 / p;
}

void PCL_Reselect(LfState& S) {
    PointToBestFont(S, ActiveRequest(S));
    PCL_UpdateHMI(S);
}

void PCL_ResetFontSelection(LfState& S) {
    CopyRequest(S.primary, *S.fonts[0]);
    CopyRequest(S.secondary, *S.fonts[0]);
    S.secondaryActive = false;
    PCL_Reselect(S);
    S.VMI = S.primary.height / 72.0;
}

void PCL_DeleteFonts(LfState& S, bool temporaryOnly) {
    for (auto& f : S.fonts)
        if (f->fontId != -1 && f->status == 0 && (!temporaryOnly || f->permanent == 0))
            f->status = 1;
    ++S.fontGeneration;
}

int SymbolFontCode(char32_t c) {
    // The standard Symbol font's own coding (Adobe's Symbol encoding), 0x20-0x7E then 0xA0-0xFE;
    // 0 where it has no glyph, private-use values for its bracket and arrow pieces.
    static const char16_t kLow[95] = {0x20,  0x21,  0x2200, 0x23,  0x2203, 0x25,   0x26,  0x220B, 0x28,  0x29,   0x2217,
                                      0x2B,  0x2C,  0x2212, 0x2E,  0x2F,   0x30,   0x31,  0x32,   0x33,  0x34,   0x35,
                                      0x36,  0x37,  0x38,   0x39,  0x3A,   0x3B,   0x3C,  0x3D,   0x3E,  0x3F,   0x2245,
                                      0x391, 0x392, 0x3A7,  0x394, 0x395,  0x3A6,  0x393, 0x397,  0x399, 0x3D1,  0x39A,
                                      0x39B, 0x39C, 0x39D,  0x39F, 0x3A0,  0x398,  0x3A1, 0x3A3,  0x3A4, 0x3A5,  0x3C2,
                                      0x3A9, 0x39E, 0x3A8,  0x396, 0x5B,   0x2234, 0x5D,  0x22A5, 0x5F,  0xF8E5, 0x3B1,
                                      0x3B2, 0x3C7, 0x3B4,  0x3B5, 0x3C6,  0x3B3,  0x3B7, 0x3B9,  0x3D5, 0x3BA,  0x3BB,
                                      0x3BC, 0x3BD, 0x3BF,  0x3C0, 0x3B8,  0x3C1,  0x3C3, 0x3C4,  0x3C5, 0x3D6,  0x3C9,
                                      0x3BE, 0x3C8, 0x3B6,  0x7B,  0x7C,   0x7D,   0x223C};
    static const char16_t kHigh[95] = {0x20AC, 0x3D2,  0x2032, 0x2264, 0x2044, 0x221E, 0x192,  0x2663, 0x2666, 0x2665,
                                       0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193, 0xB0,   0xB1,   0x2033, 0x2265,
                                       0xD7,   0x221D, 0x2202, 0x2022, 0xF7,   0x2260, 0x2261, 0x2248, 0x2026, 0xF8E6,
                                       0xF8E7, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229,
                                       0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209, 0x2220, 0x2207,
                                       0xF6DA, 0xF6D9, 0xF6DB, 0x220F, 0x221A, 0x22C5, 0xAC,   0x2227, 0x2228, 0x21D4,
                                       0x21D0, 0x21D1, 0x21D2, 0x21D3, 0x25CA, 0x2329, 0xF8E8, 0xF8E9, 0xF8EA, 0x2211,
                                       0xF8EB, 0xF8EC, 0xF8ED, 0xF8EE, 0xF8EF, 0xF8F0, 0xF8F1, 0xF8F2, 0xF8F3, 0xF8F4,
                                       0,      0x232A, 0x222B, 0x2320, 0xF8F5, 0x2321, 0xF8F6, 0xF8F7, 0xF8F8, 0xF8F9,
                                       0xF8FA, 0xF8FB, 0xF8FC, 0xF8FD, 0xF8FE};
    if (c == 0 || c > 0xFFFF)
        return -1;
    // Other names of the same glyphs.
    if (c == 0x2206)
        c = 0x394;
    else if (c == 0x2126)
        c = 0x3A9;
    else if (c == 0xB5)
        c = 0x3BC;
    else if (c == 0x2219)
        c = 0x2022;
    // The charts give Greek capitals that look like Latin ones as the Latin letters.
    static const char kLatinAsGreek[] = "ABXEHIKMNOPTYZ";
    static const char kSymbolCodes[] = "ABCEHIKMNORTUZ";
    if (const char* l = c < 0x80 ? std::strchr(kLatinAsGreek, int(c)) : nullptr; l && *l)
        return kSymbolCodes[l - kLatinAsGreek];
    for (int i = 0; i < 95; ++i) {
        if (kLow[i] == c)
            return 0x20 + i;
        if (kHigh[i] == c)
            return 0xA0 + i;
    }
    // The charts name the printer's own pieces (radical, bracket and integral parts) by private-use
    // values; PS Math, which is the Symbol font's coding, places each where Symbol has it.
    if (c >= 0xE000 && c <= 0xF8FF)
        if (const SymbolSetChart* psMath = FindSymbolSet(kSetPsMath))
            return SymbolSetCode(*psMath, c);
    return -1;
}

int SymbolFontPosition(const LfState& S) {
    for (size_t i = 0; i < S.fonts.size(); ++i)
        if (S.fonts[i]->fontId == -1 && S.fonts[i]->symbolSet == kSetSymbol)
            return int(i);
    return -1;
}

int TextTranslate(const LfState& S, int set, const LfFont& f, int code) {
    if (set == kSet9U && ShiftedWindowsFont(S, f)) {
        if (code == 32)
            return 32;
        if (code == 165)
            return 163;
        return code - 3 < 0 ? code : code - 3;
    }
    long c = ChartChar(set, code);
    if (c < 0)
        return code;
    if (c == 0)
        return -1;
    if (IsSymbolFace(f))
        return set == kSetPsMath ? code : SymbolFontCode(char32_t(c));
    int ansi = WinAnsiCode(char32_t(c));
    if (ansi < 0)
        if (const char32_t standIn = StandInCharacter(char32_t(c)))
            ansi = int(standIn);
    return ansi;
}

// The letter without its mark for Latin Extended-A (U+0100..U+017F), 0 for any other character.
char32_t LatinBase(char32_t c) {
    static const char kLatinBase[] = "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNn"
                                     "OoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
    return c >= 0x100 && c <= 0x17F ? char32_t(kLatinBase[c - 0x100]) : 0;
}

namespace {

// The spacing marks Windows ANSI lacks: caron, modifier macron, breve, dot above, ring, ogonek,
// double acute.
bool IsSpacingMark(char32_t c) { return c == 0x2C7 || c == 0x2C9 || (c >= 0x2D8 && c <= 0x2DB) || c == 0x2DD; }

} // namespace

char32_t StandInCharacter(char32_t c) {
    if (const char32_t base = LatinBase(c))
        return base;
    if (IsSpacingMark(c))
        return 0xB4;
    if (c == 0xFB01 || c == 0xFB02)
        return U'f';
    if (c == 0x2212)
        return U'-';
    return 0;
}

int WidthStandIn(int requestSet, int fontSet, int code) {
    const SymbolSetChart* font = FindSymbolSet(fontSet);
    const long c = ChartChar(requestSet, code);
    if (!font || c <= 0)
        return 0;
    // A spacing mark is as wide as the acute; the ligatures keep the width faces give them.
    const char32_t standIn = IsSpacingMark(char32_t(c)) || LatinBase(char32_t(c)) ? StandInCharacter(char32_t(c)) : 0;
    const int own = standIn ? SymbolSetCode(*font, standIn) : -1;
    return own < 0 ? 0 : own;
}

double MissingCharWidth(const LfFont& f, char32_t c) {
    // Widths in thousandths of the size, of Times (serif faces) and Helvetica (sans faces), for the
    // characters of Windows ANSI that Roman-8, and so the width tables, lack.
    struct Width {
        char32_t c;
        short serif, sans;
    };
    static const Width kWidths[] = {
        {0x20AC, 500, 556},   {0x201A, 333, 222},   {0x201E, 444, 333}, {0x2026, 1000, 1000}, {0x2020, 500, 556},
        {0x2021, 500, 556},   {0x2030, 1000, 1000}, {0x2039, 333, 333}, {0x203A, 333, 333},   {0x2018, 333, 222},
        {0x2019, 333, 222},   {0x201C, 444, 333},   {0x201D, 444, 333}, {0x2022, 350, 350},   {0x2013, 500, 556},
        {0x2014, 1000, 1000}, {0x2122, 980, 1000},  {0xFB01, 556, 500}, {0xFB02, 556, 500},   {0x2044, 167, 167},
    };
    if (const double own = SignWidth(f, c); own > 0)
        return own;
    if (f.fontId != -1 || f.spacing != 1 || f.symbolSet != kSet8U || f.nameIndex < 4)
        return 0;
    for (const Width& w : kWidths)
        if (w.c == c)
            return (f.nameIndex >= 8 ? w.serif : w.sans) / 1000.0;
    // Any other sign the printer's face draws: half the size, as wide as a figure.
    return c > 0xA0 ? 0.5 : 0;
}

char32_t TextCharacter(int set, int code) {
    // Wingdings' codes name its pictures; the PDF font keeps the codes, the text says what they show.
    if (const SymbolSetChart* face = FindFaceCoding(set))
        return face->chars[code & 0xff];
    long c = ChartChar(set, code);
    return c < 0 ? WinAnsiToUnicode(code) : char32_t(c);
}

int WidthTranslate(const LfState& S, const LfFont& f, int code) {
    if (ShiftedWindowsFont(S, f)) {
        int shifted = code == 165 ? code + 2 : code + 3;
        if (shifted < 256)
            return shifted;
    }
    const SymbolSetChart* chart = FindSymbolSet(f.symbolSet);
    if (!chart || code < 0x80)
        return code;
    int own = SymbolSetCode(*chart, WinAnsiToUnicode(code));
    return own < 0 ? code : own;
}

int FontSetTranslate(int requestSet, int fontSet, int code) {
    if (requestSet == fontSet)
        return code;
    const SymbolSetChart* font = FindSymbolSet(fontSet);
    long c = ChartChar(requestSet, code);
    // PS Math is the Symbol face's own coding.
    if (fontSet == kSetSymbol && requestSet == kSetPsMath)
        return code;
    if (fontSet == kSetSymbol && c > 0)
        return std::max(SymbolFontCode(char32_t(c)), 0);
    if (!font || c < 0)
        return code;
    if (c == 0)
        return 0;
    int own = SymbolSetCode(*font, char32_t(c));
    return own < 0 ? 0 : own;
}

double FontSizePoints(const LfState& S, const LfFont& f) {
    const LfFont& R = S.secondaryActive ? S.secondary : S.primary;
    if (!f.scalable)
        return f.height;
    if (f.spacing == 0 && std::fabs(std::trunc(R.pitch)) > 0)
        return f.height * f.pitch / R.pitch;
    return R.height;
}

double FontOwnAdvance(const LfState& S, const LfFont& f) {
    const LfFont& R = S.secondaryActive ? S.secondary : S.primary;
    if (f.scalable)
        return R.pitch != 0 ? f.pitch / (10 * R.pitch) : 0;
    return f.height / 120.0;
}

void PCL_FontControl(LfState& S, int op) {
    switch (op) {
    case 0:
    case 1:
        PCL_CloseTextRun(S);
        PCL_DeleteFonts(S, op == 1);
        PCL_Reselect(S);
        return;
    case 2:
        PCL_CloseTextRun(S);
        for (auto& f : S.fonts)
            if (f->status == 0 && f->fontId != -1 && f->fontId == S.currentFontId) {
                f->status = 1;
                break;
            }
        ++S.fontGeneration;
        PCL_Reselect(S);
        return;
    case 4:
    case 5:
        for (auto& f : S.fonts)
            if (f->status == 0 && f->fontId != -1 && f->fontId == S.currentFontId) {
                f->permanent = op == 5;
                break;
            }
        return;
    case 6: {
        LfFont* cur = CurrentFont(S);
        if (!cur)
            return;
        const LfFont& R = ActiveRequest(S);
        LfFont copy = *cur;
        double k = cur->height > 0 ? R.height / cur->height : 1.0;
        for (int& w : copy.widths)
            w = static_cast<int>(w * k);
        copy.pitch = R.pitch;
        copy.height = R.height;
        copy.fontId = S.currentFontId;
        copy.permanent = 0;
        copy.nameIndex = NameIndexFromName(copy);
        ChoosePdfName(S, copy);
        DeleteLiveWithId(S, S.currentFontId);
        PCL_AppendFont(S, copy, copy.widths);
        return;
    }
    default:
        return;
    }
}

void PCL_FontHeader(LfState& S, long count) {
    // Only the first 84 bytes mean anything; the rest is read past, not held.
    std::string data = PCL_ReadData(S, count < 84 ? count : 84);
    if (count > 84)
        PCL_SkipData(S, count - 84);
    unsigned char b[84] = {};
    std::memcpy(b, data.data(), data.size() < 84 ? data.size() : 84);
    const size_t n = 84;
    int id = S.currentFontId;
    if (count < 40)
        LF_TECH(S, "Downloaded font Id=%i has header of only %lu bytes!", id, static_cast<unsigned long>(count));
    int format = b[2];
    if (format != 0 && format != 10 && format != 20) {
        LF_TECH(S, "Unsupported font header format %i for font Id=%i", format, id);
        return;
    }
    LfFont f;
    f.symbolSet = BE16(b, n, 14);
    f.scalable = format == 10;
    f.spacing = b[13] != 0;
    int pitchField = BE16(b, n, 16);
    f.pitch = pitchField ? 1200.0 / pitchField : 10.0;
    f.height = BE16(b, n, 18) * 72.0 / 1200.0;
    f.style = b[4] * 256 + b[23];
    f.strokeWeight = static_cast<signed char>(b[24]);
    f.typeface = b[26] * 256 + b[25];
    f.fontId = id;
    f.resolution = 300;
    if (format == 20 && count >= 66) {
        int res = BE16(b, n, 64);
        if (res > 0)
            f.resolution = res; // a zero resolution would divide by zero later
        if (res == 600)
            f.pitch *= 2;
    }
    f.permanent = 0;
    f.textFont = 1;
    f.shiftedCodes = 0;
    f.characterCount = 0;
    f.name = count >= 64 ? std::string(reinterpret_cast<const char*>(b + 48), 16) : std::string(16, ' ');
    if (S.opt.sym)
        LF_TECH(S, "Downloaded font Id=%i Symbolset (%u%c %u", id, static_cast<unsigned>(f.symbolSet / 32),
                static_cast<char>(f.symbolSet % 32 + 64), static_cast<unsigned>(f.symbolSet));
    if (format == 10) {
        f.pitch = pitchField;
        f.height = BE16(b, n, 18) * 0.125;
        f.resolution = 2540;
    } else {
        if (S.opt.winBehaviour && f.typeface == 254 && id >= 10000) {
            f.height = BE16(b, n, 18) / 4.0;
            if (id >= 16530)
                f.shiftedCodes = 1;
        }
        if (f.symbolSet == kSet0B || f.symbolSet == kSet0O)
            f.textFont = 0;
        if (format == 20 && f.typeface == 0 && f.symbolSet == kSet10U && f.resolution > 599 && id >= 16534)
            f.textFont = 0;
        if (f.spacing == 0 || f.height >= 4) {
            if (!(S.opt.rl < f.height && f.height < S.opt.ru))
                f.textFont = 0;
        } else {
            double h = BE16(b, n, 10) * 72.0 / 300.0;
            while (h > 24)
                h /= 2;
            if (h > f.height)
                f.height = h;
            f.textFont = 0;
        }
        if (S.opt.bt &&
            (StartsWith(f.name, "Code39") || StartsWith(f.name, "Line Printer") || StartsWith(f.name, "VOID")))
            f.textFont = 0;
    }
    if (S.opt.ruf) {
        for (auto& o : S.fonts) {
            if (o->fontId == id && o->symbolSet == f.symbolSet && o->scalable == f.scalable &&
                o->spacing == f.spacing && o->style == f.style && o->strokeWeight == f.strokeWeight &&
                o->typeface == f.typeface && std::fabs(std::trunc(100 * (o->pitch - f.pitch))) < 1 &&
                std::fabs(std::trunc(100 * (o->height - f.height))) < 1) {
                LF_TECH(S, "%s font id %i reused!", o->status ? "Deleted" : "Live", id);
                o->status = 0;
                ++S.fontGeneration;
                return;
            }
        }
    }
    f.nameIndex = NameIndexFromName(f);
    ChoosePdfName(S, f);
    if (format == 10) {
        std::string display = f.name.substr(0, f.name.find(' '));
        if (display.size() > 16)
            display.resize(16);
        f.pdfName = display;
        f.intellifontName = display;
        LF_TECH(S, "Intellifont display name '%s' assigned to font id %i", display.c_str(), id);
    }
    DeleteLiveWithId(S, id);
    PCL_AppendFont(S, f, nullptr);
}

void PCL_CharacterData(LfState& S, long count) {
    // The largest bitmap (2000 rows of 8192 bytes) with its descriptor fits in the held part;
    // anything past it cannot be used and is read past.
    const long kMaxCharacterData = 32L << 20;
    std::string data = PCL_ReadData(S, count < kMaxCharacterData ? count : kMaxCharacterData);
    if (count > kMaxCharacterData)
        PCL_SkipData(S, count - kMaxCharacterData);
    const unsigned char* d = reinterpret_cast<const unsigned char*>(data.data());
    size_t size = data.size();
    auto byte = [&](size_t i) -> int { return i < size ? d[i] : 0; };
    if (byte(1) != 0) {
        LF_TECH(S, "Download character continuation=%u", static_cast<unsigned>(byte(1)));
        return;
    }
    int format = byte(0);
    if (format == 10 && byte(3) != 3)
        return;
    LfFont* f = FirstLiveWithId(S, S.currentFontId);
    if (!f || S.currentFontId == -1)
        return;
    int C = S.currentCharCode;
    if (C < 0 || C > 255) {
        LF_TECH(S, "Character code %i out of range, dropped", C);
        return;
    }
    if (f->characterCount++ == 0)
        ++S.fontGeneration;
    if (format == 10) {
        size_t a = static_cast<size_t>(BE16(d, size, 6));
        f->widths[C] = BE16(d, size, a + 16) - BE16(d, size, a + 12);
        return;
    }
    if (C <= 6)
        f->textFont = 0;
    int w = (SignedBE16(d, size, 14) + 2) / 4;
    f->widths[C] = w == 0 ? -1 : w;
    // A text font's bitmaps are kept too: the PDF shows its text in a face, a page bitmap draws the
    // characters as they were sent.
    int cls = byte(3), descriptor = byte(2);
    if (!((cls == 1 || cls == 2) && descriptor == 14))
        return;
    int W = BE16(d, size, 10), H = BE16(d, size, 12);
    if (H > 2000)
        return;
    int rowBytes = (W - 1) / 8 + 1;
    size_t start = static_cast<size_t>(descriptor) + 2;
    size_t need = static_cast<size_t>(rowBytes) * static_cast<size_t>(H);
    if (cls == 1 && (size < start || size - start < need)) {
        LF_TECH(S, "Character bitmap dimensions incorrect");
        return;
    }
    if (S.glyphBytes + static_cast<int64_t>(need) > kMaxGlyphBytes) {
        LF_TECH(S, "Downloaded character bitmaps exceed %li bytes, character dropped",
                static_cast<long>(kMaxGlyphBytes));
        return;
    }
    auto g = std::make_unique<LfGlyph>();
    int left = SignedBE16(d, size, 6);
    if (left > 0)
        left = -left;
    if (left < -16384)
        left = 0;
    g->leftOffset = left;
    g->topOffset = SignedBE16(d, size, 8);
    g->width = W;
    g->height = H;
    g->rowBytes = rowBytes;
    g->orientation = byte(4);
    g->rows.assign(need, 0);
    // A glyph of no rows has no row buffer to copy into.
    if (cls == 1 && need > 0)
        std::memcpy(g->rows.data(), d + start, need);
    else
        DecodeClass2(d, size, start, *g);
    if (!f->glyphs)
        f->glyphs = std::make_shared<LfGlyphSet>();
    if (f->glyphs->glyph[C])
        S.glyphBytes -= static_cast<int64_t>(f->glyphs->glyph[C]->rows.size());
    S.glyphBytes += static_cast<int64_t>(need);
    S.memTotal += static_cast<int64_t>(need);
    if (S.memTotal > S.memPeak)
        S.memPeak = S.memTotal;
    f->glyphs->glyph[C] = std::move(g);
}

void PCL_DrawGlyph(LfState& S, LfFont& f, int code) {
    if (!f.glyphs)
        return;
    const LfGlyph* g = f.glyphs->glyph[code & 0xff].get();
    if (!g || g->width == 0 || g->height == 0)
        return;
    PCL_CloseTextRun(S);
    const double k = S.unit / f.resolution; // PCL units per glyph dot
    LfCharacterBitmap c;
    c.glyph = g;
    c.resolution = f.resolution;
    c.width = g->width * 72.0 / f.resolution;
    c.height = g->height * 72.0 / f.resolution;
    c.x = PdfX(S, S.X - g->leftOffset * k);
    c.y = PdfY(S, S.Y - g->topOffset * k);
    c.landscapeGlyph = g->orientation == 1;
    c.turned = c.landscapeGlyph || (g->orientation == 0 && S.printDirection == 3);
    if (c.landscapeGlyph) {
        c.turnX = PdfX(S, S.X + g->height * k);
        c.turnY = PdfY(S, S.Y + g->leftOffset * k);
    } else if (c.turned) {
        c.turnX = PdfX(S, S.X + g->topOffset * k);
        c.turnY = PdfY(S, S.Y - g->leftOffset * k);
    }
    S.device->DrawCharacterBitmap(c);
    S.marked = true;
}

bool PCL_FontEscape(LfState& S, const std::string& g, const std::string& v, int p) {
    bool secondary = g[0] == ')';
    LfFont& R = secondary ? S.secondary : S.primary;
    if (g.size() == 2 && g[1] == 's') {
        double d = std::strtod(v.c_str(), nullptr);
        int n = static_cast<int>(d > 2147483647.0 ? 2147483647.0 : d < -2147483647.0 ? -2147483647.0 : d);
        switch (p) {
        case 'P':
            PCL_CloseTextRun(S);
            R.spacing = n != 0;
            break;
        case 'H':
            PCL_CloseTextRun(S);
            R.pitch = d;
            break;
        case 'V':
            PCL_CloseTextRun(S);
            R.height = d;
            break;
        case 'S':
            PCL_CloseTextRun(S);
            R.style = n;
            break;
        case 'B':
            PCL_CloseTextRun(S);
            R.strokeWeight = n;
            break;
        case 'T':
            PCL_CloseTextRun(S);
            R.typeface = n;
            break;
        case 'W': {
            long count = d > 0 ? static_cast<long>(d > 2147483647.0 ? 2147483647.0 : d) : 0;
            if (secondary)
                PCL_FontHeader(S, count);
            else
                PCL_CharacterData(S, count);
            return true;
        }
        default:
            return false;
        }
        PCL_Reselect(S);
        return true;
    }
    if (g.size() == 2 && g[1] == 'f' && p == 'W') {
        LogTechOnce(S, onceSymbolSets, "File contains user downloadable symbol sets");
        double d = std::strtod(v.c_str(), nullptr);
        PCL_SkipData(S, d > 0 ? static_cast<long>(d > 2147483647.0 ? 2147483647.0 : d) : 0);
        return true;
    }
    if (g.size() != 1)
        return false;
    if (p == '@') {
        if (std::atoi(v.c_str()) != 3)
            return false;
        CopyRequest(R, *S.fonts[0]);
        PCL_Reselect(S);
        return true;
    }
    if (p == 'X') {
        PCL_SelectFontById(S, secondary, static_cast<int>(std::strtol(v.c_str(), nullptr, 10)));
        return true;
    }
    if (p >= 'A' && p <= 'Z') {
        PCL_CloseTextRun(S);
        long num = std::strtol(v.c_str(), nullptr, 10);
        if (num < 0 || num > 65535)
            num = 0;
        R.symbolSet = static_cast<int>(num * 32 + (p - 64));
        if (S.opt.sym)
            LF_TECH(S, "SymbolSet %s%s%c = %u", g.c_str(), v.c_str(), p, static_cast<unsigned>(R.symbolSet));
        PCL_Reselect(S);
        return true;
    }
    return false;
}

} // namespace laserfold

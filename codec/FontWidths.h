#pragma once

#include <cstddef>

// Advance widths of the printer's built-in proportional fonts, from data/laserfold-font-widths.tsv:
// dots at 300 dpi for a 250-point font, indexed by Roman-8 code (Symbol and Wingdings by their own
// code); 0 where the font has no character.
constexpr double kFontWidthEmDots = 250.0 / 72.0 * 300.0;

// The table of a family ("CG Univers") in a style (0 upright, 1 italic, 4 condensed ...) and a
// stroke weight (0 medium, 3 bold), or nullptr when the printer has no such font.
const int* PrinterFontWidths(const char* family, int style, int weight);

// What a face prints beyond Roman-8 (Greek, the math signs, the printer's pieces), by Unicode, from
// data/laserfold-sign-widths.tsv, in the same dots; sorted by character.
struct TSignWidth {
    char32_t c;
    int width;
};

struct TSignWidths {
    const TSignWidth* signs = nullptr;
    std::size_t count = 0;
    // The width of c, 0 when the face has none of its own.
    int Find(char32_t c) const;
};

// The signs of a face named as for PrinterFontWidths; empty for a face that has none.
TSignWidths PrinterSignWidths(const char* family, int style, int weight);

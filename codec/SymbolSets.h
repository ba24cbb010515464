#pragma once

// The printer's symbol sets, from data/symbol-sets.tsv: which character each code of a set shows.
// A set is named by its value # × 32 + letter − 64 (ESC(8U is 277). Codes U+E000..U+F8FF are the
// printer's own pictures that have no Unicode character.

struct SymbolSetChart {
    int set;
    const char* id;      // "8U"
    const char* name;    // "Roman-8"
    char32_t chars[256]; // 0 where the chart shows nothing
};

// The chart of a set, or nullptr for a set the charts do not hold (a font's own coding: 0B, 19M ...).
const SymbolSetChart* FindSymbolSet(int set);

// The chart of a face's own coding (579L, Wingdings, from data/wingdings.tsv): the character each of
// its glyphs shows, for the text and the screen. Apart from the charts above, as no other set's
// characters translate into it: the face's codes stay its own wherever fonts are chosen and measured.
const SymbolSetChart* FindFaceCoding(int set);

// The code that shows `c` in a chart, or -1 when none does (the lowest such code).
inline int SymbolSetCode(const SymbolSetChart& chart, char32_t c) {
    for (int code = 0; code < 256; ++code)
        if (chart.chars[code] == c)
            return code;
    return -1;
}

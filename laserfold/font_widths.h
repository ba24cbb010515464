// Advance widths of the built-in proportional fonts (generated from data/).
#pragma once

namespace laserfold {

struct LfWidthTable {
    const char* key; // "family/style/weight"
    int widths[256];
};
extern const LfWidthTable kWidthTables[];
extern const int kWidthTableCount;

} // namespace laserfold

// The two sheets the splitter and the page drawing know, in dots at 300 dpi: where a page ends,
// its default margins, and the bitmap a page is drawn into.
#pragma once

#include <cstdint>

struct TSheetDots {
    std::int16_t pageSizeCode; // ESC&l#A: 2 letter, 3 legal
    std::int16_t length;       // dots down a portrait page
    std::int16_t topMargin, bottomMargin, leftMargin;
};

inline constexpr TSheetDots kLetterSheet{2, 3300, 150, 3160, 50};
inline constexpr TSheetDots kLegalSheet{3, 4200, 150, 4050, 50};

// Any page size but letter is taken as legal.
constexpr const TSheetDots& SheetOfPageSize(int pageSizeCode) {
    return pageSizeCode == kLetterSheet.pageSizeCode ? kLetterSheet : kLegalSheet;
}

// The page bitmap: a portrait page is this many dots across, a landscape page this many down;
// the other side is the sheet's length.
inline constexpr int kPageBitmapWidth = 2450;
inline constexpr int kLandscapeBitmapHeight = 2550;

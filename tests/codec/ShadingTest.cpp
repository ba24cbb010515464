#include <gtest/gtest.h>

#include <string>

#include "codec/Shading.h"

namespace {

// Pattern 6 (both diagonals) as the reference printer inks it at 300 dpi, the 16 x 16 dots right of
// and below the logical page's corner (a 600 x 600 dot rectangle of it, read at a multiple of 16
// dots from the corner). Every other 16-dot square of the page repeats it.
const char* const kPrintedCrossedDiagonals[kHatchTile] = {
    "##............##", "###..........###", ".###........###.", "..###......###..",
    "...###....###...", "....###..###....", ".....######.....", "......####......",
    "......####......", ".....######.....", "....###..###....", "...###....###...",
    "..###......###..", ".###........###.", "###..........###", "##............##",
};

TEST(Hatch, CrossedDiagonalsAreThePrintersTileRepeated) {
    for (int y = -32; y < 48; ++y)
        for (int x = -32; x < 48; ++x) {
            const int ty = ((y % 16) + 16) % 16, tx = ((x % 16) + 16) % 16;
            EXPECT_EQ(HatchInk(6, x, y), kPrintedCrossedDiagonals[ty][tx] == '#') << x << "," << y;
        }
}

// Lines run through the tile's centre (7.5, 7.5): rows and columns 7 and 8; rising where
// x + y is 15 or one off (mod 16), falling where x - y is 0 or one off.
TEST(Hatch, EachPatternInksItsLinesOnly) {
    const struct {
        int id, x, y;
        bool ink;
    } cases[] = {
        {1, 0, 7, true},  {1, 100, 8, true}, {1, 0, 6, false}, {1, 0, 9, false},  {1, 3, 23, true}, // 23 = 16 + 7
        {2, 7, 0, true},  {2, 8, 5, true},   {2, 9, 0, false}, {2, -9, 0, true},                    // -9 = -16 + 7
        {3, 0, 15, true}, {3, 14, 0, true},  {3, 16, 0, true}, {3, 13, 0, false}, {3, 1, 0, false},
        {4, 0, 0, true},  {4, 1, 0, true},   {4, 0, 1, true},  {4, 2, 0, false},  {4, 0, 2, false},
        {5, 7, 3, true},  {5, 3, 8, true},   {5, 3, 3, false}, {6, 0, 0, true},   {6, 15, 0, true},
        {6, 4, 0, false}, {0, 7, 7, false},  {7, 7, 7, false}, // not one of the six
    };
    for (const auto& c : cases)
        EXPECT_EQ(HatchInk(c.id, c.x, c.y), c.ink) << c.id << " at " << c.x << "," << c.y;
}

// The share of ink the printer's patterns leave on a page, dots of a 16 x 16 tile: two 2-dot lines
// 32 of 256 (0.125), a diagonal 3 of every row's 16 dots 48 (0.1875), both lines 32 + 32 - 4 = 60
// (0.234), both diagonals 48 + 48 - 8 = 88 (0.344), as measured on its printings at 300 and 600 dpi.
TEST(Hatch, InkOfATileIsThePrintersShare) {
    const int expected[7] = {0, 32, 32, 48, 48, 60, 88};
    for (int id = 1; id <= 6; ++id) {
        int ink = 0;
        for (int y = 0; y < kHatchTile; ++y)
            for (int x = 0; x < kHatchTile; ++x)
                ink += HatchInk(id, x, y) ? 1 : 0;
        EXPECT_EQ(ink, expected[id]) << id;
    }
}

} // namespace

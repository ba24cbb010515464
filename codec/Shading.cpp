/*
 * Maps shading levels to the gray they print and gives the per-pixel patterns that draw them: a
 * clustered-dot threshold screen and hatch tiles for ids 1 to 6. RoundShadingLevel snaps a level
 * to its range's printed level, and ShadingGray turns that into a 0 to 255 gray. ScreenThreshold
 * and HatchInk answer for any pixel coordinate, wrapping negative ones into their tile.
 */
#include "codec/Shading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

int RoundShadingLevel(int level) {
    // The highest level of each range and the level its pattern prints.
    static const struct { int upTo, printed; } kRanges[] = {{2, 2}, {10, 7}, {20, 16}, {40, 31}, {60, 51}, {80, 71}};
    for (const auto& range : kRanges)
        if (level <= range.upTo)
            return range.printed;
    // Every level above 80 prints as 90.
    return 90;
}

// The +50 rounds to the nearest value. For example, level 25 prints as 31, giving (255*69+50)/100
// = 176.
int ShadingGray(int level) { return (255 * (100 - RoundShadingLevel(level)) + 50) / 100; }

int ScreenThreshold(int x, int y) {
    using TScreen = std::array<std::array<std::uint8_t, kShadingScreen>, kShadingScreen>;
    static const TScreen screen = [] {
        struct TCell {
            double distance;
            int x, y;
        };
        std::vector<TCell> cells;
        const double half = kShadingScreen / 2.0;
        for (int y = 0; y < kShadingScreen; ++y)
            for (int x = 0; x < kShadingScreen; ++x) {
                // Each cell's distance to the nearest dot centre. Centres lie on tile corners and
                // at the half-tile shift, and neighbouring tiles are searched too, so distances
                // wrap across tile edges.
                double nearest = 1e9;
                for (int j = -1; j <= 2; ++j)
                    for (int i = -1; i <= 2; ++i)
                        for (const double shift : {0.0, half})
                            nearest = std::min(nearest, std::hypot(x + 0.5 - (i * kShadingScreen + shift),
                                                                   y + 0.5 - (j * kShadingScreen + shift)));
                cells.push_back({nearest, x, y});
            }
        // The stable sort keeps scan order among equal distances, so the screen is the same on
        // every run.
        std::stable_sort(cells.begin(), cells.end(),
                         [](const TCell& a, const TCell& b) { return a.distance < b.distance; });
        TScreen s{};
        const int n = int(cells.size());
        for (int rank = 0; rank < n; ++rank)
            s[size_t(cells[size_t(rank)].y)][size_t(cells[size_t(rank)].x)] = std::uint8_t(255 - rank * 255 / n);
        return s;
    }();
    // A double modulo, so -1 wraps to the last row or column.
    const auto wrap = [](int v) { return size_t(((v % kShadingScreen) + kShadingScreen) % kShadingScreen); };
    return screen[wrap(y)][wrap(x)];
}

bool HatchInk(int id, int x, int y) {
    const auto wrap = [](int v) { return ((v % kHatchTile) + kHatchTile) % kHatchTile; };
    // Through the centre (7.5, 7.5): rows and columns 7 and 8, x + y = 15 and x - y = 0, one dot
    // either side on the diagonals.
    const bool horizontal = wrap(y) == 7 || wrap(y) == 8;
    const bool vertical = wrap(x) == 7 || wrap(x) == 8;
    const int rise = wrap(x + y), fall = wrap(x - y);
    const bool rising = rise == 14 || rise == 15 || rise == 0;
    const bool falling = fall == 15 || fall == 0 || fall == 1;
    switch (id) {
    case 1:
        return horizontal;
    case 2:
        return vertical;
    case 3:
        return rising;
    case 4:
        return falling;
    case 5:
        return horizontal || vertical;
    case 6:
        return rising || falling;
    default:
        return false;
    }
}

#include "codec/Shading.h"

int RoundShadingLevel(int level) {
    // The highest level of each range and the level its pattern prints.
    static const struct {
        int upTo, printed;
    } kRanges[] = {{2, 2}, {10, 7}, {20, 16}, {40, 31}, {60, 51}, {80, 71}};
    for (const auto& range : kRanges)
        if (level <= range.upTo)
            return range.printed;
    return 90;
}

int ShadingGray(int level) { return (255 * (100 - RoundShadingLevel(level)) + 50) / 100; }

#include "codec/Shading.h"

int RoundShadingLevel(int level) {
    if (level <= 2)
        return 2;
    if (level <= 10)
        return 7;
    if (level <= 20)
        return 16;
    if (level <= 40)
        return 31;
    if (level <= 60)
        return 51;
    if (level <= 80)
        return 71;
    return 90;
}

int ShadingGray(int level) { return (255 * (100 - RoundShadingLevel(level)) + 50) / 100; }

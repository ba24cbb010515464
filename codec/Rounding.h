#pragma once

#include <cmath>
#include <limits>

// The program's one rounding to whole dots and pixels: to the nearest integer, halves to the
// even neighbour, as the printer rounds. Values past the range of int stop at its ends and
// infinities and NaN give 0, so a wild zoom or a corrupt stream cannot make the conversion
// undefined.
inline int RoundHalfEven(double value) {
    if (!std::isfinite(value))
        return 0;
    const double r = std::nearbyint(value);
    if (r >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(r);
}

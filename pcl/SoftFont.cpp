#include "pcl/SoftFont.h"

#include <cstdint>
#include <cstdlib>

QByteArray AdjustedFontHeader(const QByteArray& block) {
    QByteArray out = block;
    const auto put = [&out](int at, std::uint8_t value) {
        if (at < out.size())
            out[at] = char(value);
    };
    put(25, 0x34);
    put(26, 0x10);
    if (out.size() > 19) {
        const int height = (std::uint8_t(block[18]) << 8) | std::uint8_t(block[19]);
        // The field is signed on the wire as the original read it (16-bit).
        const int halved = std::abs(int(std::int16_t(height))) / 2;
        put(18, std::uint8_t(halved >> 8));
        put(19, std::uint8_t(halved & 0xFF));
    }
    put(14, 0x01);
    put(15, 0x15);
    return out;
}

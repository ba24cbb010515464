// HP-GL/2 helpers shared with the tests; the entry points are in graphics.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace laserfold {

// Room of one command's parameter list; further parameters are dropped.
inline constexpr int HPGL2_MAX_PARAMETERS = 144;
// Parameter characters kept per command.
inline constexpr std::size_t HPGL2_MAX_PARAMETER_TEXT = 1023;

// Splits a command's parameter text at commas and reads each piece as a decimal number
// (leading blanks skipped, the rest of the piece ignored, nothing readable is 0). An empty
// last piece does not count. Values are held to the HP-GL/2 coordinate range.
int HPGL2_ParseParameters(std::string_view text, double* values, int capacity);

// One number of an encoded polyline (PE): digits least significant first; base 64 reads
// digits 63..126 ended by a byte of 191 or more, base 32 digits 63..94 ended by 95 or more.
// Other bytes are skipped. Feed bytes until Feed returns true; the number is then in value
// (low bit of the sum is the sign, the rest the magnitude).
class THPGL2EncodedNumber {
public:
    void Reset(bool base32);
    bool Feed(unsigned char byte);
    double value = 0;

private:
    bool base32_ = false;
    std::uint64_t sum_ = 0;
    int shift_ = 0;
};

} // namespace laserfold

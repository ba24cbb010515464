// Reading HP-GL/2 commands, standard library only. The viewer's drawing reads its commands
// here, and Laserfold reads its parameters with the same parser, so that the two take the same
// numbers from the same text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hpgl2 {

// Splits a command's parameter text at commas and reads each piece as a decimal number
// (leading blanks skipped, the rest of the piece ignored, nothing readable is 0). An empty
// last piece does not count. Values are held to the HP-GL/2 coordinate range.
int ParseParameters(std::string_view text, double* values, int capacity);

// One command of a block of HP-GL/2 bytes.
struct TCommand {
    char name[2] = {0, 0};  // upper-case letters
    std::string parameters; // the text up to the next command; for LB the label's characters
    bool Is(const char* two) const { return name[0] == two[0] && name[1] == two[1]; }
};

// Reads commands one by one from a block of bytes (the bytes between ESC%#B and the next ESC).
// Labels end at the terminator the caller keeps (DT); CO comments are skipped.
class TCommandReader {
public:
    explicit TCommandReader(std::string_view bytes) : bytes_(bytes) {}
    // False at the end of the block.
    bool Next(TCommand& command, char labelTerminator, bool terminatorPrinted);

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// Parameter characters kept per command.
inline constexpr std::size_t kMaxParameterText = 1023;

} // namespace hpgl2

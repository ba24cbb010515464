#include "codec/Hpgl2Commands.h"

#include <algorithm>
#include <cmath>

namespace hpgl2 {

namespace {

constexpr double kCoordinateLimit = 1073741823.0; // HP-GL/2's own range

double Clamp(double v) {
    if (!std::isfinite(v))
        return 0;
    return std::max(-kCoordinateLimit, std::min(kCoordinateLimit, v));
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

} // namespace

int ParseParameters(std::string_view text, double* values, int capacity) {
    int count = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        const bool last = comma == std::string_view::npos;
        if (last)
            comma = text.size();
        std::string_view piece = text.substr(start, comma - start);
        if (last && piece.find_first_not_of(" \t\r\n") == std::string_view::npos)
            break; // an empty last parameter does not count
        if (count < capacity) {
            std::size_t i = 0;
            while (i < piece.size() && (piece[i] == ' ' || piece[i] == '\t' || piece[i] == '\r' || piece[i] == '\n'))
                ++i;
            double sign = 1;
            if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) {
                sign = piece[i] == '-' ? -1 : 1;
                ++i;
            }
            double v = 0;
            while (i < piece.size() && piece[i] >= '0' && piece[i] <= '9') {
                if (v < 1e15)
                    v = v * 10 + (piece[i] - '0');
                ++i;
            }
            if (i < piece.size() && piece[i] == '.') {
                ++i;
                double scale = 0.1;
                while (i < piece.size() && piece[i] >= '0' && piece[i] <= '9') {
                    v += (piece[i] - '0') * scale;
                    scale /= 10;
                    ++i;
                }
            }
            values[count] = Clamp(sign * v);
        }
        ++count;
        if (last)
            break;
        start = comma + 1;
    }
    return std::min(count, capacity);
}

bool TCommandReader::Next(TCommand& command, char labelTerminator, bool terminatorPrinted) {
    while (pos_ < bytes_.size() && !IsLetter(bytes_[pos_]))
        ++pos_;
    if (pos_ + 1 >= bytes_.size() || !IsLetter(bytes_[pos_ + 1])) {
        pos_ = bytes_.size();
        return false;
    }
    command.name[0] = Upper(bytes_[pos_]);
    command.name[1] = Upper(bytes_[pos_ + 1]);
    pos_ += 2;
    command.parameters.clear();
    if (command.Is("LB")) {
        const std::size_t end = bytes_.find(labelTerminator, pos_);
        const std::size_t stop = end == std::string_view::npos ? bytes_.size() : end;
        command.parameters.assign(bytes_.substr(pos_, stop - pos_));
        if (end != std::string_view::npos && terminatorPrinted)
            command.parameters.push_back(labelTerminator);
        pos_ = end == std::string_view::npos ? bytes_.size() : end + 1;
        return true;
    }
    if (command.Is("CO")) {
        // a comment in double quotes
        const std::size_t open = bytes_.find('"', pos_);
        const std::size_t close = open == std::string_view::npos ? open : bytes_.find('"', open + 1);
        pos_ = close == std::string_view::npos ? bytes_.size() : close + 1;
        return true;
    }
    std::size_t end = pos_;
    while (end < bytes_.size() && !IsLetter(bytes_[end]) && bytes_[end] != ';')
        ++end;
    command.parameters.assign(bytes_.substr(pos_, std::min(end - pos_, kMaxParameterText)));
    pos_ = end < bytes_.size() && bytes_[end] == ';' ? end + 1 : end;
    return true;
}

} // namespace hpgl2

// The escape reader over arbitrary bytes: read in place and read again through a source that
// hands the bytes out in small refills (as Laserfold's file input does), the two must meet the
// same commands at the same places; values stay bounded, every step moves on, and the end of
// HP-GL/2 is an ESC% or ESC E.
#include "codec/PclScanner.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Bytes in refills of 1 to 7, the sizes taken from the input itself.
class TDripInput {
public:
    TDripInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    int Peek() {
        if (cur_ == end_ && !Refill())
            return -1;
        return data_[cur_];
    }
    int Get() {
        if (cur_ == end_ && !Refill())
            return -1;
        return data_[cur_++];
    }
    std::size_t Offset() const { return cur_; }
    void Take(std::size_t n) {
        while (n-- > 0 && Get() >= 0) {
        }
    }

private:
    bool Refill() {
        if (end_ >= size_)
            return false;
        end_ = std::min(size_, end_ + 1 + data_[end_] % 7);
        return true;
    }
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t cur_ = 0, end_ = 0;
};

// One line per command met, with where the input stood after it.
template <class In> std::string Read(In& in, std::size_t size) {
    std::string out;
    for (;;) {
        const int c = in.Get();
        if (c < 0)
            break;
        if (c != pclscan::kEsc)
            continue;
        pclscan::TEscapeReader reader;
        pclscan::TEscape e;
        int commands = 0;
        while (reader.Next(in, e)) {
            if (++commands > int(size) + 1)
                std::abort(); // a sequence cannot give more commands than it has bytes
            if (e.valueLength > pclscan::kMaxValueLength || e.valueBegin > e.valueEnd || e.valueEnd > size)
                std::abort();
            for (std::size_t i = 0; i < e.valueLength; ++i)
                if (!pclscan::IsValueChar(std::uint8_t(e.value[i])) || e.value[i] == ' ' || e.value[i] == '#' ||
                    e.value[i] == ',')
                    std::abort();
            out += char('0' + int(e.kind));
            out += std::string(e.Group()) + '|' + std::string(e.Value()) + '|' + char(e.parameter) + '|' +
                   std::to_string(e.valueBegin) + '-' + std::to_string(e.valueEnd) + '@' + std::to_string(in.Offset()) +
                   (e.kind == pclscan::TEscapeKind::Command && !e.verbatim ? "~" : "") + '\n';
            // A data block after W, as long as its first value digits say (at most 255).
            if (e.kind == pclscan::TEscapeKind::Command && e.Final() == 'W')
                in.Take(std::size_t(std::atoi(std::string(e.Value()).c_str())) & 0xFF);
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pclscan::TSpanInput span{data, size, 0};
    TDripInput drip(data, size);
    if (Read(span, size) != Read(drip, size))
        std::abort();

    for (std::size_t from = 0; from < size; from += 1 + size / 8) {
        const std::size_t end = pclscan::FindHpgl2End(data, size, from);
        if (end < from || end > size)
            std::abort();
        if (end < size &&
            !(data[end] == pclscan::kEsc && end + 1 < size && (data[end + 1] == '%' || data[end + 1] == 'E')))
            std::abort();
        if (pclscan::FindEscape(data, size, from) > end)
            std::abort();
    }
    return 0;
}

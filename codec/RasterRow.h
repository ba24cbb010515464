// Decoding of PCL raster rows (compression modes 0 to 3). Shared by the viewer's rasterizer and
// by Laserfold, so it uses the C++ standard library only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pclraster {

// Decodes one transferred row incrementally, so a transfer of any length needs no buffer beyond
// the row itself. The row buffer doubles as the delta-row seed: it must hold the previous row
// when Begin is called. Bytes that would land past the buffer's capacity are dropped.
class TRowDecoder {
public:
    // mode: compression mode (0 to 3; others consume their bytes and decode nothing).
    // capacity: size of the row buffer. widest: widest row so far, the least length a delta
    // row decodes to.
    void Begin(int mode, std::uint8_t* row, std::size_t capacity, std::size_t widest);
    void Feed(const std::uint8_t* data, std::size_t count);
    // Decoded length (at most the capacity).
    std::size_t Finish();

private:
    void Put(std::uint8_t value);

    int mode_ = 0;
    std::uint8_t* row_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t widest_ = 0;
    std::size_t pos_ = 0;       // next output position (may run past the buffer)
    std::size_t end_ = 0;       // decoded length so far
    std::size_t fed_ = 0;       // bytes seen
    int state_ = 0;             // mode-specific parser state
    std::size_t remaining_ = 0; // literal/replacement bytes still expected
    std::uint8_t held_ = 0;     // mode 1 count byte
};

// Whole-transfer convenience over TRowDecoder.
std::size_t DecodeRow(int mode, const std::uint8_t* data, std::size_t count, std::uint8_t* row, std::size_t capacity,
                      std::size_t widest);

} // namespace pclraster

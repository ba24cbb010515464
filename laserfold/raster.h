// Raster graphics: row decompression, the per-row records of the temporary raster stream
// and the inline-image encoding written when a graphic ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace laserfold {

// Size of the row buffer; decoded bytes beyond it are dropped.
inline constexpr std::size_t RASTER_ROW_BYTES = 15300;

// Decodes one transferred row incrementally, so a transfer of any length needs no buffer
// beyond the row itself. The row buffer doubles as the delta-row seed: it must hold the
// previous row when Begin is called.
class TRasterRowDecoder {
public:
    // mode: compression mode (0 to 3; others consume their bytes and decode nothing).
    // widest: widest row so far, the least length a delta row decodes to.
    void Begin(int mode, std::uint8_t* row, std::size_t widest);
    void Feed(const std::uint8_t* data, std::size_t count);
    // Decoded length (at most RASTER_ROW_BYTES).
    std::size_t Finish();

private:
    void Put(std::uint8_t value);

    int mode_ = 0;
    std::uint8_t* row_ = nullptr;
    std::size_t widest_ = 0;
    std::size_t pos_ = 0;       // next output position (may run past the buffer; writes are dropped)
    std::size_t end_ = 0;       // decoded length so far
    std::size_t fed_ = 0;       // bytes seen
    int state_ = 0;             // mode-specific parser state
    std::size_t remaining_ = 0; // literal/replacement bytes still expected
    std::uint8_t held_ = 0;     // mode 1 count byte
};

// Whole-buffer convenience over TRasterRowDecoder.
std::size_t PCL_DecodeRasterRow(int mode, const std::uint8_t* data, std::size_t count,
                                std::uint8_t* row, std::size_t widest);

// Turns one stored row into image samples in place: buf holds stored bytes followed by
// 255s up to widest. In one-bit mode the bits beyond the source width are cleared and the
// stored bytes inverted (PCL marks ink with 1, an image mask paints where the sample is 0).
// sourceWidth < 0: not set.
void PCL_PrepareImageRow(std::uint8_t* buf, std::size_t storedLength, bool rgb, int sourceWidth);

// PDF RunLengthDecode encoding of one block (no end-of-data marker): runs of 2 to 120 equal
// bytes as (257 - run, byte), any other byte as (0, byte).
void PDF_RunLengthEncode(const std::uint8_t* data, std::size_t count, std::string& out);

} // namespace laserfold

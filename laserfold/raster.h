// Raster graphics: row decompression, the per-row records of the temporary raster stream
// and the inline-image encoding written when a graphic ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/RasterRow.h"

namespace laserfold {

// Size of the row buffer; decoded bytes beyond it are dropped.
inline constexpr std::size_t RASTER_ROW_BYTES = 15300;

// The row decoder shared with the viewer, over a row buffer of RASTER_ROW_BYTES. The row buffer
// doubles as the delta-row seed: it must hold the previous row when Begin is called.
class TRasterRowDecoder : public pclraster::TRowDecoder {
public:
    void Begin(int mode, std::uint8_t* row, std::size_t widest)
    {
        TRowDecoder::Begin(mode, row, RASTER_ROW_BYTES, widest);
    }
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

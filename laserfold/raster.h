// Raster graphics: row decompression and the per-row records of the temporary raster stream,
// handed to the device row by row when a graphic ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/RasterRow.h"

namespace laserfold {

// Size of the row buffer; decoded bytes beyond it are dropped.
inline constexpr std::size_t RASTER_ROW_BYTES = 15300;

// The row decoder shared with the viewer, over a row buffer of RASTER_ROW_BYTES. The row buffer
// doubles as the delta-row seed: it must hold the previous row when Begin is called.
class TRasterRowDecoder : public pclraster::TRowDecoder {
public:
    void Begin(int mode, std::uint8_t* row, std::size_t widest) {
        TRowDecoder::Begin(mode, row, RASTER_ROW_BYTES, widest);
    }
};

// Whole-buffer convenience over TRasterRowDecoder.
std::size_t PCL_DecodeRasterRow(int mode, const std::uint8_t* data, std::size_t count, std::uint8_t* row,
                                std::size_t widest);

// Clears the bits of a one-bit row beyond the source width (sourceWidth < 0: not set); the
// first storedLength bytes of buf hold the row. RGB rows are left as they are.
void PCL_ClipImageRow(std::uint8_t* buf, std::size_t storedLength, bool rgb, int sourceWidth);

} // namespace laserfold

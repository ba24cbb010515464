// Raster row decoders: any transfer, fed in pieces of any size, stays inside the row buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "laserfold/pdf_device.h"
#include "laserfold/raster.h"

using namespace laserfold;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const int mode = data[0] % 5; // 4: an unknown mode
    const std::size_t piece = std::size_t(data[1]) + 1;
    const std::size_t widest = std::size_t(data[2]) * 60;
    data += 3;
    size -= 3;

    // Exactly the buffer's size: AddressSanitizer reports any write past it.
    std::vector<std::uint8_t> row(RASTER_ROW_BYTES, 0x11);
    TRasterRowDecoder decoder;
    decoder.Begin(mode, row.data(), widest);
    for (std::size_t at = 0; at < size; at += piece)
        decoder.Feed(data + at, std::min(piece, size - at));
    const std::size_t length = decoder.Finish();
    if (length > RASTER_ROW_BYTES)
        std::abort();

    std::vector<std::uint8_t> whole(RASTER_ROW_BYTES, 0x11);
    if (PCL_DecodeRasterRow(mode, data, size, whole.data(), widest) != length || whole != row)
        std::abort(); // pieces and the whole transfer must agree

    PCL_ClipImageRow(row.data(), length, mode == 1, int(widest) - 7);
    std::string encoded;
    PDF_RunLengthEncode(row.data(), length, encoded);
    if (encoded.size() > 2 * length)
        std::abort();
    return 0;
}

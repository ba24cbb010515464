/*
 * Collects a PCL raster graphic row by row and hands it to the device as one image.
 * PCL_StartRaster opens a temporary binary stream and notes the start position. Each
 * PCL_RasterData decodes one row into S.raster.row, and PCL_RasterOffset adds blank rows; both
 * append records (a 4-byte little-endian length, then that many bytes) only while rows stay on the
 * page, and both move the cursor. PCL_EndRaster reads the records back, pads and clips each row,
 * and drives BeginImage, ImageRow and EndImage on S.device. The remaining setters change the
 * resolution, compression, presentation, source size and RGB flag kept in the same state.
 */
#include "laserfold/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "laserfold/graphics.h"
#include "laserfold/interpreter.h"
#include "laserfold/log.h"
#include "laserfold/streams.h"

namespace laserfold {

std::size_t PCL_DecodeRasterRow(int mode, const std::uint8_t* data, std::size_t count, std::uint8_t* row,
                                std::size_t widest) {
    // Rows are decoded into a buffer of RASTER_ROW_BYTES, and widest is passed on to the decoder.
    return pclraster::DecodeRow(mode, data, count, row, RASTER_ROW_BYTES, widest);
}

void PCL_ClipImageRow(std::uint8_t* buf, std::size_t storedLength, bool rgb, int sourceWidth) {
    // Only monochrome rows are cut, and only when a source width is set; a negative width means
    // none.
    if (rgb || sourceWidth < 0)
        return;
    storedLength = std::min(storedLength, RASTER_ROW_BYTES);
    // Bits past the source width are cleared. Width 10 gives last byte 1, keep 2 and mask 0xC0,
    // and every byte after byte 1 is zeroed; width 0 clears the whole row.
    const std::size_t last = sourceWidth > 0 ? std::size_t(sourceWidth - 1) / 8 : 0;
    if (last < storedLength) {
        std::memset(buf + last + 1, 0, storedLength - last - 1);
        const int keep = sourceWidth - int(last) * 8; // pixels of that byte inside the width
        const std::uint8_t mask = keep <= 0 ? 0 : std::uint8_t(0xFF << (8 - std::min(keep, 8)));
        buf[last] &= mask;
    }
}

// ---------------------------------------------------------------------------------------------
// The graphic in progress.

namespace {

// One row's advance in cursor units: unit divided by the raster resolution.
double RowStep(const LfState& S) { return S.unit / S.raster.resolution; }

// With orientation 1 and presentation mode 3, rows advance leftward along X instead of down along
// Y.
bool RowsAdvanceLeft(LfState& S) { return S.page.orientation == 1 && S.raster.presentation == 3; }

// Rows wholly past the page edge can never show; dropping them keeps a runaway row count
// (ESC*b32767Y and the like) from filling the disk.
bool NextRowOnPage(LfState& S) {
    // The test is where the next stored row would fall, rowCount rows from the raster start, not
    // where the cursor is.
    const double n = double(S.raster.rowCount);
    if (RowsAdvanceLeft(S))
        return PdfX(S, S.raster.startX - n * RowStep(S)) > 0.0;
    return PdfY(S, S.raster.startY + n * RowStep(S)) > 0.0;
}

void MoveOneRow(LfState& S, double rows) {
    if (RowsAdvanceLeft(S))
        S.X -= rows * RowStep(S);
    else
        S.Y += rows * RowStep(S);
}

void AppendRow(LfState& S) {
    LfRasterState& R = S.raster;
    if (!NextRowOnPage(S)) {
        // clipped makes the note appear once per graphic.
        if (!R.clipped)
            LF_TECH(S, "Raster rows beyond the page edge dropped");
        R.clipped = true;
        return;
    }
    // When the stream failed to open, the row is counted but not stored.
    if (R.stream && R.stream->open) {
        // Each record has the current widest length; earlier rows may be shorter, and
        // PCL_EndRaster pads them.
        const std::uint32_t n = std::uint32_t(R.widest);
        const unsigned char length[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                         static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
        PDF_Write(S, *R.stream, length, 4);
        PDF_Write(S, *R.stream, R.row.data(), R.widest);
    }
    ++R.rowCount;
}

void ClearRow(LfRasterState& R) { R.row.assign(RASTER_ROW_BYTES, 0); }

} // namespace

void PCL_ResetRaster(LfState& S) {
    // A graphic in progress is ended first, so its image reaches the device before the state is
    // reset.
    if (S.raster.inProgress)
        PCL_EndRaster(S);
    S.raster = LfRasterState{};
}

void PCL_StartRaster(LfState& S, bool atLeftEdge) {
    PCL_CloseTextRun(S);
    LfRasterState& R = S.raster;
    if (R.inProgress) {
        LF_TECH(S, "Raster writing already in progress! (PCL_StartRaster)");
        return;
    }
    if (atLeftEdge)
        S.X = 0;
    R.stream = std::make_unique<LfStream>();
    // Without a temporary file, rows are still counted and the cursor still moves, but no image is
    // drawn at the end.
    if (!LF_OpenTemp(S, *R.stream, "bin", "PCL_StartRaster/PCL.Raster.Stream"))
        R.stream.reset();
    R.inProgress = true;
    R.rowCount = 0;
    R.widest = 0;
    R.clipped = false;
    R.startX = S.X;
    R.startY = S.Y;
    ClearRow(R);
}

void PCL_RasterData(LfState& S, long count) {
    PCL_CloseTextRun(S);
    LfRasterState& R = S.raster;
    if (!R.inProgress)
        PCL_StartRaster(S, false);
    // The row keeps the previous row's bytes between calls and is cleared only when its size is
    // wrong.
    if (R.row.size() != RASTER_ROW_BYTES)
        ClearRow(R);

    TRasterRowDecoder decoder;
    decoder.Begin(R.compression, R.row.data(), R.widest);
    unsigned char chunk[4096];
    // A negative count reads nothing; bytes come in chunks of up to 4096 and go to the decoder as
    // they arrive.
    long left = std::max(count, 0L);
    while (left > 0) {
        std::size_t got = 0;
        const std::size_t want = std::size_t(std::min<long>(left, long(sizeof chunk)));
        while (got < want) {
            const int c = S.input ? S.input->Get() : -1;
            if (c < 0)
                break;
            chunk[got++] = static_cast<unsigned char>(c);
        }
        decoder.Feed(chunk, got);
        left -= long(got);
        // A short read leaves the row unappended and the cursor unmoved.
        if (got < want) {
            // The transfer ran into the end of the input: interpretation ends here.
            S.endOfInput = true;
            return;
        }
    }
    const std::size_t length = decoder.Finish();
    R.widest = std::max(R.widest, length);
    // Bytes between this row's length and the widest are zeroed, so a shorter row carries nothing
    // from earlier rows. With widest 100 and length 60, bytes 60 to 99 are zeroed and the record
    // holds 100 bytes.
    std::fill(R.row.begin() + std::ptrdiff_t(length), R.row.begin() + std::ptrdiff_t(R.widest), 0);
    AppendRow(S);
    MoveOneRow(S, 1);
}

void PCL_RasterOffset(LfState& S, long rows) {
    PCL_CloseTextRun(S);
    LfRasterState& R = S.raster;
    if (!R.inProgress) {
        PCL_StartRaster(S, false);
        LF_TECH(S, "Unbounded raster data found! (PCL_RasterOffset)");
    }
    // A blank row is zero bytes, and the next data row starts decoding from it.
    ClearRow(R);
    if (rows <= 0)
        return;
    // Only the rows that land on the page are stored; the cursor moves by all of them.
    long stored = 0;
    while (stored < rows && NextRowOnPage(S)) {
        AppendRow(S);
        ++stored;
    }
    if (stored < rows)
        AppendRow(S); // past the edge: only notes the drop
    // The cursor moves by every requested row, while rowCount grows only by those stored.
    MoveOneRow(S, double(rows));
}

void PCL_EndRaster(LfState& S) {
    PCL_CloseTextRun(S);
    LfRasterState& R = S.raster;
    if (!R.inProgress)
        return;
    R.inProgress = false;
    // The stream is moved out of the state, so it is closed at the end of this call.
    std::unique_ptr<LfStream> stream = std::move(R.stream);
    ClearRow(R);

    // Pixel width comes from the widest row. RGB uses 3 bytes a pixel, so widest 100 gives 33
    // pixels in 99 bytes; monochrome packs 8 pixels a byte, so widest 75 gives 600 pixels.
    const std::size_t W = R.rgb ? R.widest / 3 : R.widest * 8;
    // An RGB row that is not a whole number of pixels is cut to whole pixels, so every row
    // of the image has the same length.
    const std::size_t rowBytes = R.rgb ? W * 3 : R.widest;
    std::FILE* rows = stream ? LF_Rewind(*stream) : nullptr;
    if (R.rowCount > 0 && W > 0 && rows) {
        const long H = R.rowCount;
        const double res = R.resolution;
        LfImage image;
        image.width = int(W);
        image.height = int(H);
        image.rgb = R.rgb;
        image.rowBytes = rowBytes;
        image.colour = PCL_ActiveColour(S);
        image.sourceTransparent = S.srcTransparency == 0;
        image.turned = RowsAdvanceLeft(S);
        // A turned image's rows went leftward, so its left edge lies H rows left of the start.
        const double imageX = image.turned ? R.startX - double(H) * RowStep(S) : R.startX;
        image.x = PdfX(S, imageX);
        image.y = PdfY(S, R.startY);
        // Sizes are in points, pixels × 72 / resolution: 600 pixels at 300 dpi are 144 points.
        image.sheetWidth = double(W) * 72.0 / res;
        image.sheetHeight = double(H) * 72.0 / res;
        // A clip applies only when both the source width and the source height are set.
        image.clipped = R.sourceWidth >= 0 && R.sourceHeight >= 0;
        image.clipWidth = R.sourceWidth * 72.0 / res;
        image.clipHeight = R.sourceHeight * 72.0 / res;
        S.device->BeginImage(image);

        std::vector<unsigned char> buf(RASTER_ROW_BYTES);
        for (long i = 0; i < H; ++i) {
            // A row shorter than the widest ends in blank pixels: no ink, or white.
            std::fill(buf.begin(), buf.end(), R.rgb ? 255 : 0);
            unsigned char length[4] = {0, 0, 0, 0};
            std::size_t stored = 0;
            // A missing or short record leaves the rest of the row blank; the stored length is
            // capped at widest.
            if (std::fread(length, 1, 4, rows) == 4) {
                stored = std::size_t(length[0]) | std::size_t(length[1]) << 8 | std::size_t(length[2]) << 16 |
                         std::size_t(length[3]) << 24;
                stored = std::min(stored, R.widest);
                stored = std::fread(buf.data(), 1, stored, rows);
            }
            PCL_ClipImageRow(buf.data(), stored, R.rgb, R.sourceWidth);
            S.device->ImageRow(buf.data());
        }
        S.device->EndImage();
        S.marked = true;
    }
    if (stream)
        LF_Close(S, *stream);
    // Compression and the other settings outlast the graphic; PCL_EndRasterResetCompression also
    // returns compression to 0.
    R.rowCount = 0;
    R.widest = 0;
}

void PCL_EndRasterResetCompression(LfState& S) {
    PCL_EndRaster(S);
    S.raster.compression = 0;
}

void PCL_RasterPresentation(LfState& S, int mode) { S.raster.presentation = mode; }

void PCL_RasterSourceWidth(LfState& S, int pixels) {
    // Negative values are ignored and the previous size stays; clipping reads only a non-negative
    // size as a limit.
    if (pixels >= 0)
        S.raster.sourceWidth = pixels;
}

void PCL_RasterSourceHeight(LfState& S, int rows) {
    if (rows >= 0)
        S.raster.sourceHeight = rows;
}

void PCL_RasterResolution(LfState& S, int dpi) {
    // A resolution of 0 would divide by zero; values past any printer's are refused too.
    if (dpi <= 0 || dpi > 2400) {
        LF_TECH(S, "Unsupported raster resolution %i ignored", dpi);
    } else {
        S.raster.resolution = dpi;
    }
    // During overlay macro playback, any non-zero compression is set back to 0 whenever a
    // resolution arrives, accepted or not.
    if (S.macros.overlayPlaying && S.raster.compression != 0) {
        LF_TECH(S, "In automatic macro, resetting raster compression to 0");
        S.raster.compression = 0;
    }
}

void PCL_RasterCompression(LfState& S, int mode) {
    // Modes outside 0 to 3 are ignored and the previous mode stays.
    if (mode < 0 || mode > 3) {
        LF_TECH(S, "Unsupported raster compression mode used");
        return;
    }
    S.raster.compression = mode;
}

void PCL_ConfigureImageData(LfState& S, const unsigned char bytes[6]) {
    static const unsigned char rgb[6] = {0, 3, 0, 8, 8, 8};
    // RGB is on only when all six bytes equal the table; any other configuration turns it off.
    S.raster.rgb = std::memcmp(bytes, rgb, 6) == 0;
}

} // namespace laserfold

/*
 * Decodes PCL raster rows one byte at a time. Begin resets the per-row state, Feed runs a small
 * state machine for the compression mode, and every write goes through Put. Finish then reports
 * the row's length. Mode 0 copies bytes. Mode 1 pairs a count byte with a byte repeated count+1
 * times. Mode 2 alternates control bytes with literal or repeated bytes. Mode 3 moves over the
 * seed row already in the buffer and replaces bytes there.
 */
#include "codec/RasterRow.h"

#include <algorithm>

namespace pclraster {

namespace {
enum : int {
    kExpectCommand = 0, // mode 2 control byte, mode 3 command byte
    kLiteral,           // mode 2 literal bytes / mode 3 replacement bytes
    kRepeatByte,        // mode 2 byte to repeat
    kOffsetExtension,   // mode 3 offset bytes after an offset of 31
};
}

void TRowDecoder::Begin(int mode, std::uint8_t* row, std::size_t capacity, std::size_t widest) {
    mode_ = mode;
    row_ = row;
    capacity_ = capacity;
    // Clamped, so a delta row never reports more than the buffer holds.
    widest_ = std::min(widest, capacity);
    pos_ = end_ = fed_ = remaining_ = 0;
    state_ = kExpectCommand;
    held_ = 0;
}

void TRowDecoder::Put(std::uint8_t value) {
    if (pos_ < capacity_) {
        row_[pos_] = value;
        end_ = std::max(end_, pos_ + 1);
    }
    // The position advances even when the byte is dropped, so later offsets and lengths stay
    // counted from the true place in the row.
    ++pos_;
}

void TRowDecoder::Feed(const std::uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, ++fed_) {
        const std::uint8_t b = data[i];
        switch (mode_) {
        case 0:
            Put(b);
            break;
        case 1:
            // fed_ counts bytes across all Feed calls, so a count and its byte still pair up when
            // a transfer arrives in pieces.
            if ((fed_ & 1) == 0) {
                held_ = b;
            } else {
                // Bound the work for runs that lie wholly past the buffer.
                for (unsigned n = 0; n <= held_ && pos_ < capacity_; ++n)
                    Put(b);
            }
            break;
        case 2:
            if (state_ == kExpectCommand) {
                // For example, 5 gives six literal bytes, and 253 repeats the next byte 257-253 =
                // 4 times. The value 128 leaves the state unchanged, so the next byte is read as a
                // control byte again.
                if (b < 128) {
                    remaining_ = std::size_t(b) + 1;
                    state_ = kLiteral;
                } else if (b > 128) {
                    remaining_ = 257 - std::size_t(b);
                    state_ = kRepeatByte;
                }
            } else if (state_ == kLiteral) {
                Put(b);
                if (--remaining_ == 0)
                    state_ = kExpectCommand;
            } else {
                for (std::size_t n = 0; n < remaining_ && pos_ < capacity_; ++n)
                    Put(b);
                state_ = kExpectCommand;
            }
            break;
        case 3:
            if (state_ == kExpectCommand) {
                // For example, 0x45 (binary 01000101) skips 5 bytes of the seed row and then
                // replaces 2+1 = 3 bytes.
                remaining_ = std::size_t(b >> 5) + 1;
                const std::size_t offset = b & 31;
                pos_ += offset;
                state_ = offset == 31 ? kOffsetExtension : kLiteral;
            } else if (state_ == kOffsetExtension) {
                // Saturate: an endless run of 255s must not wrap the position around.
                if (pos_ < (std::size_t(1) << 40))
                    pos_ += b;
                // Each 255 adds to the offset and asks for another extension byte; any other value
                // ends the offset.
                if (b != 255)
                    state_ = kLiteral;
            } else {
                Put(b);
                if (--remaining_ == 0)
                    state_ = kExpectCommand;
            }
            break;
        default:
            break;
        }
    }
}

std::size_t TRowDecoder::Finish() {
    if (mode_ == 3) {
        // 0 or 1 bytes: the seed row repeats unchanged.
        if (fed_ <= 1)
            return widest_;
        // A delta row is never shorter than the widest row so far, because unreplaced bytes keep
        // their seed values.
        return std::max(end_, widest_);
    }
    if (mode_ < 0 || mode_ > 3)
        return 0;
    // For modes 0 to 2, only the bytes actually written count.
    return end_;
}

std::size_t DecodeRow(int mode, const std::uint8_t* data, std::size_t count, std::uint8_t* row, std::size_t capacity,
                      std::size_t widest) {
    TRowDecoder decoder;
    decoder.Begin(mode, row, capacity, widest);
    decoder.Feed(data, count);
    return decoder.Finish();
}

} // namespace pclraster

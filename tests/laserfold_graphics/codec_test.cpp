// Row decompression, run-length encoding of image rows, HP-GL/2 parameter and PE number
// reading: the byte-level pieces, checked without a conversion around them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "laserfold/hpgl2.h"
#include "laserfold/pdf_device.h"
#include "laserfold/raster.h"

using namespace laserfold;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A row buffer with a guard zone behind it, so a write past the 15,300 bytes shows.
struct RowBuffer {
    Bytes storage = Bytes(RASTER_ROW_BYTES + 64, 0);
    std::uint8_t* data() { return storage.data(); }
    bool GuardIntact() const {
        for (std::size_t i = RASTER_ROW_BYTES; i < storage.size(); ++i)
            if (storage[i] != 0)
                return false;
        return true;
    }
    Bytes Head(std::size_t n) const { return Bytes(storage.begin(), storage.begin() + std::ptrdiff_t(n)); }
};

std::size_t Decode(int mode, const Bytes& data, RowBuffer& row, std::size_t widest = 0) {
    return PCL_DecodeRasterRow(mode, data.data(), data.size(), row.data(), widest);
}

} // namespace

TEST(RasterDecode, EachModeDecodesItsExample) {
    struct Case {
        const char* name;
        int mode;
        Bytes input;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"mode 0 copies", 0, {1, 2, 3}, {1, 2, 3}},
        {"mode 1 count+1 copies", 1, {2, 0xAA, 0, 0x55}, {0xAA, 0xAA, 0xAA, 0x55}},
        {"mode 1 unpaired last byte ignored", 1, {1, 7, 9}, {7, 7}},
        {"mode 2 repeat 0xFE", 2, {0xFE, 0xAA}, {0xAA, 0xAA, 0xAA}},
        {"mode 2 literal", 2, {0x02, 1, 2, 3}, {1, 2, 3}},
        {"mode 2 128 is a no-op", 2, {0x80, 0x00, 9}, {9}},
        {"mode 2 literal cut at end of data", 2, {0x05, 1, 2}, {1, 2}},
        {"mode 2 repeat 129 gives 128 bytes", 2, {0x81, 4}, Bytes(128, 4)},
    };
    for (const Case& c : cases) {
        RowBuffer row;
        const std::size_t n = Decode(c.mode, c.input, row);
        EXPECT_EQ(row.Head(n), c.expected) << c.name;
    }
}

TEST(RasterDecode, DeltaRowReplacesSeedBytes) {
    RowBuffer row;
    for (int i = 0; i < 10; ++i)
        row.data()[i] = std::uint8_t(0x10 + i);
    // Command 0x21: 2 bytes at offset 1; then 0x00: 1 byte right after the previous run.
    const std::size_t n = Decode(3, {0x21, 0xA1, 0xA2, 0x00, 0xB3}, row, 10);
    EXPECT_EQ(n, 10u); // never shorter than the widest row so far
    EXPECT_EQ(row.Head(10), (Bytes{0x10, 0xA1, 0xA2, 0xB3, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19}));
}

TEST(RasterDecode, DeltaRowOffsetExtension) {
    RowBuffer row;
    // Offset 31 + 255 + 4 = 290, one byte.
    const std::size_t n = Decode(3, {0x1F, 0xFF, 0x04, 0x77}, row, 0);
    EXPECT_EQ(n, 291u);
    EXPECT_EQ(row.data()[290], 0x77);
    EXPECT_EQ(row.data()[289], 0);
}

TEST(RasterDecode, DeltaRowOfZeroOrOneByteRepeatsSeed) {
    for (const Bytes& input : {Bytes{}, Bytes{0x00}}) {
        RowBuffer row;
        row.data()[0] = 0x5A;
        row.data()[3] = 0xC3;
        EXPECT_EQ(Decode(3, input, row, 4), 4u);
        EXPECT_EQ(row.Head(4), (Bytes{0x5A, 0, 0, 0xC3}));
    }
}

TEST(RasterDecode, UnknownModeConsumesNothingIntoTheRow) {
    RowBuffer row;
    EXPECT_EQ(Decode(5, {1, 2, 3}, row), 0u);
    EXPECT_EQ(row.data()[0], 0);
}

TEST(RasterDecode, NoModeWritesPastTheRowBuffer) {
    // Each input decodes to far more than the buffer holds.
    Bytes mode0(RASTER_ROW_BYTES + 500, 0xEE);
    Bytes mode1;
    for (int i = 0; i < 200; ++i) {
        mode1.push_back(255);
        mode1.push_back(0xEE);
    }
    Bytes mode2;
    for (int i = 0; i < 200; ++i) {
        mode2.push_back(0x81);
        mode2.push_back(0xEE);
    }
    Bytes mode3 = {0x1F};
    for (int i = 0; i < 100; ++i)
        mode3.push_back(0xFF);
    mode3.push_back(0x00);
    mode3.push_back(0xEE);
    Bytes mode3near = {0xFF}; // 8 bytes at offset 31 + 59 * 255 + 220 = 15296: half fit
    for (int i = 0; i < 59; ++i)
        mode3near.push_back(0xFF);
    mode3near.push_back(220);
    for (int i = 0; i < 8; ++i)
        mode3near.push_back(0xEE);

    const std::vector<std::pair<int, Bytes>> cases = {{0, mode0}, {1, mode1}, {2, mode2}, {3, mode3}, {3, mode3near}};
    for (const auto& [mode, input] : cases) {
        RowBuffer row;
        const std::size_t n = Decode(mode, input, row);
        EXPECT_LE(n, RASTER_ROW_BYTES) << "mode " << mode;
        EXPECT_TRUE(row.GuardIntact()) << "mode " << mode;
    }
}

TEST(RasterDecode, FeedingInPiecesEqualsFeedingAtOnce) {
    // Transfers arrive in chunks; a run or an offset split across two chunks must decode
    // exactly as the whole transfer does.
    const Bytes input = {0xFD, 0x11, 0x02, 1, 2, 3, 0x1F, 0xFF, 0x03, 0x00, 0x80, 0x7F};
    for (int mode = 0; mode <= 3; ++mode) {
        RowBuffer whole, pieces;
        for (int i = 0; i < 600; ++i)
            whole.data()[i] = pieces.data()[i] = std::uint8_t(i * 7);
        const std::size_t a = Decode(mode, input, whole, 40);
        TRasterRowDecoder decoder;
        decoder.Begin(mode, pieces.data(), 40);
        for (std::uint8_t b : input)
            decoder.Feed(&b, 1);
        const std::size_t b = decoder.Finish();
        ASSERT_EQ(a, b) << "mode " << mode;
        EXPECT_EQ(whole.Head(a), pieces.Head(b)) << "mode " << mode;
    }
}

namespace {
Bytes RunLengthDecode(const std::string& encoded) {
    Bytes out;
    for (std::size_t i = 0; i < encoded.size();) {
        const int n = static_cast<unsigned char>(encoded[i++]);
        if (n == 128)
            break;
        if (n < 128) {
            for (int k = 0; k <= n && i < encoded.size(); ++k)
                out.push_back(static_cast<unsigned char>(encoded[i++]));
        } else if (i < encoded.size()) {
            out.insert(out.end(), std::size_t(257 - n), static_cast<unsigned char>(encoded[i++]));
        }
    }
    return out;
}
} // namespace

TEST(RunLength, EncodesRunsAndSinglesAndRoundTrips) {
    std::string out;
    PDF_RunLengthEncode(Bytes{7, 7, 7, 1}.data(), 4, out);
    EXPECT_EQ(out, std::string("\xFE\x07\x00\x01", 4));

    Bytes data(300, 0xFF); // longer than one run: split at 120
    data[250] = 0;
    out.clear();
    PDF_RunLengthEncode(data.data(), data.size(), out);
    EXPECT_EQ(static_cast<unsigned char>(out[0]), 257 - 120);
    EXPECT_EQ(RunLengthDecode(out), data);
}

TEST(ImageRow, ClearsBitsBeyondSourceWidth) {
    // No source width: the stored bytes stay as they are, and so does what follows them.
    Bytes buf = {0xF0, 0x0F, 0x00, 0x00};
    PCL_ClipImageRow(buf.data(), 2, false, -1);
    EXPECT_EQ(buf, (Bytes{0xF0, 0x0F, 0x00, 0x00}));

    // Source width 10 pixels: byte 1 keeps its top two bits, later stored bytes are blank, bytes
    // past the stored ones are not touched.
    buf = {0xFF, 0xFF, 0xFF, 0xAA};
    PCL_ClipImageRow(buf.data(), 3, false, 10);
    EXPECT_EQ(buf, (Bytes{0xFF, 0xC0, 0x00, 0xAA}));

    // Source width 0: nothing of the row is inside it.
    buf = {0xFF, 0xFF};
    PCL_ClipImageRow(buf.data(), 2, false, 0);
    EXPECT_EQ(buf, (Bytes{0x00, 0x00}));

    // RGB samples are direct colour: untouched.
    buf = {1, 2, 3};
    PCL_ClipImageRow(buf.data(), 3, true, 1);
    EXPECT_EQ(buf, (Bytes{1, 2, 3}));
}

TEST(HpglParameters, CommasSeparateAndTheLastEmptyOneDoesNotCount) {
    struct Case {
        const char* text;
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        {"10 20", {10}}, // a blank is not a separator
        {"1,2,", {1, 2}}, {",5", {0, 5}},  {"-3.5,+.25, 7", {-3.5, 0.25, 7}},
        {"", {}},         {"x,2", {0, 2}}, {"99999999999999", {1073741823.0}}, // held to the HP-GL/2 range
    };
    for (const Case& c : cases) {
        double v[HPGL2_MAX_PARAMETERS];
        const int n = HPGL2_ParseParameters(c.text, v, HPGL2_MAX_PARAMETERS);
        EXPECT_EQ(std::vector<double>(v, v + n), c.expected) << c.text;
    }
}

TEST(HpglParameters, ListHoldsAtMost144) {
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += std::to_string(i) + ",";
    double v[HPGL2_MAX_PARAMETERS + 1];
    v[HPGL2_MAX_PARAMETERS] = -42;
    EXPECT_EQ(HPGL2_ParseParameters(text, v, HPGL2_MAX_PARAMETERS), HPGL2_MAX_PARAMETERS);
    EXPECT_EQ(v[HPGL2_MAX_PARAMETERS - 1], 143);
    EXPECT_EQ(v[HPGL2_MAX_PARAMETERS], -42);
}

namespace {
// The published encoding: sign in the low bit, digits least significant first.
std::string EncodePE(long value, bool base32) {
    unsigned long u = value < 0 ? (unsigned long)(-value) * 2 + 1 : (unsigned long)value * 2;
    const unsigned base = base32 ? 32 : 64;
    std::string out;
    while (u >= base) {
        out.push_back(char(63 + u % base));
        u /= base;
    }
    out.push_back(char((base32 ? 95 : 191) + u));
    return out;
}

double DecodePE(const std::string& bytes, bool base32) {
    THPGL2EncodedNumber n;
    n.Reset(base32);
    for (unsigned char b : bytes)
        if (n.Feed(b))
            return n.value;
    return -99999;
}
} // namespace

TEST(HpglEncodedNumbers, DecodeBase64AndBase32) {
    for (long v : {0L, 1L, -1L, 31L, -32L, 1016L, -5000L, 123456L}) {
        EXPECT_EQ(DecodePE(EncodePE(v, false), false), double(v)) << v;
        EXPECT_EQ(DecodePE(EncodePE(v, true), true), double(v)) << v;
    }
    // Bytes outside the digit ranges are skipped.
    std::string withNoise = EncodePE(1016, false);
    withNoise.insert(1, "\r\n ");
    EXPECT_EQ(DecodePE(withNoise, false), 1016);
}

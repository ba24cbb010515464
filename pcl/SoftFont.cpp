#include "pcl/SoftFont.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

TSoftFont::TSoftFont() { std::memset(&fHeader, 0, sizeof fHeader); }

void TSoftFont::AddHeader(int DataLength, const std::uint8_t* Data) {
    const int n = std::clamp(DataLength, 0, kHeaderSize);
    std::memset(&fHeader, 0, sizeof fHeader);
    if (n > 0)
        std::memcpy(&fHeader, Data, size_t(n));
}

int TSoftFont::IndexOfChar(std::uint8_t Ch) const {
    return IndexOf(QByteArray(1, char(Ch)), /*caseSensitive=*/true);
}

void TSoftFont::AddChar(std::uint8_t Ch, int DataLength, const std::uint8_t* Data) {
    if (IndexOfChar(Ch) >= 0)
        return;
    auto stream = std::make_unique<TQXRMemoryStream>();
    if (DataLength > 0)
        stream->Write(Data, DataLength);
    stream->SetPosition(0);
    Add(QByteArray(1, char(Ch)), std::move(stream));
}

QByteArray TSoftFont::GetChar(std::uint8_t Ch) const {
    const int i = IndexOfChar(Ch);
    if (i < 0 || !Objects(i))
        return QByteArray();
    return Objects(i)->Bytes();
}

QByteArray AdjustedFontHeader(const QByteArray& block) {
    QByteArray out = block;
    const auto put = [&out](int at, std::uint8_t value) {
        if (at < out.size())
            out[at] = char(value);
    };
    put(25, 0x34);
    put(26, 0x10);
    if (out.size() > 19) {
        const int height = (std::uint8_t(block[18]) << 8) | std::uint8_t(block[19]);
        // The field is signed on the wire as the original read it (16-bit).
        const int halved = std::abs(int(std::int16_t(height))) / 2;
        put(18, std::uint8_t(halved >> 8));
        put(19, std::uint8_t(halved & 0xFF));
    }
    put(14, 0x01);
    put(15, 0x15);
    return out;
}

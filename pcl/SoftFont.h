#pragma once

#include <QByteArray>
#include <cstdint>

#include "platform/MemoryStream.h"
#include "platform/StringObjectList.h"

// The first 101 bytes of a downloaded font header, kept as received. Multi-byte fields are
// big-endian in the data, except Typeface, which is read low byte first; none of them is used
// for drawing.
#pragma pack(push, 1)
struct TFontHeader {
    std::uint16_t Descriptor;
    std::uint8_t Format;
    std::uint8_t FontType;
    std::uint8_t StyleMSB;
    std::uint8_t Reserved1;
    std::uint16_t Baseline;
    std::uint16_t CellWidth;
    std::uint16_t CellHeight;
    std::uint8_t Orientation;
    std::uint8_t Spacing;
    std::uint16_t SymbolSet;
    std::uint16_t Pitch;
    std::uint16_t Height;
    std::uint16_t XHeight;
    std::int8_t WidthType;
    std::uint8_t StyleLSB;
    std::int8_t Stroke;
    std::uint16_t Typeface;
    std::uint8_t SerifStyle;
    std::uint8_t Quality;
    std::uint8_t Placement;
    std::int8_t UnderlinePos;
    std::uint8_t UnderlineThick;
    std::uint16_t TextHeight;
    std::uint16_t TextWidth;
    std::uint16_t FirstCode;
    std::uint16_t LastCode;
    std::uint8_t PitchExtended;
    std::uint8_t HeightExtended;
    std::uint16_t CapHeight;
    std::uint8_t FontNumber[4];
    char FontName[16];
    std::uint16_t XRes;
    std::uint16_t YRes;
    std::uint8_t Rest[33];
};
#pragma pack(pop)
static_assert(sizeof(TFontHeader) == 101, "a font header is 101 bytes");

// A downloaded bitmap font: character code (a one-character string, case-sensitive) -> the
// character's data block as downloaded.
class TSoftFont : public TStringObjectList<TQXRMemoryStream, QByteArray> {
public:
    static constexpr int kHeaderSize = 101;

    TSoftFont();
    void AddHeader(int DataLength, const std::uint8_t* Data);
    // A code already present keeps its first bitmap.
    void AddChar(std::uint8_t Ch, int DataLength, const std::uint8_t* Data);
    // The character's block, empty when it was never downloaded.
    QByteArray GetChar(std::uint8_t Ch) const;
    int IndexOfChar(std::uint8_t Ch) const;

    TFontHeader fHeader;
};

// The header as it goes into the emitted stream: typeface 4148, height halved, symbol set 277.
// Only bytes inside the block are changed, so the block keeps its announced length.
QByteArray AdjustedFontHeader(const QByteArray& block);

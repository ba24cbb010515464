#include "docset/FormCrc.h"
#include "platform/MemoryStream.h"

#include <gtest/gtest.h>

// Straight from the rule: register from 0, reflected polynomial, no final inversion.
static quint32 BitwiseCrc(const QByteArray& bytes) {
    quint32 reg = 0;
    for (char c : bytes) {
        reg ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
    }
    return reg;
}

TEST(FormCrc, AbcIsTheKnownValue) {
    EXPECT_EQ(FormCrcOfBytes("abc"), qint32(0xCA6598D0));
    EXPECT_EQ(QString::number(FormCrcOfBytes("abc")), "-899311408");
    EXPECT_EQ(FormCrcOfBytes(QByteArray()), 0);
}

TEST(FormCrc, StreamInBlocksMatchesTheBitwiseRule) {
    // Lengths around the 2048-byte block edge, with every byte value.
    for (int length : {1, 2047, 2048, 2049, 4096, 10000}) {
        QByteArray bytes(length, '\0');
        for (int i = 0; i < length; ++i)
            bytes[i] = char((i * 37 + length) & 0xFF);
        TQXRMemoryStream stream(bytes);
        stream.SetPosition(123 % length);
        EXPECT_EQ(quint32(FormCrcOfStream(stream)), BitwiseCrc(bytes)) << length;
        EXPECT_EQ(stream.Position(), length);
    }
}

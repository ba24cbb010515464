/*
 * Checks that FromAnsi and ToAnsi convert bytes and text as Windows-1252, losing no byte value.
 */
#include "platform/Ansi.h"

#include <gtest/gtest.h>

TEST(Ansi, EveryByteSurvivesTheRoundTrip) {
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    EXPECT_EQ(ToAnsi(FromAnsi(all)), all);
}

TEST(Ansi, Windows1252Mapping) {
    EXPECT_EQ(FromAnsi("\x80\x93\x94\xe9"), QString::fromUtf16(u"\u20ac\u201c\u201d\u00e9"));
    EXPECT_EQ(ToAnsi(QString::fromUtf16(u"\u2122 caf\u00e9")), QByteArray("\x99 caf\xe9"));
    // A character outside the code page becomes '?'.
    EXPECT_EQ(ToAnsi(QString::fromUtf16(u"\u4e2d")), QByteArray("?"));
}

#pragma once

// Windows-1252 ("Windows ANSI"), the encoding of Laserfold's PDF fonts: the character a code
// shows. 0x80-0x9F hold the code page's own characters (five of them unassigned, kept as the C1
// controls they are numbered as); every other code is Latin-1.
inline char32_t WinAnsiToUnicode(int code) {
    static constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    code &= 0xff;
    return code >= 0x80 && code < 0xA0 ? kHigh[code - 0x80] : char32_t(code);
}

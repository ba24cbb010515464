// A text print stream like the ones Folioview sends: fixed and proportional lines, a few
// rules and shaded boxes, sixty lines to a page.
#pragma once

#include <string>

inline std::string LaserfoldTextStream(size_t bytes) {
    static const char* words[] = {"loan",   "borrower", "property", "interest",   "payment", "escrow", "principal",
                                  "amount", "lender",   "closing",  "disclosure", "annual",  "rate",   "term"};
    std::string s = "\x1b"
                    "E\x1b&l2A\x1b&l6D";
    unsigned seed = 12345;
    int line = 0;
    while (s.size() < bytes) {
        if (line % 60 == 0 && line)
            s += "\x0c";
        if (line % 10 == 0)
            s += "\x1b*c2000a4b0P\x1b*c600a100b10g2P";
        s += (line % 3 == 0) ? "\x1b(s1p11v4148T" : "\x1b(s0p10h12v4099T";
        for (int w = 0; w < 11; ++w) {
            seed = seed * 1103515245u + 12345u;
            s += words[(seed >> 16) % 14];
            s += ' ';
        }
        s += "\r\n";
        ++line;
    }
    return s;
}

// Full-page raster graphics, one a page, as a scanned form arrives: 300 dpi, 2,400 pixels by
// 3,000 rows in TIFF (PackBits) rows: white with a 64-byte band of ordered-dither gray that
// darkens along the row and drifts down the page and from page to page, so no two pages are alike.
inline std::string LaserfoldRasterStream(int pages) {
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::string s = "\x1b"
                    "E\x1b&l2A";
    for (int page = 0; page < pages; ++page) {
        if (page)
            s += "\x0c";
        s += "\x1b*t300R\x1b*b2M\x1b*p0x0Y\x1b*r1A";
        for (int row = 0; row < 3000; ++row) {
            const int start = (row / 8 + page * 7) % 200;
            std::string data;
            auto run = [&data](int n) { // white, in PackBits runs of at most 128
                for (; n > 0; n -= 128) {
                    const int k = n < 128 ? n : 128;
                    data += k == 1 ? '\0' : static_cast<char>(257 - k);
                    data += '\0';
                }
            };
            run(start);
            for (int part = 0; part < 64; part += 32) {
                data += static_cast<char>(31); // 32 literal bytes
                for (int b = part; b < part + 32; ++b) {
                    unsigned char byte = 0;
                    for (int bit = 0; bit < 8; ++bit) {
                        const int x = b * 8 + bit, level = (x * 16 / 512 + page) % 17;
                        if (bayer[row % 4][x % 4] < level)
                            byte |= static_cast<unsigned char>(0x80 >> bit);
                    }
                    data += static_cast<char>(byte);
                }
            }
            run(300 - start - 64);
            s += "\x1b*b" + std::to_string(data.size()) + "W" + data;
        }
        s += "\x1b*rB";
    }
    return s + "\x1b"
               "E";
}

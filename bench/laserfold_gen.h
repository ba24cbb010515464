// A text print stream like the ones Folioview sends: fixed and proportional lines, a few
// rules and shaded boxes, sixty lines to a page.
#pragma once

#include <string>

inline std::string LaserfoldTextStream(size_t bytes)
{
    static const char* words[] = {"loan", "borrower", "property", "interest", "payment", "escrow", "principal",
                                  "amount", "lender", "closing", "disclosure", "annual", "rate", "term"};
    std::string s = "\x1b" "E\x1b&l2A\x1b&l6D";
    unsigned seed = 12345;
    int line = 0;
    while (s.size() < bytes) {
        if (line % 60 == 0 && line) s += "\x0c";
        if (line % 10 == 0) s += "\x1b*c2000a4b0P\x1b*c600a100b10g2P";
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

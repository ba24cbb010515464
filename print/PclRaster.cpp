#include "print/PclRaster.h"

#include <algorithm>

namespace {

const QByteArray kEsc("\x1b");

// The printer's logical page on letter and legal paper in portrait: a quarter inch in from the
// sheet's left edge, 8 inches wide.
constexpr int kLogicalLeft = 75;
constexpr int kLogicalWidth = 2400;

// A 4 x 4 ordered screen: 17 levels of gray at 75 cells an inch, which PackBits keeps small
// because every row repeats after four dots. Pure white never prints, pure black always does.
constexpr int kScreen[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

QByteArray Command(const char* group, int value, char letter) {
    return kEsc + group + QByteArray::number(value) + letter;
}

} // namespace

QByteArray PackBitsRow(const QByteArray& row) {
    QByteArray out;
    QByteArray literal;
    const auto flushLiteral = [&] {
        if (literal.isEmpty())
            return;
        out += char(literal.size() - 1);
        out += literal;
        literal.clear();
    };
    for (qsizetype at = 0; at < row.size();) {
        qsizetype run = 1;
        while (at + run < row.size() && run < 128 && row[at + run] == row[at])
            ++run;
        // Two equal bytes cost as much as a run as inside a literal stretch.
        if (run >= 3) {
            flushLiteral();
            out += char(257 - run);
            out += row[at];
            at += run;
            continue;
        }
        for (qsizetype i = 0; i < run; ++i) {
            literal += row[at + i];
            if (literal.size() == 128)
                flushLiteral();
        }
        at += run;
    }
    flushLiteral();
    return out;
}

QByteArray PclRasterSheet(const QImage& sheet) {
    const QImage gray = sheet.convertToFormat(QImage::Format_Grayscale8);
    const int width = std::clamp(gray.width() - kLogicalLeft, 0, kLogicalWidth);
    const int rowBytes = (width + 7) / 8;

    // Each row as bits, without the white at its end (the printer fills a short row with white).
    std::vector<QByteArray> rows(size_t(gray.height()));
    int first = -1;
    int last = -1;
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* line = gray.constScanLine(y);
        QByteArray bits(rowBytes, '\0');
        for (int x = 0; x < width; ++x) {
            const int sx = x + kLogicalLeft;
            const int threshold = kScreen[y % 4][sx % 4] * 16 + 8;
            if (line[sx] < threshold)
                bits[x / 8] = char(uchar(bits[x / 8]) | (0x80 >> (x % 8)));
        }
        qsizetype used = bits.size();
        while (used > 0 && bits[used - 1] == '\0')
            --used;
        bits.truncate(used);
        if (!bits.isEmpty()) {
            if (first < 0)
                first = y;
            last = y;
        }
        rows[size_t(y)] = std::move(bits);
    }
    if (first < 0)
        return QByteArray();

    // Positions count from the top margin: with none, the picture's rows are the sheet's.
    QByteArray out = Command("&l", 0, 'E') + Command("*p", 0, 'X') + Command("*p", first, 'Y') +
                     Command("*t", 300, 'R') + Command("*r", width, 'S') + Command("*r", 1, 'A') +
                     Command("*b", 2, 'M');
    int blank = 0;
    for (int y = first; y <= last; ++y) {
        const QByteArray& bits = rows[size_t(y)];
        if (bits.isEmpty()) {
            ++blank;
            continue;
        }
        if (blank > 0) {
            out += Command("*b", blank, 'Y');
            blank = 0;
        }
        const QByteArray packed = PackBitsRow(bits);
        out += Command("*b", int(packed.size()), 'W') + packed;
    }
    return out + kEsc + "*rC";
}

#pragma once

// Agreement of the ink of a rendering with a reference rendering of the same page, at 100 dpi:
// the F1 of ink dots (gray < 128), a dot counting as matched when the other picture has ink
// within one dot. As with the reference tools, the test page is tried turned by 0, 90, 270 and
// 180 degrees counter-clockwise, in that order (a landscape sheet drawn as it lies and a portrait
// sheet carrying turned content are both right), stopping at an agreement above 0.98. Each turn
// is first lined up with the reference as a whole (the shift of up to 60 dots that overlays the
// most ink), then shifts of up to 2 dots around it are tried and the best agreement counts. The
// turn and shift found are reported: a page drawn in the wrong place is a fault of its own.

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

namespace inkscore {

struct TInkMap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> ink; // 1 = ink
    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && ink[size_t(y) * size_t(width) + size_t(x)];
    }
    long count() const { return long(std::count(ink.begin(), ink.end(), std::uint8_t(1))); }
};

// Ink of a picture already at 100 dpi.
inline TInkMap InkOf(const QImage& image) {
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    TInkMap m;
    m.width = gray.width();
    m.height = gray.height();
    m.ink.resize(size_t(m.width) * size_t(m.height));
    for (int y = 0; y < m.height; ++y) {
        const uchar* line = gray.constScanLine(y);
        for (int x = 0; x < m.width; ++x)
            m.ink[size_t(y) * size_t(m.width) + size_t(x)] = line[x] < 128 ? 1 : 0;
    }
    return m;
}

// A 300-dpi page brought to 100 dpi: each 3 x 3 block averaged.
inline QImage ToHundredDpi(const QImage& page300) {
    const QImage gray = page300.convertToFormat(QImage::Format_Grayscale8);
    const int w = gray.width() / 3;
    const int h = gray.height() / 3;
    QImage out(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y) {
        uchar* o = out.scanLine(y);
        const uchar* l0 = gray.constScanLine(3 * y);
        const uchar* l1 = gray.constScanLine(3 * y + 1);
        const uchar* l2 = gray.constScanLine(3 * y + 2);
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int k = 0; k < 3; ++k)
                sum += l0[3 * x + k] + l1[3 * x + k] + l2[3 * x + k];
            o[x] = uchar(sum / 9);
        }
    }
    return out;
}

// The map turned a quarter counter-clockwise `quarters` times; the picture's size turns with it.
inline TInkMap Turned(const TInkMap& m, int quarters) {
    TInkMap out = m;
    for (int q = 0; q < ((quarters % 4) + 4) % 4; ++q) {
        TInkMap t;
        t.width = out.height;
        t.height = out.width;
        t.ink.assign(out.ink.size(), 0);
        // A quarter counter-clockwise: the top row becomes the left column, read upwards.
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x)
                t.ink[size_t(y) * size_t(t.width) + size_t(x)] =
                    out.ink[size_t(x) * size_t(out.width) + size_t(out.width - 1 - y)];
        out = std::move(t);
    }
    return out;
}

// Both maps on a canvas of the larger size, content at the top-left corner.
inline TInkMap Fit(const TInkMap& m, int width, int height) {
    TInkMap out;
    out.width = width;
    out.height = height;
    out.ink.assign(size_t(width) * size_t(height), 0);
    for (int y = 0; y < std::min(height, m.height); ++y)
        for (int x = 0; x < std::min(width, m.width); ++x)
            out.ink[size_t(y) * size_t(width) + size_t(x)] = m.ink[size_t(y) * size_t(m.width) + size_t(x)];
    return out;
}

inline TInkMap Dilate(const TInkMap& m) {
    TInkMap out = m;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            bool any = false;
            for (int dy = -1; dy <= 1 && !any; ++dy)
                for (int dx = -1; dx <= 1 && !any; ++dx)
                    any = m.at(x + dx, y + dy);
            out.ink[size_t(y) * size_t(m.width) + size_t(x)] = any ? 1 : 0;
        }
    return out;
}

inline TInkMap Shrink(const TInkMap& m, int factor) {
    TInkMap out;
    out.width = m.width / factor;
    out.height = m.height / factor;
    out.ink.assign(size_t(out.width) * size_t(out.height), 0);
    for (int y = 0; y < out.height * factor; ++y)
        for (int x = 0; x < out.width * factor; ++x)
            if (m.ink[size_t(y) * size_t(m.width) + size_t(x)])
                out.ink[size_t(y / factor) * size_t(out.width) + size_t(x / factor)] = 1;
    return out;
}

// Ink of t moved by (dx, dy) that lands on ink of r.
inline long Overlap(const TInkMap& r, const TInkMap& t, int dx, int dy) {
    long n = 0;
    for (int y = std::max(0, dy); y < std::min(r.height, t.height + dy); ++y) {
        const std::uint8_t* rl = &r.ink[size_t(y) * size_t(r.width)];
        const std::uint8_t* tl = &t.ink[size_t(y - dy) * size_t(t.width)];
        for (int x = std::max(0, dx); x < std::min(r.width, t.width + dx); ++x)
            n += rl[x] & tl[x - dx];
    }
    return n;
}

struct TScore {
    double f1 = 0;
    int turn = 0; // degrees counter-clockwise the test page was turned to meet the reference
    int dx = 0;   // how far the turned test page had to move to line up, dots at 100 dpi
    int dy = 0;
};

// The best agreement of the test map, as it lies, with the reference.
inline TScore ScoreAsItLies(const TInkMap& r0, const TInkMap& t0) {
    const int w = std::max(r0.width, t0.width), h = std::max(r0.height, t0.height);
    const TInkMap r = Fit(r0, w, h), t = Fit(t0, w, h);
    const long rc = r.count(), tc = t.count();
    TScore best;
    if (rc == 0 && tc == 0) {
        best.f1 = 1.0;
        return best;
    }
    if (rc == 0 || tc == 0)
        return best;

    // Coarse line-up on quarter-size maps, then the exact one near it.
    constexpr int kMaxShift = 60, kFactor = 4;
    const TInkMap rs = Shrink(r, kFactor), ts = Shrink(t, kFactor);
    long most = -1;
    int cx = 0, cy = 0;
    for (int dy = -kMaxShift / kFactor; dy <= kMaxShift / kFactor; ++dy)
        for (int dx = -kMaxShift / kFactor; dx <= kMaxShift / kFactor; ++dx) {
            const long n = Overlap(rs, ts, dx, dy);
            if (n > most || (n == most && std::abs(dx) + std::abs(dy) < std::abs(cx) + std::abs(cy))) {
                most = n;
                cx = dx;
                cy = dy;
            }
        }
    most = -1;
    int fx = 0, fy = 0;
    for (int dy = cy * kFactor - kFactor; dy <= cy * kFactor + kFactor; ++dy)
        for (int dx = cx * kFactor - kFactor; dx <= cx * kFactor + kFactor; ++dx) {
            if (std::abs(dx) > kMaxShift || std::abs(dy) > kMaxShift)
                continue;
            const long n = Overlap(r, t, dx, dy);
            if (n > most) {
                most = n;
                fx = dx;
                fy = dy;
            }
        }

    const TInkMap rd = Dilate(r), td = Dilate(t);
    for (int dy = fy - 2; dy <= fy + 2; ++dy)
        for (int dx = fx - 2; dx <= fx + 2; ++dx) {
            // test moved by (dx, dy): precision against the reference's neighbourhood, recall the other way
            const long tp = Overlap(rd, t, dx, dy);
            const long rp = Overlap(r, td, dx, dy);
            const double precision = double(tp) / double(tc);
            const double recall = double(rp) / double(rc);
            const double f1 = precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0.0;
            if (f1 > best.f1) {
                best.f1 = f1;
                best.dx = dx;
                best.dy = dy;
            }
        }
    return best;
}

// A shift of a page's content as the page lies, (dx, dy) dots, as it shows once the page is turned
// `turn` degrees counter-clockwise: a quarter turn takes right to up.
inline std::pair<int, int> TurnedShift(int dx, int dy, int turn) {
    for (int q = 0; q < ((turn / 90) % 4 + 4) % 4; ++q)
        std::tie(dx, dy) = std::pair<int, int>(dy, -dx);
    return {dx, dy};
}

inline TScore Score(const QImage& reference, const QImage& test) {
    const TInkMap r = InkOf(reference), t = InkOf(test);
    TScore best;
    for (const int turn : {0, 90, 270, 180}) {
        TScore s = ScoreAsItLies(r, Turned(t, turn / 90));
        s.turn = turn;
        if (s.f1 > best.f1)
            best = s;
        if (best.f1 > 0.98)
            break;
    }
    return best;
}

} // namespace inkscore

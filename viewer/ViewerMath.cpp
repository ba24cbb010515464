#include "viewer/ViewerMath.h"

#include "docset/DocSet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

QPoint PCLtoScreen(QPoint p, double zoom) {
    const double z = zoom / 100.0;
    return {RoundHalfEven((p.x() + 50) * z), RoundHalfEven((p.y() + 150) * z)};
}

QRect PCLRectToScreen(const QRect& dots, double zoom) {
    const QPoint topLeft = PCLtoScreen(dots.topLeft(), zoom);
    const QPoint end = PCLtoScreen(dots.bottomRight() + QPoint(1, 1), zoom);
    return QRect(topLeft, QSize(std::max(end.x() - topLeft.x(), 2), std::max(end.y() - topLeft.y(), 2)));
}

QPoint ScreenToPCL(QPoint p, double zoom) {
    const double z = zoom / 100.0;
    if (z <= 0)
        return {-50, -150};
    return {RoundHalfEven(p.x() / z) - 50, RoundHalfEven(p.y() / z) - 150};
}

QRect KeptOnScreen(const QRect& frame, const QRect& available) {
    if (!available.isValid())
        return frame;
    QRect kept(frame.topLeft(), frame.size().boundedTo(available.size()));
    // Right and bottom first, then left and top: the top-left corner, where the title bar and the
    // menus are, wins when nothing else can.
    if (kept.right() > available.right())
        kept.moveRight(available.right());
    if (kept.bottom() > available.bottom())
        kept.moveBottom(available.bottom());
    if (kept.left() < available.left())
        kept.moveLeft(available.left());
    if (kept.top() < available.top())
        kept.moveTop(available.top());
    return kept;
}

QRect CascadedPlace(const QRect& last, const QRect& available) {
    const QRect next = KeptOnScreen(last.translated(kCascadeStep, kCascadeStep), available);
    // Kept on screen without being moved back: the cascade goes on; otherwise it starts again.
    if (next.topLeft() == last.topLeft() + QPoint(kCascadeStep, kCascadeStep))
        return next;
    return KeptOnScreen(QRect(available.topLeft(), next.size()), available);
}

TPaging PagingFor(TViewerContent content, int pages) {
    switch (content) {
    case TViewerContent::SetPage:
        return {true, pages > 1};
    case TViewerContent::SetForm:
        return {true, false};
    case TViewerContent::PclFile:
        return {pages > 1, pages > 1};
    case TViewerContent::Picture:
    case TViewerContent::FormFile:
        break;
    }
    return {};
}

int CalcNumberOfTimesToAlias(double pageScale, bool monochrome) {
    const int s = RoundHalfEven(pageScale);
    if (monochrome)
        return s < 40 ? 1 : 0;
    if (s >= 0 && s <= 19)
        return 2;
    if (s >= 20 && s <= 50)
        return 1;
    return 0;
}

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// One past the last dot of a 32-bit row that is not white; 0 for a white row.
int InkEnd(const std::uint32_t* row, int width) {
    int end = width;
    // Four dots at a time over the white, then dot by dot.
    for (std::uint64_t a, b; end >= 4; end -= 4) {
        std::memcpy(&a, row + end - 4, 8);
        std::memcpy(&b, row + end - 2, 8);
        if ((a & b) != ~std::uint64_t(0))
            break;
    }
    while (end > 0 && row[end - 1] == kWhite)
        --end;
    return end;
}

// Two dots' channels as bytes, and spread to 16-bit lanes in the order spread() gives them.
using TTwoDots = std::uint8_t __attribute__((vector_size(8)));
using TTwoDotsWide = std::uint16_t __attribute__((vector_size(16)));
using TDotWide = std::uint16_t __attribute__((vector_size(8)));

TTwoDotsWide Widened(const std::uint32_t* dots) {
    TTwoDots bytes;
    std::memcpy(&bytes, dots, sizeof bytes);
    return __builtin_convertvector(bytes, TTwoDotsWide);
}

// One smoothing pass going down the page a row at a time. Each row's own dots and the row below
// are read as they were before the pass (`from`); the row above and the left neighbour as the
// pass has made them (`to`). With `from` and `to` the same bits the pass works in place.
class TSmoothRows {
public:
    TSmoothRows(const uchar* from, uchar* to, int width, qsizetype stride, int step)
        : from_(from), to_(to), w_(width), stride_(stride), step_(step) {}

    // Smooths inner row y; rows go top to bottom, starting at 1.
    void Row(int y) {
        const uchar* row = from_ + y * stride_;
        const uchar* below = row + stride_;
        uchar* out = to_ + y * stride_;
        const uchar* above = out - stride_;
        if (from_ != to_) {
            // The border dots are not smoothed.
            std::memcpy(out, row, size_t(step_));
            std::memcpy(out + (w_ - 1) * step_, row + (w_ - 1) * step_, size_t(step_));
        }
        if (step_ == 1)
            GrayRow(row, below, above, out);
        else if (step_ == 4)
            ColourRow(y, row, below, above, out);
        else
            for (int i = step_; i < (w_ - 1) * step_; ++i)
                out[i] = uchar((above[i] + below[i] + out[i - step_] + row[i + step_]) / 4);
    }

private:
    static bool White8(const void* p) {
        std::uint64_t eight;
        std::memcpy(&eight, p, 8);
        return eight == ~std::uint64_t(0);
    }

    static bool NearWhite8(const void* p) {
        std::uint64_t eight;
        std::memcpy(&eight, p, 8);
        return (eight | 0x0101010101010101ull) == ~std::uint64_t(0);
    }

    // A page is mostly white: dots whose neighbours are all white stay white, eight bytes at a
    // time, and so does the 254 a row settles on right of its ink, with white below and to the
    // right and 254 or white above ((254 + 255 + 255 + 254) / 4 is 254). The smoothed left
    // neighbour is kept in hand rather than read back.
    void GrayRow(const uchar* row, const uchar* below, const uchar* above, uchar* out) const {
        int left = row[0];
        for (int x = 1; x < w_ - 1;) {
            if (left >= 254 && x + 9 <= w_ && White8(below + x) && White8(row + x + 1) &&
                (left == 255 ? White8(above + x) : NearWhite8(above + x))) {
                std::memset(out + x, left, 8);
                x += 8;
                continue;
            }
            left = (above[x] + below[x] + left + row[x + 1]) / 4;
            out[x] = uchar(left);
            ++x;
        }
    }

    // The four channels of a dot spread into 16-bit lanes of a 64-bit word, where a sum of four
    // cannot carry into the next lane: each mean is exact. The sums of the dots above, below and
    // to the right do not depend on the row's new dots and are taken for the whole row first;
    // only adding the smoothed left neighbour goes dot after dot.
    void ColourRow(int y, const uchar* row, const uchar* below, const uchar* above, uchar* out) {
        constexpr std::uint64_t lanes = 0x00FF00FF00FF00FFull;
        const auto spread = [](std::uint32_t dot) {
            std::uint64_t v = dot;
            v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
            return (v | (v << 8)) & lanes;
        };
        const auto gather = [](std::uint64_t v) {
            v = (v | (v >> 8)) & 0x0000FFFF0000FFFFull;
            return std::uint32_t(v | (v >> 16));
        };
        const auto* own = reinterpret_cast<const std::uint32_t*>(row);
        const auto* up = reinterpret_cast<const std::uint32_t*>(above);
        const auto* down = reinterpret_cast<const std::uint32_t*>(below);
        auto* px = reinterpret_cast<std::uint32_t*>(out);
        if (y == 1) {
            // Taken when the pass reaches the page, not before: a pass that follows another one
            // row behind sees the rows only then as the earlier pass left them.
            aboveTail_ = InkEnd(up, w_);
            rowInk_ = InkEnd(own, w_);
        }
        // Right of the ink of the three rows every sum is the same, and the smoothed dots settle
        // on one value within a few dots (white, or next to white): the rest of the row is that
        // value. The row's settled tail is the next row's "above" tail.
        const int belowInk = InkEnd(down, w_);
        const int end = std::min(std::max({aboveTail_, rowInk_ - 1, belowInk}), w_ - 1);
        sums_.resize(size_t(w_));
        std::uint64_t* sums = sums_.data();
        // The sums two dots at a time, then the chain of left neighbours alone, its means kept
        // spread where their sums were and narrowed to dots two at a time after it.
        int x = 1;
        for (; x + 2 <= end; x += 2) {
            const TTwoDotsWide sum = Widened(up + x) + Widened(down + x) + Widened(own + x + 1);
            std::memcpy(sums + x, &sum, sizeof sum);
        }
        for (; x < end; ++x)
            sums[x] = spread(up[x]) + spread(down[x]) + spread(own[x + 1]);
        const std::uint64_t settledSum = spread(aboveTailDot_) + 2 * spread(kWhite);
        // In lanes of their own the chain needs no mask: a shift stays within its lane.
        TDotWide leftLanes;
        const std::uint64_t first = spread(own[0]);
        std::memcpy(&leftLanes, &first, sizeof leftLanes);
        for (x = 1; x < end; ++x) {
            TDotWide sum;
            std::memcpy(&sum, sums + x, sizeof sum);
            leftLanes = (sum + leftLanes) >> 2;
            std::memcpy(sums + x, &leftLanes, sizeof leftLanes);
        }
        std::uint64_t left;
        std::memcpy(&left, &leftLanes, sizeof left);
        for (x = 1; x + 2 <= end; x += 2) {
            TTwoDotsWide means;
            std::memcpy(&means, sums + x, sizeof means);
            const TTwoDots dots = __builtin_convertvector(means, TTwoDots);
            std::memcpy(px + x, &dots, sizeof dots);
        }
        for (; x < end; ++x)
            px[x] = gather(sums[x]);
        x = std::max(end, 1);
        int tail = w_ - 1;
        for (; x < w_ - 1; ++x) {
            const std::uint64_t next = ((settledSum + left) >> 2) & lanes;
            if (next == left) {
                std::fill(px + x, px + w_ - 1, gather(left));
                tail = x;
                break;
            }
            left = next;
            px[x] = gather(left);
        }
        aboveTail_ = tail;
        aboveTailDot_ = gather(left);
        rowInk_ = belowInk;
    }

    const uchar* from_;
    uchar* to_;
    int w_;
    qsizetype stride_;
    int step_;
    std::vector<std::uint64_t> sums_;
    // 32-bit pages: where the row above is one value to its end, and which value; where the ink
    // of the row ends.
    int aboveTail_ = 0;
    std::uint32_t aboveTailDot_ = kWhite;
    int rowInk_ = 0;
};

bool SmoothsNatively(QImage::Format format) {
    return format == QImage::Format_Grayscale8 || format == QImage::Format_RGB32 || format == QImage::Format_RGB888;
}

} // namespace

void SmoothPass(QImage& image) {
    if (image.width() < 3 || image.height() < 3)
        return;
    // Gray and 32-bit pages are smoothed where they are, a byte a channel: converting a 300-dpi
    // page to 24 bits and back cost more than the pass. Other formats go through 24 bits.
    const QImage::Format original = image.format();
    const bool native = SmoothsNatively(original);
    QImage work = native ? std::move(image) : image.convertToFormat(QImage::Format_RGB888);
    uchar* bits = work.bits();
    TSmoothRows pass(bits, bits, work.width(), work.bytesPerLine(), work.depth() / 8);
    for (int y = 1; y < work.height() - 1; ++y)
        pass.Row(y);
    image = native ? std::move(work) : work.convertToFormat(original);
}

QImage SmoothedPicture(const QImage& picture, int passes) {
    const int h = picture.height();
    if (passes <= 0 || picture.width() < 3 || h < 3)
        return picture;
    if (!SmoothsNatively(picture.format())) {
        QImage work = picture.convertToFormat(QImage::Format_RGB888);
        for (int i = 0; i < passes; ++i)
            SmoothPass(work);
        return work.convertToFormat(picture.format());
    }
    // The first pass reads the picture and writes the copy, so the picture is never copied as it
    // stands; the others follow it in the copy, each one row behind the one before, while the rows
    // they share are still in the cache.
    QImage smoothed(picture.size(), picture.format());
    const uchar* from = picture.constBits();
    uchar* to = smoothed.bits();
    const qsizetype stride = picture.bytesPerLine();
    const int step = picture.depth() / 8;
    std::memcpy(to, from, size_t(stride));
    std::memcpy(to + (h - 1) * stride, from + (h - 1) * stride, size_t(stride));
    std::vector<TSmoothRows> chain;
    chain.reserve(size_t(passes));
    chain.emplace_back(from, to, picture.width(), stride, step);
    for (int i = 1; i < passes; ++i)
        chain.emplace_back(to, to, picture.width(), stride, step);
    for (int y = 1; y < h - 1 + passes - 1; ++y)
        for (int i = 0; i < passes; ++i)
            if (const int row = y - i; row >= 1 && row < h - 1)
                chain[size_t(i)].Row(row);
    return smoothed;
}

int ZoomInFactor(double zoom) { return zoom < 80 ? 200 : 0; }
int ZoomOutFactor(double zoom) { return zoom > 10 ? 50 : 0; }

QString DeleteNoteQuestion(const QString& text) {
    QString first = text.section(u'\n', 0, 0).trimmed();
    if (first.size() > 40)
        first = first.left(37) + "...";
    return first.isEmpty() ? QStringLiteral("Delete this note?") : "Delete the note \"" + first + "\"?";
}

std::vector<TNoteData> MergeStoredAnnotations(const TDocSetPage& page) {
    std::vector<TNoteData> notes;
    for (const auto& a : page.fAnnotationList) {
        const TStoredNoteLine line{a->fXPosition, a->fYPosition,    a->fContent,     a->fUserId,
                                   a->fSource,    a->fModifiedDate, a->fModifiedTime};
        if (!notes.empty() && notes.back().pclX == a->fXPosition && notes.back().pclY < a->fYPosition) {
            notes.back().text += "\n" + a->fContent;
            notes.back().stored.push_back(line);
            continue;
        }
        TNoteData n;
        n.pclX = a->fXPosition;
        n.pclY = a->fYPosition;
        n.text = a->fContent;
        n.userID = a->fUserId;
        n.changedDate = a->fModifiedDate;
        n.changedTime = a->fModifiedTime;
        n.stored.push_back(line);
        notes.push_back(n);
    }
    return notes;
}

QPoint NoteTopLeft(QPoint anchor, double zoom) {
    const QPoint p = PCLtoScreen(anchor, zoom);
    return {p.x(), p.y() + AnnotationShift(zoom) - AnnotationHeight(zoom)};
}

QPoint NoteAnchor(QPoint topLeft, double zoom) {
    return ScreenToPCL(QPoint(topLeft.x(), topLeft.y() + AnnotationHeight(zoom) - AnnotationShift(zoom)), zoom);
}

void StoreNotes(TDocSetPage& page, const std::vector<TNoteData>& notes) {
    page.ClearAnnotations();
    for (const TNoteData& note : notes) {
        if (!note.edited && !note.stored.empty()) {
            const QPoint moved(note.pclX - note.stored.front().x, note.pclY - note.stored.front().y);
            for (const TStoredNoteLine& line : note.stored) {
                auto a = std::make_unique<TDocSetAnnotation>();
                a->DocSetAnnotation(line.content, line.x + moved.x(), line.y + moved.y(), line.userId, line.date,
                                    line.time);
                a->fSource = line.source;
                page.AddDocSetAnnotation(std::move(a));
            }
            continue;
        }
        if (note.text.trimmed().isEmpty())
            continue;
        QStringList lines = note.text.toUpper().split(u'\n');
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
            lines.removeLast();
        for (int i = 0; i < lines.size(); ++i) {
            QString content = lines[i];
            while (!content.isEmpty() && content.back().isSpace())
                content.chop(1);
            if (content.isEmpty())
                content = " ";
            auto a = std::make_unique<TDocSetAnnotation>();
            a->DocSetAnnotation(content, note.pclX, note.pclY + kNoteLineDots * i, note.userID, note.changedDate,
                                note.changedTime);
            page.AddDocSetAnnotation(std::move(a));
        }
    }
}

double SmartDocZoomIn(double HTMLPageScale) { return std::min(HTMLPageScale * 1.5, kSmartDocMaxScale); }

double SmartDocZoomOut(double HTMLPageScale) { return std::max(HTMLPageScale * 0.5, kSmartDocMinScale); }

double SmartDocBrowserZoomFactor(double HTMLPageScale) { return RoundHalfEven(HTMLPageScale) / 100.0; }

namespace {

// How the dots of one side of a picture shrunk from `from` to `to` dots cover it: dot d covers
// the span [d * from, (d + 1) * from) where each source dot is `to` long.
struct TCover {
    std::vector<int> first;            // a target dot's first source dot
    std::vector<int> count;            // how many it covers
    std::vector<std::uint32_t> weight; // how much of each, in turn: `to` for a whole one
};

TCover Cover(int from, int to) {
    TCover cover;
    cover.first.resize(size_t(to));
    cover.count.resize(size_t(to));
    for (int d = 0; d < to; ++d) {
        const qint64 begin = qint64(d) * from, end = begin + from;
        const int first = int(begin / to), last = int((end - 1) / to);
        cover.first[size_t(d)] = first;
        cover.count[size_t(d)] = last - first + 1;
        for (int i = first; i <= last; ++i)
            cover.weight.push_back(
                std::uint32_t(std::min<qint64>(end, qint64(i + 1) * to) - std::max<qint64>(begin, qint64(i) * to)));
    }
    return cover;
}

} // namespace

namespace {

// Step: bytes a dot. Every sum stays below 2^32: a row sum at most sh times 255, a dot's at most
// sw times that.
template <int Step> void Shrink(const QImage& picture, QImage& scaled) {
    const int sw = picture.width(), sh = picture.height(), dw = scaled.width(), dh = scaled.height();
    const TCover across = Cover(sw, dw), down = Cover(sh, dh);
    std::vector<std::uint32_t> rows(size_t(sw) * Step);
    const float perTotal = float(1.0 / (double(sw) * double(sh)));
    const std::uint32_t* rowWeight = down.weight.data();
    for (int y = 0; y < dh; ++y) {
        std::fill(rows.begin(), rows.end(), 0u);
        std::uint32_t* sum = rows.data();
        for (int k = 0; k < down.count[size_t(y)]; ++k) {
            const uchar* in = picture.constScanLine(down.first[size_t(y)] + k);
            const std::uint32_t w = *rowWeight++;
            for (int i = 0; i < sw * Step; ++i)
                sum[i] += w * in[i];
        }
        uchar* out = scaled.scanLine(y);
        const std::uint32_t* columnWeight = across.weight.data();
        for (int x = 0; x < dw; ++x) {
            const int count = across.count[size_t(x)];
            std::uint32_t dot[Step] = {};
            const std::uint32_t* from = sum + size_t(across.first[size_t(x)]) * Step;
            for (int k = 0; k < count; ++k, from += Step)
                for (int c = 0; c < Step; ++c)
                    dot[c] += columnWeight[k] * from[c];
            for (int c = 0; c < Step; ++c)
                out[x * Step + c] = uchar(float(dot[c]) * perTotal + 0.5f);
            columnWeight += count;
        }
    }
}

} // namespace

QImage ScaledPicture(const QImage& picture, QSize size) {
    const QImage::Format format = picture.format();
    const int sw = picture.width(), sh = picture.height(), dw = size.width(), dh = size.height();
    // Qt scales 32-bit pictures faster than Shrink<4> does, and gray to half its size or more in
    // another way than by the mean, which stays.
    const bool ours = format == QImage::Format_Grayscale8 && dw > 0 && dh > 0 && 2 * dw < sw && 2 * dh < sh &&
                      double(sw) * sh * 255 < 4294967296.0;
    if (!ours)
        return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage scaled(size, format);
    Shrink<1>(picture, scaled);
    return scaled;
}

QImage JoinedPlanes(const QImage& redGreen, const QImage& blue) {
    if (blue.isNull() || blue.size() != redGreen.size())
        return redGreen;
    QImage joined(redGreen.size(), QImage::Format_RGB32);
    for (int y = 0; y < joined.height(); ++y) {
        const uchar* level = redGreen.constScanLine(y);
        const uchar* b = blue.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(joined.scanLine(y));
        for (int x = 0; x < joined.width(); ++x)
            out[x] = qRgb(level[x], level[x], b[x]);
    }
    return joined;
}

bool ColourPageInPlanes(double zoom, double pixelRatio) { return zoom * pixelRatio < 50.0; }

QImage ShownPicture(const QImage& picture, const QImage& blue, QSize size) {
    if (blue.isNull())
        return ScaledPicture(picture, size);
    return JoinedPlanes(ScaledPicture(picture, size), ScaledPicture(blue, size));
}

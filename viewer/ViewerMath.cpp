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
    case TViewerContent::SetPage: return {true, pages > 1};
    case TViewerContent::SetForm: return {true, false};
    case TViewerContent::PclFile: return {pages > 1, pages > 1};
    case TViewerContent::Picture:
    case TViewerContent::FormFile: break;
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
    while (end > 0 && row[end - 1] == kWhite)
        --end;
    return end;
}

} // namespace

void SmoothPass(QImage& image) {
    if (image.width() < 3 || image.height() < 3)
        return;
    // Gray and 32-bit pages are smoothed where they are, a byte a channel: converting a 300-dpi
    // page to 24 bits and back cost more than the pass. Other formats go through 24 bits.
    const QImage::Format original = image.format();
    const bool native = original == QImage::Format_Grayscale8 || original == QImage::Format_RGB32 ||
                        original == QImage::Format_RGB888;
    QImage work = native ? std::move(image) : image.convertToFormat(QImage::Format_RGB888);
    const int step = work.depth() / 8; // bytes a dot
    const int w = work.width();
    const qsizetype stride = work.bytesPerLine();
    uchar* bits = work.bits();
    // A page is mostly white: dots whose neighbours are all white stay white, eight bytes at a
    // time. The smoothed left neighbour is kept in hand rather than read back.
    const auto white8 = [](const void* p) {
        std::uint64_t eight;
        std::memcpy(&eight, p, 8);
        return eight == ~std::uint64_t(0);
    };
    std::vector<std::uint64_t> sums;
    // 32-bit pages: where the row above is one value to its end, and which value; where the ink
    // of the row ends.
    int aboveTail = 0;
    std::uint32_t aboveTailDot = kWhite;
    int rowInk = 0;
    if (step == 4) {
        aboveTail = InkEnd(reinterpret_cast<const std::uint32_t*>(bits), w);
        rowInk = InkEnd(reinterpret_cast<const std::uint32_t*>(bits + stride), w);
    }
    for (int y = 1; y < work.height() - 1; ++y) {
        uchar* row = bits + y * stride;
        const uchar* above = row - stride;
        const uchar* below = row + stride;
        if (step == 1) {
            int left = row[0];
            for (int x = 1; x < w - 1;) {
                if (left == 255 && x + 9 <= w && white8(above + x) && white8(below + x) && white8(row + x + 1)) {
                    row[x] = 255;
                    x += 8;
                    continue;
                }
                left = (above[x] + below[x] + left + row[x + 1]) / 4;
                row[x] = uchar(left);
                ++x;
            }
        } else if (step == 4) {
            // The four channels of a dot spread into 16-bit lanes of a 64-bit word, where a sum of
            // four cannot carry into the next lane: each mean is exact. The sums of the dots above,
            // below and to the right do not depend on the row's new dots and are taken for the
            // whole row first; only adding the smoothed left neighbour goes dot after dot.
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
            auto* px = reinterpret_cast<std::uint32_t*>(row);
            const auto* up = reinterpret_cast<const std::uint32_t*>(above);
            const auto* down = reinterpret_cast<const std::uint32_t*>(below);
            // Right of the ink of the three rows every sum is the same, and the smoothed dots
            // settle on one value within a few dots (white, or next to white): the rest of the row
            // is that value. The row's settled tail is the next row's "above" tail.
            const int belowInk = InkEnd(down, w);
            const int end = std::min(std::max({aboveTail, rowInk - 1, belowInk}), w - 1);
            sums.resize(size_t(w));
            for (int x = 1; x < end; ++x)
                sums[size_t(x)] = spread(up[x]) + spread(down[x]) + spread(px[x + 1]);
            const std::uint64_t settledSum = spread(aboveTailDot) + 2 * spread(kWhite);
            std::uint64_t left = spread(px[0]);
            int x = 1;
            for (; x < end; ++x) {
                left = ((sums[size_t(x)] + left) >> 2) & lanes;
                px[x] = gather(left);
            }
            int tail = w - 1;
            for (; x < w - 1; ++x) {
                const std::uint64_t next = ((settledSum + left) >> 2) & lanes;
                if (next == left) {
                    std::fill(px + x, px + w - 1, gather(left));
                    tail = x;
                    break;
                }
                left = next;
                px[x] = gather(left);
            }
            aboveTail = tail;
            aboveTailDot = gather(left);
            rowInk = belowInk;
        } else {
            for (int i = step; i < (w - 1) * step; ++i)
                row[i] = uchar((above[i] + below[i] + row[i - step] + row[i + step]) / 4);
        }
    }
    image = native ? std::move(work) : work.convertToFormat(original);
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
        const TStoredNoteLine line{a->fXPosition, a->fYPosition, a->fContent, a->fUserId,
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

#include "viewer/ViewerMath.h"

#include "docset/DocSet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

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
            // Four channels at once, two to a 32-bit word of 16-bit lanes: each mean is exact.
            const auto mean = [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
                constexpr std::uint32_t m = 0x00FF00FF;
                const std::uint32_t even = (((a & m) + (b & m) + (c & m) + (d & m)) >> 2) & m;
                const std::uint32_t odd =
                    ((((a >> 8) & m) + ((b >> 8) & m) + ((c >> 8) & m) + ((d >> 8) & m)) >> 2) & m;
                return even | (odd << 8);
            };
            auto* px = reinterpret_cast<std::uint32_t*>(row);
            const auto* up = reinterpret_cast<const std::uint32_t*>(above);
            const auto* down = reinterpret_cast<const std::uint32_t*>(below);
            constexpr std::uint32_t white = 0xFFFFFFFF;
            std::uint32_t left = px[0];
            for (int x = 1; x < w - 1;) {
                if (left == white && x + 3 <= w && white8(up + x) && white8(down + x) && white8(px + x + 1)) {
                    px[x] = white;
                    x += 2;
                    continue;
                }
                left = mean(up[x], down[x], left, px[x + 1]);
                px[x] = left;
                ++x;
            }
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

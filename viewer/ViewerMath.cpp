#include "viewer/ViewerMath.h"

#include "docset/DocSet.h"

#include <algorithm>
#include <cmath>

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
    const QImage::Format original = image.format();
    QImage work = image.convertToFormat(QImage::Format_RGB888);
    const int w = work.width();
    const qsizetype stride = work.bytesPerLine();
    uchar* bits = work.bits();
    for (int y = 1; y < work.height() - 1; ++y) {
        uchar* row = bits + y * stride;
        const uchar* above = row - stride;
        const uchar* below = row + stride;
        for (int x = 1; x < w - 1; ++x)
            for (int c = 0; c < 3; ++c) {
                const int i = x * 3 + c;
                row[i] = uchar((above[i] + below[i] + row[i - 3] + row[i + 3]) / 4);
            }
    }
    image = original == QImage::Format_RGB888 ? work : work.convertToFormat(original);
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

#include "find/FindSteps.h"

#include <algorithm>

bool CanOpenHit(const TFindHit& hit) { return !hit.deleted && hit.formIndex >= 0; }

int StepHit(const std::vector<TFindHit>& hits, int current, bool forward) {
    const int n = int(hits.size());
    if (n == 0)
        return -1;
    if (current < 0 || current >= n)
        current = forward ? -1 : n;
    for (int step = 1; step <= n; ++step) {
        const int i = ((forward ? current + step : current - step) % n + n) % n;
        if (CanOpenHit(hits[size_t(i)]))
            return i;
    }
    return -1;
}

int HitToOpen(const std::vector<TFindHit>& hits, int chosenRow) {
    if (chosenRow < 0)
        return StepHit(hits, -1, true);
    if (chosenRow >= int(hits.size()) || !CanOpenHit(hits[size_t(chosenRow)]))
        return -1;
    return chosenRow;
}

TPageHits PageHits(const std::vector<TFindHit>& hits, int formIndex, int page, int current) {
    TPageHits on;
    for (size_t i = 0; i < hits.size(); ++i) {
        const TFindHit& h = hits[i];
        if (h.formIndex != formIndex || h.page != page || h.rect.isEmpty())
            continue;
        if (int(i) == current)
            on.current = int(on.rects.size());
        on.rects.push_back(h.rect);
    }
    return on;
}

QString HitLineHtml(const TFindHit& hit) {
    const int from = std::clamp(hit.lineFrom, 0, int(hit.line.size()));
    const int to = std::clamp(hit.lineFrom + hit.lineLength, from, int(hit.line.size()));
    return hit.line.left(from).toHtmlEscaped() + "<b>" + hit.line.mid(from, to - from).toHtmlEscaped() + "</b>" +
           hit.line.mid(to).toHtmlEscaped();
}

QString HitCountText(int count, int current) {
    if (count == 0)
        return "No hits";
    if (current >= 0 && current < count)
        return QString("%1 of %2").arg(current + 1).arg(count);
    return count == 1 ? QString("1 hit") : QString("%1 hits").arg(count);
}

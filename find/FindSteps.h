#pragma once

#include <QRect>
#include <QString>
#include <vector>

#include "find/PackageFind.h"

// The find bar's rules over a list of hits in tree order.

// Whether a hit can be shown in a viewer: a deleted form's pages cannot.
bool CanOpenHit(const TFindHit& hit);

// The hit F3 (forward) or Shift+F3 goes to from current (-1: none yet): the next one that can be
// opened, wrapping round the package; -1 when none can.
int StepHit(const std::vector<TFindHit>& hits, int current, bool forward);

// The hit Enter opens: the chosen row when it can be opened, else -1; with no row chosen, the first
// one that can.
int HitToOpen(const std::vector<TFindHit>& hits, int chosenRow);

// The hits of one page that have a place on it, and which of them is `current` (-1 when it is not
// among them).
struct TPageHits {
    std::vector<QRect> rects;
    int current = -1;
};
TPageHits PageHits(const std::vector<TFindHit>& hits, int formIndex, int page, int current);

// The line of a hit as rich text, the hit in bold.
QString HitLineHtml(const TFindHit& hit);

// "1 hit", "12 hits", "No hits", and "3 of 12" once one is shown.
QString HitCountText(int count, int current);

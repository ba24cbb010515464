#include "pcl/HPGL2Plot.h"

#include "codec/FontWidths.h"
#include "codec/Hpgl2Commands.h"
#include "codec/Shading.h"
#include "pcl/PCLInternal.h"
#include "pcl/SymbolSets.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDotsPerPlotterUnit = 300.0 / 1016.0;
constexpr double kDotsPerMm = 300.0 / 25.4;
constexpr double kThinnestPenDots = 3.0;
constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxParameters = 144;
// Pen positions past this (in plotter units) are not drawn; they can only come from runaway
// relative moves.
constexpr double kFarAway = 1e12;
constexpr double kPageReach = 1e6; // dots
// An arc is drawn as chords of at most this many degrees.
constexpr double kArcStep = 2.0;

// The plotter's stick and arc fonts have no outlines here; Univers stands in for them, as it
// does in the converter.
int LabelTypeface(int typeface) { return typeface == 48 || typeface == 49 ? 4148 : typeface; }

// The printer's width table of a proportional typeface, or nullptr where the drawn face's own
// widths stand in.
const int* PrinterWidthsOf(int typeface, int style, int weight) {
    const char* family = nullptr;
    switch (typeface) {
    case 4101: family = "CG Times"; break;
    case 4148: family = "CG Univers"; break;
    case 16602: family = "Arial"; break;
    case 16901: family = "Times New Roman"; break;
    default: return nullptr;
    }
    const int* widths = PrinterFontWidths(family, style == 1 ? 1 : 0, weight >= 3 ? 3 : 0);
    return widths ? widths : PrinterFontWidths(family, 0, 0);
}

// The Roman-8 code of a glyph, by which the printer's width tables are indexed; -1 if it has none.
int Roman8Code(QChar glyph) {
    if (glyph.unicode() >= 32 && glyph.unicode() < 127)
        return glyph.unicode();
    for (int code = 160; code < 256; ++code)
        if (SymbolSetGlyph(277, 0, std::uint8_t(code)) == glyph)
            return code;
    return -1;
}

bool Finite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()) && std::abs(p.x()) < kFarAway && std::abs(p.y()) < kFarAway; }

} // namespace

void THPGL2Plotter::SetFrame(QPointF anchor, double width, double height) {
    fAnchor = anchor;
    fFrameWidth = width;
    fFrameHeight = height;
    fP1 = {0, 0};
    fP2 = {width / kDotsPerPlotterUnit, height / kDotsPerPlotterUnit};
}

void THPGL2Plotter::SetFrameWidth(double width) {
    fFrameWidth = width;
    fP1.setX(0);
    fP2.setX(width / kDotsPerPlotterUnit);
}

void THPGL2Plotter::SetFrameHeight(double height) {
    fFrameHeight = height;
    fP1.setY(0);
    fP2.setY(height / kDotsPerPlotterUnit);
}

void THPGL2Plotter::Initialize() {
    fP1 = {0, 0};
    fP2 = {fFrameWidth / kDotsPerPlotterUnit, fFrameHeight / kDotsPerPlotterUnit};
    fScaled = false;
    fPen = {0, 0};
    fPenDown = false;
    fRelative = false;
    fPenWidthMm[0] = fPenWidthMm[1] = 0.35;
    fPolygonMode = false;
    fPolygon = QPainterPath();
    fFillType = 1;
    fFillParam1 = fFillParam2 = 0;
    fTerminator = 3;
    fTerminatorPrinted = false;
    fLabelOrigin = 1;
    fDirection = {1, 0};
    fLabelFont = TFont{};
    fCharWidthCm = fCharHeightCm = 0;
    fTransparentData = false;
    fExtraSpace = fExtraLines = 0;
}

QPointF THPGL2Plotter::UserToPlotter(QPointF u) const {
    if (!fScaled)
        return u;
    if (fScaleType == 2)
        return {fP1.x() + (u.x() - fXMin) * fXMax, fP1.y() + (u.y() - fYMin) * fYMax};
    return {fP1.x() + (u.x() - fXMin) * (fP2.x() - fP1.x()) / (fXMax - fXMin),
            fP1.y() + (u.y() - fYMin) * (fP2.y() - fP1.y()) / (fYMax - fYMin)};
}

QPointF THPGL2Plotter::PlotterToUser(QPointF p) const {
    if (!fScaled)
        return p;
    if (fScaleType == 2)
        return {fXMin + (p.x() - fP1.x()) / fXMax, fYMin + (p.y() - fP1.y()) / fYMax};
    return {fXMin + (p.x() - fP1.x()) * (fXMax - fXMin) / (fP2.x() - fP1.x()),
            fYMin + (p.y() - fP1.y()) * (fYMax - fYMin) / (fP2.y() - fP1.y())};
}

// The plotter's y axis points up from the bottom of the picture frame.
// Points far off the page are held a little way off it: the painter needs finite, moderate
// coordinates, and nothing out there is seen.
QPointF THPGL2Plotter::ToPage(QPointF user) const {
    const QPointF p = UserToPlotter(user);
    const auto hold = [](double v) { return std::isfinite(v) ? std::clamp(v, -kPageReach, kPageReach) : 0.0; };
    return {hold(fAnchor.x() + p.x() * kDotsPerPlotterUnit), hold(fAnchor.y() + fFrameHeight - p.y() * kDotsPerPlotterUnit)};
}

QPointF THPGL2Plotter::PenOnPage() const { return ToPage(fPen); }

void THPGL2Plotter::SetPenFromPage(QPointF page) {
    const QPointF plotter((page.x() - fAnchor.x()) / kDotsPerPlotterUnit,
                          (fAnchor.y() + fFrameHeight - page.y()) / kDotsPerPlotterUnit);
    const QPointF user = PlotterToUser(plotter);
    if (Finite(user))
        fPen = user;
}

// The thinnest pen is drawn 3 dots wide, a hundredth of an inch: a printer's one-dot line is
// still seen on its sheet, while a one-dot line in the page picture fades away when the picture
// is shown at screen size (a form's fine grid would vanish).
double THPGL2Plotter::PenDots() const { return std::max(kThinnestPenDots, fPenWidthMm[fPenNumber != 0 ? 1 : 0] * kDotsPerMm); }

void THPGL2Plotter::StrokePath(const QPainterPath& path, QPainter* painter) {
    if (!painter || fPenNumber == 0)
        return;
    QPen pen(Qt::black);
    pen.setWidthF(PenDots());
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
}

void THPGL2Plotter::LineTo(QPointF to, QPainter* painter) {
    if (!Finite(to))
        return;
    if (fPolygonMode) {
        if (fNewSubpath || !fPenDown)
            fPolygon.moveTo(ToPage(to));
        else
            fPolygon.lineTo(ToPage(to));
        fNewSubpath = false;
    } else if (fPenDown && painter && fPenNumber != 0) {
        QPainterPath path(ToPage(fPen));
        path.lineTo(ToPage(to));
        if (to == fPen) {
            // a dot
            path.lineTo(ToPage(to) + QPointF(0.01, 0));
        }
        StrokePath(path, painter);
    }
    fPen = to;
}

void THPGL2Plotter::Points(const double* v, int n, QPainter* painter) {
    for (int i = 0; i + 1 < n; i += 2) {
        const QPointF p(v[i], v[i + 1]);
        LineTo(fRelative ? fPen + p : p, painter);
    }
}

// Sweeps from the pen around the centre, counter-clockwise for a positive sweep (the y axis
// points up).
void THPGL2Plotter::Arc(QPointF centre, double sweepDegrees, QPainter* painter, bool wedge) {
    const QPointF d = fPen - centre;
    const double r = std::hypot(d.x(), d.y());
    const double a0 = std::atan2(d.y(), d.x());
    const double sweep = std::clamp(sweepDegrees, -360.0, 360.0) * kPi / 180.0;
    const int steps = std::max(1, int(std::ceil(std::abs(sweepDegrees) / kArcStep)));
    QPainterPath path(ToPage(wedge ? centre : fPen));
    if (wedge)
        path.lineTo(ToPage(fPen));
    QPointF end = fPen;
    for (int i = 1; i <= steps; ++i) {
        const double a = a0 + sweep * i / steps;
        end = centre + QPointF(r * std::cos(a), r * std::sin(a));
        path.lineTo(ToPage(end));
    }
    if (wedge)
        path.closeSubpath();
    if (fPolygonMode) {
        fPolygon.addPath(path);
        fNewSubpath = true;
    } else if (fPenDown || wedge) {
        StrokePath(path, painter);
    }
    if (!wedge)
        fPen = end;
}

void THPGL2Plotter::FillPath(const QPainterPath& source, QPainter* painter, bool evenOdd) {
    if (!painter || source.isEmpty())
        return;
    QPainterPath path = source;
    path.setFillRule(evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    if (fFillType == 3 || fFillType == 4) {
        // Hatching: parallel lines (and the crossing set for type 4) at the given spacing
        // and angle, in plotter units.
        double spacing = fFillParam1 > 0 ? fFillParam1 : std::hypot(fP2.x() - fP1.x(), fP2.y() - fP1.y()) / 100.0;
        if (fScaled && fFillParam1 > 0)
            spacing = std::abs(UserToPlotter({fFillParam1, 0}).x() - UserToPlotter({0, 0}).x());
        spacing *= kDotsPerPlotterUnit;
        if (spacing < 2)
            spacing = 2;
        // Only the part that can be seen is hatched.
        const QRectF box = painter->hasClipping() ? path.boundingRect().intersected(painter->clipBoundingRect())
                                                  : path.boundingRect();
        if (box.isEmpty())
            return;
        painter->save();
        painter->setClipPath(path, Qt::IntersectClip);
        QPen pen(Qt::black);
        pen.setWidthF(PenDots());
        painter->setPen(pen);
        const QPointF mid = box.center();
        const double reach = std::hypot(box.width(), box.height()) / 2 + spacing;
        if (reach / spacing > 20000.0)
            spacing = reach / 20000.0;
        // The lines are laid from the anchor corner, the user origin, as a printer lays them.
        const QPointF anchor = ToPage(QPointF(0, 0));
        for (int set = 0; set < (fFillType == 4 ? 2 : 1); ++set) {
            const double angle = (fFillParam2 + 90.0 * set) * kPi / 180.0;
            const QPointF along(std::cos(angle), -std::sin(angle));
            const QPointF across(-along.y(), along.x());
            const double centre = QPointF::dotProduct(mid - anchor, across);
            const long first = long(std::floor((centre - reach) / spacing));
            const long last = long(std::ceil((centre + reach) / spacing));
            for (long i = first; i <= last; ++i) {
                const QPointF base = mid + across * (double(i) * spacing - centre);
                painter->drawLine(base - along * reach, base + along * reach);
            }
        }
        painter->restore();
        return;
    }
    QColor colour(Qt::black);
    if (fFillType == 10) {
        const double level = std::clamp(fFillParam1, 0.0, 100.0);
        if (level < 1)
            return;
        const int gray = level >= 100 ? 0 : ShadingGray(int(level));
        colour = QColor(gray, gray, gray);
    } else if (fFillType != 1 && fFillType != 2) {
        colour = QColor(0xC0, 0xC0, 0xC0);
    }
    painter->fillPath(path, colour);
}

void THPGL2Plotter::Label(const std::string& text, QPainter* painter) {
    const TFont& f = fLabelFont;
    double heightDots = f.heightPoints / 72.0 * 300.0;
    double advanceDots = f.proportional || f.pitch <= 0 ? 0 : 300.0 / f.pitch;
    if (fCharHeightCm > 0 || fCharWidthCm > 0) {
        heightDots = fCharHeightCm / 2.54 * 300.0 * 1.5;
        advanceDots = fCharWidthCm / 2.54 * 300.0 * 1.5;
    }
    // The label is set in the face PCL text of its typeface is set in.
    const int typeface = LabelTypeface(f.typeface);
    QFont font(pclint::InstalledFamily(pclint::MappedFaceName(typeface)));
    // Cap height is about 0.7 of the em; the point size names the em.
    font.setPixelSize(std::clamp(int(std::lround(heightDots)), 1, 1000));
    font.setKerning(false);
    font.setItalic(f.style == 1);
    font.setBold(f.weight >= 3);
    const QFontMetricsF metrics(font);
    const int* printerWidths = PrinterWidthsOf(typeface, f.style, f.weight);
    const auto glyphOf = [&](unsigned char c) { return SymbolSetGlyph(f.symbolSet, 0, c); };
    // A proportional character advances as the printer's font does where its table has it.
    const auto proportionalAdvance = [&](QChar glyph) {
        const int code = printerWidths ? Roman8Code(glyph) : -1;
        if (code >= 0 && printerWidths[code] > 0)
            return printerWidths[code] / kFontWidthEmDots * heightDots;
        return metrics.horizontalAdvance(glyph);
    };
    // A line is the character cell's height: twice the character height for a size set by SI
    // or SR, 1.2 times the point size of a font chosen by SD or in PCL.
    const double cellHeight = fCharHeightCm > 0 ? fCharHeightCm / 2.54 * 300.0 * 2.0 : 1.2 * heightDots;
    const double lineStep = cellHeight * (1.0 + fExtraLines);
    // ES adds this after each character; TD1 prints control codes as characters.
    const double extraDots = fExtraSpace * (advanceDots > 0 ? advanceDots : proportionalAdvance(QChar(' ')));
    const auto printed = [this](unsigned char c) { return fTransparentData || c >= 32; };
    // A control code printed in transparent mode has no glyph: it takes the room of a space.
    const auto advanceOf = [&](unsigned char c) {
        if (advanceDots > 0)
            return advanceDots;
        return proportionalAdvance(c < 32 || c == 127 ? QChar(' ') : glyphOf(c));
    };

    // Label origins 1-9 place the text's left, centre or right on the pen, at its baseline,
    // middle or top; 11-19 add a half-character offset.
    const int origin = fLabelOrigin > 10 ? fLabelOrigin - 10 : fLabelOrigin;
    double width = 0;
    for (unsigned char c : text)
        if (printed(c))
            width += advanceOf(c) + extraDots;
    const double capHeight = heightDots * 0.7;
    double dx = 0, dy = 0;
    switch ((origin - 1) / 3) {
    case 1: dx = -width / 2; break;
    case 2: dx = -width; break;
    default: break;
    }
    switch ((origin - 1) % 3) {
    case 1: dy = capHeight / 2; break;
    case 2: dy = capHeight; break;
    default: break;
    }
    if (fLabelOrigin > 10) {
        const double half = (advanceDots > 0 ? advanceDots : heightDots * 0.6) / 2;
        if ((origin - 1) / 3 == 0)
            dx += half;
        else if ((origin - 1) / 3 == 2)
            dx -= half;
        if ((origin - 1) % 3 == 0)
            dy -= half;
        else if ((origin - 1) % 3 == 2)
            dy += half;
    }

    const QPointF start = ToPage(fPen);
    const double angle = std::atan2(fDirection.y(), fDirection.x());
    if (painter && fPenNumber != 0) {
        painter->save();
        painter->translate(start);
        painter->rotate(-angle * 180.0 / kPi);
        painter->setFont(font);
        painter->setPen(Qt::black);
    }
    double x = dx, y = dy;
    for (unsigned char c : text) {
        if (c == 13 && !fTransparentData) {
            x = dx;
            continue;
        }
        if (c == 10 && !fTransparentData) {
            y += lineStep;
            continue;
        }
        if (!printed(c))
            continue;
        if (painter && fPenNumber != 0 && c >= 32 && c != 127)
            painter->drawText(QPointF(x, y), QString(glyphOf(c)));
        x += advanceOf(c) + extraDots;
    }
    if (painter && fPenNumber != 0)
        painter->restore();
    // The pen ends after the last character, along the label's direction.
    const QPointF endOnPage = start + QPointF(std::cos(angle) * (x - dx), -std::sin(angle) * (x - dx)) +
                              QPointF(std::sin(angle) * (y - dy), std::cos(angle) * (y - dy));
    SetPenFromPage(endOnPage);
}

void THPGL2Plotter::Command(const char name[2], const std::string& text, QPainter* painter) {
    double v[kMaxParameters];
    const auto is = [name](const char* two) { return name[0] == two[0] && name[1] == two[1]; };
    const int n = is("LB") ? 0 : hpgl2::ParseParameters(text, v, kMaxParameters);

    if (is("IN") || is("DF")) {
        const QPointF anchor = fAnchor;
        Initialize();
        fAnchor = anchor;
    } else if (is("SP")) {
        fPenNumber = n >= 1 && int(v[0]) != 0 ? 1 : 0;
    } else if (is("PW")) {
        if (n == 0)
            fPenWidthMm[0] = fPenWidthMm[1] = 0.35;
        else if (n == 1)
            fPenWidthMm[0] = fPenWidthMm[1] = std::clamp(v[0], 0.0, 100.0);
        else if (int(v[1]) == 0 || int(v[1]) == 1)
            fPenWidthMm[int(v[1])] = std::clamp(v[0], 0.0, 100.0);
    } else if (is("PU") || is("PD")) {
        fPenDown = is("PD");
        if (fPolygonMode && !fPenDown)
            fNewSubpath = true;
        Points(v, n, painter);
    } else if (is("PA") || is("PR")) {
        fRelative = is("PR");
        Points(v, n, painter);
    } else if (is("CI") && n >= 1) {
        const QPointF centre = fPen;
        const bool down = fPenDown;
        fPen = centre + QPointF(std::abs(v[0]), 0);
        if (fPolygonMode) {
            fPolygon.moveTo(ToPage(fPen));
            fNewSubpath = false;
        }
        fPenDown = true;
        Arc(centre, 360, painter, false);
        fPen = centre;
        fPenDown = down;
    } else if ((is("AA") || is("AR")) && n >= 3) {
        const QPointF centre = is("AR") ? fPen + QPointF(v[0], v[1]) : QPointF(v[0], v[1]);
        if (fPolygonMode || fPenDown)
            Arc(centre, v[2], painter, false);
    } else if ((is("EW") || is("WG")) && n >= 3) {
        const QPointF centre = fPen;
        const double r = v[0];
        const double start = (r < 0 ? v[1] + 180 : v[1]) * kPi / 180.0;
        fPen = centre + QPointF(std::abs(r) * std::cos(start), std::abs(r) * std::sin(start));
        if (is("WG")) {
            QPainterPath wedge(ToPage(centre));
            const int steps = std::max(1, int(std::ceil(std::abs(v[2]) / kArcStep)));
            for (int i = 0; i <= steps; ++i) {
                const double a = start + v[2] * kPi / 180.0 * i / steps;
                wedge.lineTo(ToPage(centre + QPointF(std::abs(r) * std::cos(a), std::abs(r) * std::sin(a))));
            }
            wedge.closeSubpath();
            FillPath(wedge, painter, false);
        } else {
            Arc(centre, v[2], painter, true);
        }
        fPen = centre;
    } else if ((is("EA") || is("ER") || is("RA") || is("RR")) && n >= 2) {
        const QPointF corner = (is("ER") || is("RR")) ? fPen + QPointF(v[0], v[1]) : QPointF(v[0], v[1]);
        if (Finite(corner)) {
            QPainterPath box(ToPage(fPen));
            box.lineTo(ToPage({corner.x(), fPen.y()}));
            box.lineTo(ToPage(corner));
            box.lineTo(ToPage({fPen.x(), corner.y()}));
            box.closeSubpath();
            if (is("EA") || is("ER"))
                StrokePath(box, painter);
            else
                FillPath(box, painter, false);
        }
    } else if (is("PM")) {
        const int mode = n >= 1 ? int(v[0]) : 0;
        if (mode == 0) {
            fSavedPen = fPen;
            fSavedPenDown = fPenDown;
            fPolygon = QPainterPath();
            fPolygon.moveTo(ToPage(fPen));
            fNewSubpath = false;
            fPolygonMode = true;
        } else if (mode == 1) {
            fNewSubpath = true;
        } else if (mode == 2) {
            fPolygonMode = false;
        }
    } else if (is("FP")) {
        FillPath(fPolygon, painter, n == 0 || int(v[0]) == 0);
        fPen = fSavedPen;
        fPenDown = fSavedPenDown;
    } else if (is("EP")) {
        StrokePath(fPolygon, painter);
        fPen = fSavedPen;
        fPenDown = fSavedPenDown;
    } else if (is("FT")) {
        fFillType = 1;
        fFillParam1 = fFillParam2 = 0;
        const int type = n >= 1 ? int(v[0]) : 1;
        if (type == 1 || type == 2 || type == 3 || type == 4 || type == 10 || type == 11 || type == 21 || type == 22) {
            fFillType = type;
            fFillParam1 = n >= 2 ? v[1] : 0;
            fFillParam2 = n >= 3 ? v[2] : 0;
        }
    } else if (is("SC")) {
        if (n >= 4) {
            const int type = n >= 5 ? int(v[4]) : 0;
            if (type == 2 ? (v[1] != 0 && v[3] != 0) : (v[1] != v[0] && v[3] != v[2])) {
                const QPointF pen = UserToPlotter(fPen);
                fScaled = true;
                fScaleType = type;
                fXMin = v[0];
                fXMax = v[1];
                fYMin = v[2];
                fYMax = v[3];
                fPen = PlotterToUser(pen);
            }
        } else {
            fPen = UserToPlotter(fPen);
            fScaled = false;
        }
    } else if (is("IP") || is("IR")) {
        const QPointF frame(fFrameWidth / kDotsPerPlotterUnit, fFrameHeight / kDotsPerPlotterUnit);
        const auto point = [&](double x, double y) {
            return is("IR") ? QPointF(x / 100.0 * frame.x(), y / 100.0 * frame.y()) : QPointF(x, y);
        };
        if (n == 0) {
            fP1 = {0, 0};
            fP2 = frame;
        } else if (n >= 2) {
            const QPointF p1 = point(v[0], v[1]);
            const QPointF p2 = n >= 4 ? point(v[2], v[3]) : p1 + (fP2 - fP1);
            fP1 = p1;
            fP2 = p2;
        }
    } else if (is("DT")) {
        if (text.empty()) {
            fTerminator = 3;
            fTerminatorPrinted = false;
        } else {
            const char c = text[0];
            if (c != 0 && c != 10 && c != 27 && c != ';')
                fTerminator = c;
            const std::size_t comma = text.find(',');
            fTerminatorPrinted = comma != std::string::npos && std::atoi(text.c_str() + comma + 1) == 0;
        }
    } else if (is("LO")) {
        const int origin = n >= 1 ? int(v[0]) : 1;
        fLabelOrigin = (origin >= 1 && origin <= 9) || (origin >= 11 && origin <= 19) || origin == 21 ? origin : 1;
        if (fLabelOrigin == 21)
            fLabelOrigin = 1;
    } else if (is("DI") || is("DR")) {
        if (n >= 2 && (v[0] != 0 || v[1] != 0)) {
            fDirection = {v[0], v[1]};
            if (is("DR")) // in percent of P1-P2
                fDirection = {v[0] * (fP2.x() - fP1.x()) / 100.0, v[1] * (fP2.y() - fP1.y()) / 100.0};
        } else {
            fDirection = {1, 0};
        }
    } else if (is("TD")) {
        fTransparentData = n >= 1 && v[0] == 1;
    } else if (is("ES")) {
        fExtraSpace = n >= 1 && std::isfinite(v[0]) ? std::clamp(v[0], -32768.0, 32767.0) : 0;
        fExtraLines = n >= 2 && std::isfinite(v[1]) ? std::clamp(v[1], -32768.0, 32767.0) : 0;
    } else if (is("SR")) {
        // Character size in percent of the P1-P2 distance.
        if (n >= 2) {
            fCharWidthCm = std::abs(v[0]) / 100.0 * std::abs(fP2.x() - fP1.x()) / 1016.0 * 2.54;
            fCharHeightCm = std::abs(v[1]) / 100.0 * std::abs(fP2.y() - fP1.y()) / 1016.0 * 2.54;
        } else {
            fCharWidthCm = fCharHeightCm = 0;
        }
    } else if (is("SI")) {
        if (n >= 2) {
            fCharWidthCm = std::abs(v[0]);
            fCharHeightCm = std::abs(v[1]);
        } else {
            fCharWidthCm = fCharHeightCm = 0;
        }
    } else if (is("SD")) {
        if (n == 0)
            fLabelFont = TFont{};
        for (int i = 0; i + 1 < n; i += 2) {
            const int kind = int(v[i]);
            if (kind == 1)
                fLabelFont.symbolSet = int(std::clamp(v[i + 1], 0.0, 65535.0));
            else if (kind == 2)
                fLabelFont.proportional = v[i + 1] != 0;
            else if (kind == 3 && v[i + 1] > 0)
                fLabelFont.pitch = std::min(v[i + 1], 999.0);
            else if (kind == 4 && v[i + 1] > 0)
                fLabelFont.heightPoints = std::min(v[i + 1], 999.0);
            else if (kind == 5)
                fLabelFont.style = int(std::clamp(v[i + 1], 0.0, 999.0));
            else if (kind == 6)
                fLabelFont.weight = int(std::clamp(v[i + 1], -7.0, 7.0));
            else if (kind == 7)
                fLabelFont.typeface = int(std::clamp(v[i + 1], 0.0, 65535.0));
        }
    } else if (is("LB")) {
        Label(text, painter);
    }
}

void THPGL2Plotter::Run(std::string_view bytes, QPainter* painter) {
    hpgl2::TCommandReader reader(bytes);
    hpgl2::TCommand command;
    while (reader.Next(command, fTerminator, fTerminatorPrinted))
        Command(command.name, command.parameters, painter);
}

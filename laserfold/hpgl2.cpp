// HP-GL/2 inside PCL: commands become paths on the device. User space is set up once per section
// (PushState, Turn, Scale), so pen coordinates are drawn as they come.
#include "laserfold/hpgl2.h"

#include "codec/Hpgl2Commands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "laserfold/fonts.h"
#include "laserfold/graphics.h"
#include "laserfold/interpreter.h"
#include "laserfold/log.h"
#include "laserfold/stick_font.h"

namespace laserfold {

namespace {

constexpr double kPointsPerPlotterUnit = 72.0 / 1016.0;
constexpr double kTwoPi = 6.2831856; // as the arc step has always used
constexpr double kDegreesPerRadian = 57.29577684288046;
constexpr double kCoordinateLimit = 1073741823.0;  // HP-GL/2's own range
constexpr std::size_t kPolygonPathLimit = 1 << 16; // elements

double Clamp(double v) {
    if (!std::isfinite(v))
        return 0;
    return std::max(-kCoordinateLimit, std::min(kCoordinateLimit, v));
}

// Pen positions can drift out of range through relative moves; keep them printable.
double ClampPosition(double v) {
    if (!std::isfinite(v))
        return 0;
    return std::max(-1e12, std::min(1e12, v));
}

} // namespace

int HPGL2_ParseParameters(std::string_view text, double* values, int capacity) {
    return hpgl2::ParseParameters(text, values, capacity);
}

void THPGL2EncodedNumber::Reset(bool base32) {
    base32_ = base32;
    sum_ = 0;
    shift_ = 0;
    value = 0;
}

bool THPGL2EncodedNumber::Feed(unsigned char byte) {
    const int bits = base32_ ? 5 : 6;
    const int digitTop = base32_ ? 94 : 126;
    const int endFirst = base32_ ? 95 : 191;
    std::uint64_t digit;
    bool end;
    if (byte >= 63 && byte <= digitTop) {
        digit = byte - 63u;
        end = false;
    } else if (byte >= endFirst) {
        digit = std::uint64_t(byte - endFirst) & ((1u << bits) - 1);
        end = true;
    } else {
        return false; // not part of a number
    }
    // Digits past 60 bits would overflow; they cannot come from a real plotter file.
    if (shift_ + bits <= 60)
        sum_ |= digit << shift_;
    shift_ += bits;
    if (!end)
        return false;
    const double magnitude = double(sum_ >> 1);
    value = Clamp((sum_ & 1) ? -magnitude : magnitude);
    return true;
}

// ---------------------------------------------------------------------------------------------
namespace {

// Room for one more element in `path`: the polygon being defined is bounded, further points are
// dropped (logged once); any other path is drawn as soon as it is complete.
bool Room(LfState& S, const LfPath& path) {
    LfHpglState& G = S.hpgl;
    if (&path != &G.polygonPath || G.polygonPath.Size() < kPolygonPathLimit)
        return true;
    if (!G.polygonOverflow)
        LF_TECH(S, "HP-GL/2 polygon buffer overflow, further points dropped");
    G.polygonOverflow = true;
    return false;
}

// A point on a line of its own in the path's PDF form.
void AddPoint(LfState& S, LfPath& path, double x, double y, bool move) {
    if (!Room(S, path))
        return;
    if (move)
        path.MoveTo(x, y);
    else
        path.LineTo(x, y);
    path.EndLine();
}

// The polygon being defined (PM) when polygon mode is on, otherwise `own`.
LfPath& Target(LfState& S, LfPath& own) { return S.hpgl.polygon ? S.hpgl.polygonPath : own; }

// The default frame in decipoints: the printable page is a quarter inch in from each side.
double DefaultFrameWidth(LfState& S) { return std::max(0.0, PageWidth(S) - 36.0) * 10.0; }
double DefaultFrameHeight(LfState& S) { return std::max(0.0, PageHeight(S) - 72.0) * 10.0; }

// The picture frame and P1/P2 follow the page until they are set explicitly.
void EnsureFrame(LfState& S) {
    LfHpglState& G = S.hpgl;
    if (!G.frameWSet)
        G.frameW = DefaultFrameWidth(S);
    if (!G.frameHSet)
        G.frameH = DefaultFrameHeight(S);
    if (!G.pointsSet) {
        G.p1x = G.p1y = 0;
        G.p2x = G.frameW * 1016.0 / 720.0;
        G.p2y = G.frameH * 1016.0 / 720.0;
    }
}

double PlotW(const LfHpglState& G) { return G.plotW > 0 ? G.plotW : G.frameW / 720.0; }
double PlotH(const LfHpglState& G) { return G.plotH > 0 ? G.plotH : G.frameH / 720.0; }

struct Transform {
    double sx = 0, sy = 0, tx = 0, ty = 0;
};

// User units to PDF points before rotation: each axis maps its minimum (or the point-factor
// origin) onto P1, and plotter units onto points from the picture frame's lower-left corner.
// False when the scaling cannot be set up (messages only when `log`).
bool ComputeTransform(LfState& S, Transform& t, bool log, const char* where) {
    LfHpglState& G = S.hpgl;
    const double k = kPointsPerPlotterUnit;
    const double anchorX = G.anchorSet ? G.anchorX * 72.0 / S.unit : 0.0;
    const double anchorY = G.anchorSet ? G.anchorY * 72.0 / S.unit : 36.0;
    const double baseX = S.page.logicalLeft + S.regLeft + anchorX;
    const double baseY = PageHeight(S) - S.regTop - anchorY - G.frameH / 10.0;
    double fx = 1, fy = 1, ox = 0, oy = 0, px = 0, py = 0;
    switch (G.scaleType) {
    case -1:
        break;
    case 0:
    case 1:
        if (G.xmax == G.xmin) {
            if (log)
                LF_TECH(S, "PCL.G.ScaleType 0, P1 difference is 0!");
            return false;
        }
        if (G.ymax == G.ymin) {
            if (log)
                LF_TECH(S, "PCL.G.ScaleType 0, P2 difference is 0!");
            return false;
        }
        fx = (G.p2x - G.p1x) / (G.xmax - G.xmin);
        fy = (G.p2y - G.p1y) / (G.ymax - G.ymin);
        ox = G.xmin;
        oy = G.ymin;
        px = G.p1x;
        py = G.p1y;
        break;
    case 2:
        fx = G.xmax;
        fy = G.ymax;
        ox = G.xmin;
        oy = G.ymin;
        px = G.p1x;
        py = G.p1y;
        break;
    default:
        if (log)
            LF_TECH(S, "Mode %i unsupported in %s!", G.scaleType, where);
        return false;
    }
    t.sx = fx * k;
    t.sy = fy * k;
    t.tx = baseX + k * (px - ox * fx);
    t.ty = baseY + k * (py - oy * fy);
    return std::isfinite(t.sx) && std::isfinite(t.sy) && std::isfinite(t.tx) && std::isfinite(t.ty);
}

void RotationOf(const LfState& S, int& c, int& s, double& ex, double& ey) {
    const double w = PageWidth(S), h = PageHeight(S);
    switch (S.hpgl.rotation) {
    case 90:
        c = 0;
        s = 1;
        ex = w;
        ey = 0;
        break;
    case 180:
        c = -1;
        s = 0;
        ex = w;
        ey = h;
        break;
    case 270:
        c = 0;
        s = -1;
        ex = 0;
        ey = h;
        break;
    default:
        c = 1;
        s = 0;
        ex = 0;
        ey = 0;
        break;
    }
}

// Pen (user units) to PCL cursor (units), through the same transform the drawing uses.
void PenToPCL(LfState& S, double x, double y, double& X, double& Y) {
    Transform t;
    if (!ComputeTransform(S, t, true, "ScaleHPGL2toPCL")) {
        X = S.X;
        Y = S.Y;
        return;
    }
    int c, s;
    double ex, ey;
    RotationOf(S, c, s, ex, ey);
    const double ux = t.sx * x + t.tx, uy = t.sy * y + t.ty;
    const double px = c * ux - s * uy + ex, py = s * ux + c * uy + ey;
    X = (px - S.page.logicalLeft - S.regLeft) * S.unit / 72.0;
    Y = (PageHeight(S) - S.regTop - py) * S.unit / 72.0;
}

void PCLToPen(LfState& S, double X, double Y, double& x, double& y) {
    Transform t;
    if (!ComputeTransform(S, t, true, "ScalePCLtoHPGL2") || t.sx == 0 || t.sy == 0) {
        x = S.hpgl.penX;
        y = S.hpgl.penY;
        return;
    }
    int c, s;
    double ex, ey;
    RotationOf(S, c, s, ex, ey);
    const double px = S.page.logicalLeft + S.regLeft + X * 72.0 / S.unit;
    const double py = PageHeight(S) - S.regTop - Y * 72.0 / S.unit;
    // The rotation is orthogonal: its inverse is its transpose.
    const double ux = c * (px - ex) + s * (py - ey), uy = -s * (px - ex) + c * (py - ey);
    x = ClampPosition((ux - t.tx) / t.sx);
    y = ClampPosition((uy - t.ty) / t.sy);
}

void CloseScaling(LfState& S) {
    if (S.hpgl.scalingOpen) {
        S.device->PopState();
        S.hpgl.scalingOpen = false;
    }
}

void WriteScaling(LfState& S) {
    LfHpglState& G = S.hpgl;
    CloseScaling(S);
    EnsureFrame(S);
    Transform t;
    if (!ComputeTransform(S, t, true, "SetHPGL2Scaling"))
        return;
    S.device->PushState();
    G.scalingOpen = true;
    if (G.rotation != 0) {
        int c, s;
        double ex, ey;
        RotationOf(S, c, s, ex, ey);
        S.device->Turn(G.rotation / 90, ex, ey);
    }
    S.device->Scale(t.sx, t.sy, t.tx, t.ty);
    const double d = std::fabs(G.frameW / 720.0 / PlotW(G));
    const double g = std::fabs(G.frameH / 720.0 / PlotH(G));
    const double divisor = d >= g ? std::fabs(t.sy / g) : std::fabs(t.sx / d);
    if (std::isfinite(divisor) && divisor > 0)
        G.widthDivisor = divisor;
    G.userSx = t.sx;
    G.userSy = t.sy;
    G.userTx = t.tx;
    G.userTy = t.ty;
    G.penAxisScale = std::fabs(d >= g ? t.sy : t.sx);
    G.frameClip = false;
    if (G.window) {
        LfPath window;
        window.Rect(G.wx1, G.wy1, G.wx2 - G.wx1, G.wy2 - G.wy1);
        S.device->ClipPath(window, LfFillRule::NonZero);
    }
    // What is drawn is cut at the picture frame, as the printer cuts it (in user units, the
    // frame's corners taken back through the scaling).
    if (G.rotation == 0 && t.sx != 0 && t.sy != 0) {
        const double anchorX = G.anchorSet ? G.anchorX * 72.0 / S.unit : 0.0;
        const double anchorY = G.anchorSet ? G.anchorY * 72.0 / S.unit : 36.0;
        const double left = S.page.logicalLeft + S.regLeft + anchorX;
        const double bottom = PageHeight(S) - S.regTop - anchorY - G.frameH / 10.0;
        const double x0 = (left - t.tx) / t.sx, x1 = (left + G.frameW / 10.0 - t.tx) / t.sx;
        const double y0 = (bottom - t.ty) / t.sy, y1 = (bottom + G.frameH / 10.0 - t.ty) / t.sy;
        if (std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1)) {
            LfPath frame;
            frame.Rect(std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0));
            S.device->ClipPath(frame, LfFillRule::NonZero);
            G.frameClip = true;
            G.frameX0 = x0, G.frameY0 = y0, G.frameX1 = x1, G.frameY1 = y1;
        }
    }
}

// The current pen's line width in user units.
double PenWidth(LfState& S) {
    LfHpglState& G = S.hpgl;
    double w;
    if (G.widthUnit != 0) {
        LF_TECH(S, "Relative mode %i unsupported in SetHPGL2PenWidth!", G.widthUnit);
        w = 0.1;
    } else {
        // Width 0 asks for the thinnest line the printer draws, which a PDF line width of 0
        // names: one device dot, at any resolution it is shown or printed at.
        // The floor keeps a fine pen visible; it is 0.12 user units, or 0.12 points where a user
        // unit is larger than a point (SC over a few units), lest it swell a hairline to the
        // width of a unit.
        w = G.penWidth[G.pen] * 2.834645669291339 / G.widthDivisor;
        const double floor = std::min(0.12, 0.12 / G.widthDivisor);
        if (G.penWidth[G.pen] == 0)
            w = 0;
        else if (!(w >= floor))
            w = floor;
    }
    return w;
}

// Line width before the first segment of a drawing command. A path under construction
// (polygon mode) takes no line width.
void WritePenWidth(LfState& S) {
    if (!S.hpgl.polygon)
        S.device->SetLineWidth(PenWidth(S));
}

bool CanDraw(const LfHpglState& G) { return G.polygon || (G.penDown && G.pen != 0); }

// Whether the scaling stretches one axis more than the other: a line width in user units would
// then be wider one way than the other.
bool Uneven(const LfHpglState& G) {
    const double ax = std::fabs(G.userSx), ay = std::fabs(G.userSy);
    return G.scalingOpen && ax > 0 && ay > 0 && std::fabs(ax - ay) > 1e-6 * std::max(ax, ay);
}

// A user-space path in page points, through the scaling and the rotation in force.
LfPath OnThePage(const LfState& S, const LfPath& path) {
    const LfHpglState& G = S.hpgl;
    int c, s;
    double ex, ey;
    RotationOf(S, c, s, ex, ey);
    const auto page = [&](double x, double y) {
        const double ux = G.userSx * x + G.userTx, uy = G.userSy * y + G.userTy;
        return std::make_pair(c * ux - s * uy + ex, s * ux + c * uy + ey);
    };
    LfPath out;
    for (const LfPath::Element& e : path.Elements()) {
        const auto [x0, y0] = page(e.v[0], e.v[1]);
        switch (e.op) {
        case LfPath::Move:
            out.MoveTo(x0, y0);
            break;
        case LfPath::Line:
            out.LineTo(x0, y0);
            break;
        case LfPath::Curve: {
            const auto [x1, y1] = page(e.v[2], e.v[3]);
            const auto [x2, y2] = page(e.v[4], e.v[5]);
            out.CurveTo(x0, y0, x1, y1, x2, y2);
            break;
        }
        case LfPath::Rectangle: {
            const auto [x1, y1] = page(e.v[0] + e.v[2], e.v[1] + e.v[3]);
            out.Rect(std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0));
            break;
        }
        case LfPath::Close:
            out.ClosePath();
            break;
        }
    }
    return out;
}

LfPath UserRect(double x0, double y0, double x1, double y1) {
    LfPath r;
    r.Rect(std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0));
    return r;
}

// A line of `width` user units along `path`, cut to `clip` when given. Under uneven scaling the
// line is drawn on the page itself, outside the scaling, its width taken on the pen-width axis,
// within the window and frame the scaling cuts at.
void StrokeWith(LfState& S, const LfPath& path, double width, const LfPath* clip, LfFillRule clipRule) {
    const LfHpglState& G = S.hpgl;
    if (!Uneven(G)) {
        S.device->StrokePathWith(path, LfPen{width}, clip, clipRule);
        return;
    }
    const LfPath page = OnThePage(S, path);
    const LfPath pageClip = clip ? OnThePage(S, *clip) : LfPath{};
    const double pageWidth = width * G.penAxisScale;
    const LfPath window = G.window ? OnThePage(S, UserRect(G.wx1, G.wy1, G.wx2, G.wy2)) : LfPath{};
    const LfPath frame = G.frameClip ? OnThePage(S, UserRect(G.frameX0, G.frameY0, G.frameX1, G.frameY1)) : LfPath{};
    CloseScaling(S);
    S.device->PushState();
    if (!window.Empty())
        S.device->ClipPath(window, LfFillRule::NonZero);
    if (!frame.Empty())
        S.device->ClipPath(frame, LfFillRule::NonZero);
    S.device->StrokePathWith(page, LfPen{pageWidth}, clip ? &pageClip : nullptr, clipRule);
    S.device->PopState();
    WriteScaling(S);
}

// The printer's line types: dash, gap, dash, ... in percent of the pattern (a dash of 0 is a dot,
// which a line of no length does not show).
const std::vector<double>& LinePattern(int type) {
    static const std::vector<double> kPatterns[8] = {{0, 100},
                                                     {50, 50},
                                                     {70, 30},
                                                     {80, 10, 0, 10},
                                                     {70, 10, 10, 10},
                                                     {50, 10, 10, 10, 10, 10},
                                                     {70, 10, 0, 10, 0, 10},
                                                     {50, 10, 0, 10, 10, 10, 0, 10}};
    return kPatterns[std::clamp(std::abs(type), 1, 8) - 1];
}

// `path` cut into the dashes of the line type in force. The pattern runs on along the lines of
// one pen-down stretch; an adaptive type (negative) fits whole patterns into each line. Lengths
// are measured on the sheet, in plotter units. Curves are drawn whole.
LfPath Dashed(LfState& S, const LfPath& path) {
    LfHpglState& G = S.hpgl;
    const double k = kPointsPerPlotterUnit;
    const double ux = G.scalingOpen ? std::fabs(G.userSx) / k : 1, uy = G.scalingOpen ? std::fabs(G.userSy) / k : 1;
    double period = G.patternMode == 1 ? G.patternLength * 1016.0 / 25.4
                                       : G.patternLength / 100.0 * std::hypot(G.p2x - G.p1x, G.p2y - G.p1y);
    if (!(period > 0) || !std::isfinite(period) || !(ux > 0) || !(uy > 0))
        return path;
    const std::vector<double>& pattern = LinePattern(G.lineType);
    LfPath out;
    const auto line = [&](double x0, double y0, double x1, double y1) {
        const double dx = x1 - x0, dy = y1 - y0;
        const double length = std::hypot(dx * ux, dy * uy);
        if (!(length > 0))
            return;
        double p = period;
        if (G.lineType < 0) {
            p = length / std::max(1.0, std::round(length / period));
            G.patternPhase = 0;
        }
        // At most a few thousand dashes a line: a pattern far shorter than the line is solid.
        if (length / p > 4000) {
            out.MoveTo(x0, y0);
            out.LineTo(x1, y1);
            return;
        }
        // Walk the pattern's parts from the one the phase is in; a part's end within a
        // millionth of the pattern counts as reached, lest rounding stall the walk.
        const double tiny = p * 1e-6;
        double phase = std::fmod(G.patternPhase, p);
        double start = 0;
        size_t i = 0;
        while (i + 1 < pattern.size() && phase >= start + pattern[i] / 100.0 * p - tiny) {
            start += pattern[i] / 100.0 * p;
            ++i;
        }
        double at = 0; // along the line, plotter units
        while (at < length) {
            const double partEnd = start + pattern[i] / 100.0 * p;
            const double end = std::min(length, at + std::max(0.0, partEnd - phase));
            if (i % 2 == 0 && end > at) {
                out.MoveTo(x0 + dx * at / length, y0 + dy * at / length);
                out.LineTo(x0 + dx * end / length, y0 + dy * end / length);
            }
            phase += end - at;
            at = end;
            if (phase >= partEnd - tiny) {
                start = partEnd;
                if (++i == pattern.size()) {
                    i = 0;
                    start = 0;
                    phase = 0;
                }
            }
        }
        G.patternPhase = phase;
    };
    double cx = 0, cy = 0, mx = 0, my = 0;
    for (const LfPath::Element& e : path.Elements()) {
        switch (e.op) {
        case LfPath::Move:
            cx = mx = e.v[0];
            cy = my = e.v[1];
            break;
        case LfPath::Line:
            line(cx, cy, e.v[0], e.v[1]);
            cx = e.v[0];
            cy = e.v[1];
            break;
        case LfPath::Curve:
            out.MoveTo(cx, cy);
            out.CurveTo(e.v[0], e.v[1], e.v[2], e.v[3], e.v[4], e.v[5]);
            cx = e.v[4];
            cy = e.v[5];
            break;
        case LfPath::Rectangle: {
            const double x0 = e.v[0], y0 = e.v[1], x1 = x0 + e.v[2], y1 = y0 + e.v[3];
            line(x0, y0, x1, y0);
            line(x1, y0, x1, y1);
            line(x1, y1, x0, y1);
            line(x0, y1, x0, y0);
            cx = mx = x0;
            cy = my = y0;
            break;
        }
        case LfPath::Close:
            line(cx, cy, mx, my);
            cx = mx;
            cy = my;
            break;
        }
    }
    return out;
}

// A line with the current pen along `path` (its width already set by WritePenWidth), in the
// line type in force.
void Stroke(LfState& S, const LfPath& path) {
    if (S.hpgl.lineType != 0) {
        const LfPath dashed = Dashed(S, path);
        if (dashed.HasSegments())
            StrokeWith(S, dashed, PenWidth(S), nullptr, LfFillRule::NonZero);
        return;
    }
    if (Uneven(S.hpgl))
        StrokeWith(S, path, PenWidth(S), nullptr, LfFillRule::NonZero);
    else
        S.device->StrokePath(path);
}

// ---------------------------------------------------------------------------------------------
// Point lists, arcs and curves.

void DrawPoints(LfState& S, const double* v, int n) {
    LfHpglState& G = S.hpgl;
    bool widthWritten = false;
    LfPath segment;
    for (int i = 0; i + 1 < n; i += 2) {
        double x = v[i], y = v[i + 1];
        if (G.relative) {
            x += G.penX;
            y += G.penY;
        }
        x = ClampPosition(x);
        y = ClampPosition(y);
        if (G.polygon) {
            AddPoint(S, G.polygonPath, x, y, G.polygon == 2);
            G.polygon = 1;
        } else if (G.penDown && G.pen != 0) {
            if (!widthWritten) {
                WritePenWidth(S);
                widthWritten = true;
            }
            segment.Clear();
            segment.MoveTo(G.penX, G.penY);
            segment.LineTo(x, y);
            segment.EndLine();
            Stroke(S, segment);
        }
        G.penX = x;
        G.penY = y;
    }
}

double ChordDegrees(const double* v, int n, int index) {
    double c = n > index ? std::fabs(v[index]) : 5.0;
    // A zero chord would never finish; HP-GL/2 itself holds the chord to 0.5..180 degrees.
    return std::max(0.5, std::min(180.0, c));
}

// Points of an arc about (cx, cy) from angle a0 by `sweep` degrees (positive counter-
// clockwise) added to `path`; the first point starts a subpath unless `continuePath`. Returns the end.
void ArcPoints(LfState& S, LfPath& path, double cx, double cy, double r, double a0, double sweep, double chord,
               bool continuePath, double& endX, double& endY) {
    sweep = std::max(-360.0, std::min(360.0, sweep));
    const double a1 = a0 - sweep * kTwoPi / 360.0;
    const double step = chord * kTwoPi / 360.0;
    // Values below half a hundredth are zero: no "-0.00" from rounding noise.
    auto tidy = [](double v) { return std::fabs(v) < 0.005 ? 0.0 : ClampPosition(v); };
    auto point = [&](double a, char op) {
        AddPoint(S, path, tidy(cx + r * std::cos(a)), tidy(cy - r * std::sin(a)), op == 'm');
    };
    if (!continuePath)
        point(a0, 'm');
    const double dir = a1 < a0 ? -1.0 : 1.0;
    double a = a0;
    for (;;) {
        const double next = a + dir * step;
        if ((dir < 0 && next <= a1 + 1e-9) || (dir > 0 && next >= a1 - 1e-9))
            break;
        a = next;
        point(a, 'l');
    }
    point(a1, 'l');
    endX = tidy(cx + r * std::cos(a1));
    endY = tidy(cy - r * std::sin(a1));
}

double StartAngle(double px, double py, double cx, double cy, double r) {
    double a = std::acos(std::max(-1.0, std::min(1.0, (px - cx) / r)));
    if (cy < py)
        a = -a;
    return a;
}

// Arc from the pen about (cx, cy): the shared part of AA, AR, AT and RT.
void DrawArc(LfState& S, double cx, double cy, double sweep, double chord) {
    LfHpglState& G = S.hpgl;
    if (!CanDraw(G))
        return;
    const double r = std::hypot(G.penX - cx, G.penY - cy);
    if (!(r > 0) || !std::isfinite(r))
        return;
    const double a0 = StartAngle(G.penX, G.penY, cx, cy, r);
    double ex, ey;
    if (G.polygon) {
        G.polygon = 1; // the arc continues the subpath from the pen
        ArcPoints(S, G.polygonPath, cx, cy, r, a0, sweep, chord, true, ex, ey);
    } else {
        WritePenWidth(S);
        LfPath arc;
        ArcPoints(S, arc, cx, cy, r, a0, sweep, chord, false, ex, ey);
        Stroke(S, arc);
    }
    G.penX = ex;
    G.penY = ey;
}

// Arc through the pen, (x1, y1) and (x2, y2).
void DrawThreePointArc(LfState& S, double x1, double y1, double x2, double y2, double chord) {
    LfHpglState& G = S.hpgl;
    const double x0 = G.penX, y0 = G.penY;
    if (std::fabs(x1 - x0) < 0.01 || std::fabs(x2 - x1) < 0.01)
        return;
    const double d = 2 * (x0 * (y1 - y2) + x1 * (y2 - y0) + x2 * (y0 - y1));
    if (std::fabs(d) < 1e-9) {
        // Three points on a line: the arc is the straight line to the end.
        const double line[2] = {x2, y2};
        const bool relative = G.relative;
        G.relative = false;
        if (CanDraw(G))
            DrawPoints(S, line, 2);
        G.relative = relative;
        return;
    }
    const double s0 = x0 * x0 + y0 * y0, s1 = x1 * x1 + y1 * y1, s2 = x2 * x2 + y2 * y2;
    const double cx = (s0 * (y1 - y2) + s1 * (y2 - y0) + s2 * (y0 - y1)) / d;
    const double cy = (s0 * (x2 - x1) + s1 * (x0 - x2) + s2 * (x1 - x0)) / d;
    // Counter-clockwise angles of the three points; the sweep goes the way that passes
    // through the intermediate point.
    const double t0 = std::atan2(y0 - cy, x0 - cx) * kDegreesPerRadian;
    double t1 = std::atan2(y1 - cy, x1 - cx) * kDegreesPerRadian - t0;
    double t2 = std::atan2(y2 - cy, x2 - cx) * kDegreesPerRadian - t0;
    while (t1 < 0)
        t1 += 360;
    while (t2 < 0)
        t2 += 360;
    const double sweep = t1 < t2 ? t2 : t2 - 360;
    DrawArc(S, cx, cy, sweep, chord);
}

// Full circle (CI) or wedge (EW) about the pen; pen position and state are kept.
void DrawCircleOrWedge(LfState& S, double r, bool wedge, double startDeg, double sweep, double chord) {
    LfHpglState& G = S.hpgl;
    if (G.pen == 0 && !G.polygon)
        return;
    const double cx = G.penX, cy = G.penY;
    if (r < 0) {
        r = -r;
        startDeg += 180;
    }
    if (!(r > 0))
        return;
    const double a0 = wedge ? -startDeg * kTwoPi / 360.0 : 0.0;
    const double sx = cx + r * std::cos(a0), sy = cy - r * std::sin(a0);
    const bool polygon = G.polygon != 0;
    if (!polygon)
        WritePenWidth(S);
    double ex, ey;
    LfPath own;
    LfPath& path = Target(S, own);
    // A radius: a line of its own outside polygon mode.
    const auto radius = [&](double x0, double y0, double x1, double y1) {
        if (!Room(S, path))
            return;
        path.MoveTo(x0, y0);
        path.LineTo(x1, y1);
        path.EndLine();
        if (!polygon) {
            Stroke(S, path);
            path.Clear();
        }
    };
    if (wedge) {
        radius(cx, cy, sx, sy);
        if (!polygon)
            AddPoint(S, path, sx, sy, true);
        ArcPoints(S, path, cx, cy, r, a0, sweep, chord, true, ex, ey);
        if (polygon) {
            AddPoint(S, path, cx, cy, false);
        } else {
            Stroke(S, path);
            path.Clear();
            radius(ex, ey, cx, cy);
        }
    } else {
        AddPoint(S, path, sx, sy, true);
        ArcPoints(S, path, cx, cy, r, a0, 360.0, chord, true, ex, ey);
        if (!polygon)
            Stroke(S, path);
    }
    if (polygon)
        G.polygon = 1;
}

void DrawBeziers(LfState& S, const double* v, int n, bool relative) {
    LfHpglState& G = S.hpgl;
    bool widthWritten = false;
    for (int i = 0; i + 5 < n; i += 6) {
        double p[6];
        for (int j = 0; j < 6; ++j)
            p[j] = ClampPosition(v[i + j] + (relative ? (j % 2 ? G.penY : G.penX) : 0.0));
        if (G.polygon) {
            if (G.polygon == 2)
                AddPoint(S, G.polygonPath, G.penX, G.penY, true);
            G.polygon = 1;
            if (Room(S, G.polygonPath)) {
                G.polygonPath.CurveTo(p[0], p[1], p[2], p[3], p[4], p[5]);
                G.polygonPath.EndLine();
            }
        } else if (G.penDown && G.pen != 0) {
            if (!widthWritten) {
                WritePenWidth(S);
                widthWritten = true;
            }
            LfPath curve;
            curve.MoveTo(G.penX, G.penY);
            curve.EndLine();
            curve.CurveTo(p[0], p[1], p[2], p[3], p[4], p[5]);
            Stroke(S, curve);
        }
        G.penX = p[4];
        G.penY = p[5];
    }
}

// ---------------------------------------------------------------------------------------------
// Fills.

// The fill of the current fill type (but hatching, FT 3 and 4), or false when nothing is painted.
// PCL's cross-hatch and user patterns are not drawn on paths: the device stands in for them.
bool PathFill(LfState& S, LfFill& fill, const char* where) {
    LfHpglState& G = S.hpgl;
    switch (G.fillType) {
    case 1:
    case 2:
        fill = LfFill{};
        return true;
    case 10:
        if (G.fillP1 >= 100) {
            fill = LfFill{};
            return true;
        }
        if (G.fillP1 < 1)
            return false;
        fill = LfFill::ShadeOf(int(G.fillP1));
        return true;
    case 21:
        LF_TECH(S, "Cross hatch fill type %i unsupported in %s!", G.fillType, where);
        fill = LfFill::PatternOf(LfFill::Hatch, int(G.fillP1));
        return true;
    default:
        LF_TECH(S, "Fill type %i unsupported in %s!", G.fillType, where);
        fill = LfFill::PatternOf(LfFill::UserPattern, int(G.fillP1));
        return true;
    }
}

// Hatching (FT 3, and FT 4 with the crossing lines): parallel lines at the fill's spacing and
// angle in user units (1% of the P1-P2 diagonal when no spacing is given), cut to the area's
// path, drawn with the current pen. The lines span the box (x0, y0)-(x1, y1).
void HatchFill(LfState& S, const LfPath& path, bool evenOdd, double x0, double y0, double x1, double y1) {
    LfHpglState& G = S.hpgl;
    double spacing = std::fabs(G.fillP1);
    if (!(spacing > 0))
        spacing = std::hypot(G.p2x - G.p1x, G.p2y - G.p1y) / 100.0;
    if (!(spacing > 0) || !std::isfinite(spacing))
        return;
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const double reach = std::hypot(x1 - x0, y1 - y0) / 2 + spacing;
    if (reach / spacing > 4000.0)
        spacing = reach / 4000.0;
    const LfPen pen{PenWidth(S)};
    LfPath lines;
    for (int set = 0; set < (G.fillType == 4 ? 2 : 1); ++set) {
        const double angle = (G.fillP2 + 90.0 * set) * kTwoPi / 360.0;
        const double ax = std::cos(angle), ay = std::sin(angle);
        // The lines are laid from the anchor corner, the user origin, as a printer lays them:
        // line i runs at i spacings across from it.
        const double centre = -ay * cx + ax * cy;
        const long first = long(std::floor((centre - reach) / spacing));
        const long last = long(std::ceil((centre + reach) / spacing));
        for (long i = first; i <= last; ++i) {
            const double off = spacing * double(i) - centre;
            const double bx = cx - ay * off, by = cy + ax * off;
            lines.MoveTo(bx - ax * reach, by - ay * reach);
            lines.LineTo(bx + ax * reach, by + ay * reach);
            lines.EndLine();
        }
    }
    StrokeWith(S, lines, pen.width, &path, evenOdd ? LfFillRule::EvenOdd : LfFillRule::NonZero);
}

// The user-unit box of the picture frame, for hatching a polygon.
void FrameBox(const LfHpglState& G, double& x0, double& y0, double& x1, double& y1) {
    if (G.scaleType == 0 || G.scaleType == 1) {
        x0 = G.xmin, x1 = G.xmax, y0 = G.ymin, y1 = G.ymax;
    } else {
        x0 = std::min(G.p1x, G.p2x), x1 = std::max(G.p1x, G.p2x);
        y0 = std::min(G.p1y, G.p2y), y1 = std::max(G.p1y, G.p2y);
        x1 = std::max(x1, G.frameW * 1016.0 / 720.0);
        y1 = std::max(y1, G.frameH * 1016.0 / 720.0);
    }
}

void FillPolygon(LfState& S, bool nonzero) {
    LfHpglState& G = S.hpgl;
    if (!G.polygonPath.Empty() && (G.fillType == 3 || G.fillType == 4)) {
        double x0, y0, x1, y1;
        FrameBox(G, x0, y0, x1, y1);
        HatchFill(S, G.polygonPath, !nonzero, x0, y0, x1, y1);
        return;
    }
    LfFill fill;
    if (!G.polygonPath.Empty() && PathFill(S, fill, "FillHPGL2"))
        S.device->FillPathWith(G.polygonPath, nonzero ? LfFillRule::NonZero : LfFillRule::EvenOdd, fill);
}

void EdgePolygon(LfState& S) {
    LfHpglState& G = S.hpgl;
    if (G.polygonPath.Empty() || G.pen == 0)
        return;
    if (G.lineType != 0) {
        G.patternPhase = 0;
        const LfPath dashed = Dashed(S, G.polygonPath);
        if (dashed.HasSegments())
            StrokeWith(S, dashed, PenWidth(S), nullptr, LfFillRule::NonZero);
        return;
    }
    StrokeWith(S, G.polygonPath, PenWidth(S), nullptr, LfFillRule::NonZero);
}

void RestorePolygonPen(LfHpglState& G) {
    // With no polygon made the pen stays where it is (FT1;EP;RR draws the box at the pen).
    if (G.polygonPath.Empty())
        return;
    G.penX = G.savedX;
    G.penY = G.savedY;
    G.penDown = G.savedDown;
}

// ---------------------------------------------------------------------------------------------
// Input.

int Peek(LfState& S) { return S.input ? S.input->Peek() : -1; }
int Get(LfState& S) { return S.input ? S.input->Get() : -1; }

bool IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Parameter characters up to the next letter, ESC, ";" (taken) or the end of the input.
std::string ReadParameters(LfState& S, char a, char b) {
    std::string text;
    bool overflow = false;
    for (;;) {
        const int c = Peek(S);
        if (c < 0 || c == 27 || IsLetter(c))
            break;
        Get(S);
        if (c == ';')
            break;
        if (text.size() < HPGL2_MAX_PARAMETER_TEXT) {
            text.push_back(char(c));
        } else if (!overflow) {
            LF_TECH(S, "HP-GL/2 buffer overflow for '%c%c'! (PCL_EnterHPGL2)", a, b);
            overflow = true;
        }
    }
    return text;
}

void SkipComment(LfState& S) {
    int quotes = 0;
    for (;;) {
        const int c = Peek(S);
        if (c < 0 || c == 27)
            return;
        Get(S);
        if (c == '"' && ++quotes == 2)
            return;
    }
}

// ---------------------------------------------------------------------------------------------
// Labels.

// A label character of width w (SI, SR) advances kLabelCell × w on the printer (measured: ten
// characters of SI1,1 span 9 × 1.255 cm + one character).
constexpr double kLabelCell = 1.255;

// Math-8 (8M): the text faces here carry none of its signs; the printer draws them in the stick font.
constexpr int kMath8Set = 8 * 32 + ('M' - 64);

// The stick font's default size: 9 characters an inch, 11.5 points.
constexpr double kStickPitch = 9;
constexpr double kStickHeight = 11.5;

bool StickLabel(LfState& S) { return S.hpgl.stickFont || ActiveRequest(S).symbolSet == kMath8Set; }

// A label's direction (quarter turns counter-clockwise) as a step along it, PCL units (y down).
constexpr int kAlongX[4] = {1, 0, -1, 0}, kAlongY[4] = {0, -1, 0, 1};

// The stick font's pitch, characters an inch: its own, or the one SI, SR or SD asked for; 0 when a
// proportional request or Math-8 in another face chose it.
double StickPitch(LfState& S) {
    const LfHpglState& G = S.hpgl;
    if (!G.labelFontSet)
        return kStickPitch;
    const LfFont& R = ActiveRequest(S);
    return G.stickFont && R.spacing == 0 && R.pitch > 0 ? R.pitch : 0;
}

// How far a label character moves the pen, PCL units.
double LabelAdvance(LfState& S, int code) {
    if (!StickLabel(S))
        return PCL_TextAdvance(S, code);
    if (const double pitch = StickPitch(S); pitch > 0)
        return S.unit / pitch;
    // Chosen by height alone, the stick font is still fixed-pitch: 0.8 of its size a character,
    // as the printer sets Math-8 (a space is the face's own).
    const LfFont& R = ActiveRequest(S);
    const char* strokes = StickGlyph(TextCharacter(R.symbolSet, code));
    if (!strokes || !*strokes || !(R.height > 0))
        return PCL_TextAdvance(S, code);
    return 0.8 * R.height * S.unit / 72.0;
}

// The height of the label font's capitals, PCL units: two thirds of its point size.
double LabelCapHeight(LfState& S) {
    if (StickLabel(S)) {
        const double height = S.hpgl.labelFontSet && ActiveRequest(S).height > 0 ? ActiveRequest(S).height
                                                                                 : kStickHeight;
        return height * 2.0 / 3.0 * S.unit / 72.0;
    }
    const LfFont* f = CurrentFont(S);
    return f ? 0.7 * FontSizePoints(S, *f) * S.unit / 72.0 : 0.0;
}

// Where the label stands on the pen (LO): origins 1-3 put its left end on the pen, 4-6 its
// middle, 7-9 its right end; 1, 4, 7 at the baseline, 2, 5, 8 halfway up the capitals, 3, 6, 9
// at their top. 11-19 are the same moved half a character away from the pen. The offset is in
// PCL units, y down.
void LabelOffset(LfState& S, double width, double& dx, double& dy) {
    LfHpglState& G = S.hpgl;
    const int origin = G.labelOrigin > 10 ? G.labelOrigin - 10 : G.labelOrigin;
    const double capHeight = LabelCapHeight(S);
    const double cell = LabelAdvance(S, 'X');
    const int across = (origin - 1) / 3, up = (origin - 1) % 3;
    dx = across == 1 ? -width / 2 : across == 2 ? -width : 0;
    dy = up == 1 ? capHeight / 2 : up == 2 ? capHeight : 0;
    if (G.labelOrigin > 10) {
        const double half = cell / 2;
        dx += across == 0 ? half : across == 2 ? -half : 0;
        dy += up == 0 ? -half : up == 2 ? half : 0;
    }
}

// One character of the stick font with its baseline's left end at the cursor, drawn along the
// label's direction: the body is 0.65 of the advance wide (as wide as the capitals are high when
// only a height chose it), the pen an 11.5th of the capitals' height, as the printer draws it.
void DrawStickCharacter(LfState& S, char32_t c, double advance) {
    const char* strokes = StickGlyph(c);
    if (!*strokes)
        return;
    const double cap = LabelCapHeight(S);
    const double body = StickPitch(S) > 0 ? 0.65 * advance : cap;
    const double sx = body / kStickBodyUnits, sy = cap / kStickCapUnits;
    const int d = S.hpgl.labelDirection & 3;
    const double ax = kAlongX[d], ay = kAlongY[d];
    const double ux = ay, uy = -ax; // towards the glyph's top, y down
    LfPath path;
    bool start = true;
    for (const char* p = strokes; *p; ++p) {
        if (*p == ' ') {
            start = true;
            continue;
        }
        if (!p[1])
            break;
        const double gx = (p[0] - 'e') * sx, gy = (p[1] - 'e') * sy;
        ++p;
        const double X = S.X + ax * gx + ux * gy, Y = S.Y + ay * gx + uy * gy;
        if (start)
            path.MoveTo(PdfX(S, X), PdfY(S, Y));
        else
            path.LineTo(PdfX(S, X), PdfY(S, Y));
        start = false;
    }
    LfFigure figure;
    figure.penWidth = cap / 11.5 * 72.0 / S.unit;
    figure.parts.emplace_back(std::move(path), LfFigure::Stroke);
    S.device->DrawFigure(figure);
    S.marked = true;
}

// The distance between a label's lines in PCL units: the character cell's height, which is
// twice the character height for a size set by SI or SR and 1.2 times the point size of a
// font chosen by SD or in PCL.
double LabelLineStep(LfState& S) {
    if (S.hpgl.cellHeight > 0)
        return S.hpgl.cellHeight * S.unit / 72.0;
    const LfFont* f = CurrentFont(S);
    return f ? 1.2 * FontSizePoints(S, *f) * S.unit / 72.0 : 0.0;
}

void Label(LfState& S) {
    LfHpglState& G = S.hpgl;
    LF_TECH(S, "LB...");
    // The whole label first: its width places it on the pen.
    std::string text;
    for (;;) {
        // Only the terminator ends a label: ESC and other control codes are label text.
        const int c = Get(S);
        if (c < 0)
            break;
        const bool terminator = c == G.labelTerminator;
        if (terminator && G.labelMode != 0)
            break;
        text.push_back(char(c));
        if (terminator)
            break;
    }
    if (text.empty())
        return;
    const double savedX = S.X, savedY = S.Y;
    double X, Y;
    PenToPCL(S, G.penX, G.penY, X, Y);
    CloseScaling(S);
    bool clip = false;
    if (G.window) {
        // The window's corners in page points; the scaling is closed, so the clip must not be
        // undone by its "Q".
        double X1, Y1, X2, Y2;
        PenToPCL(S, G.wx1, G.wy1, X1, Y1);
        PenToPCL(S, G.wx2, G.wy2, X2, Y2);
        const double px1 = PdfX(S, X1), py1 = PdfY(S, Y1), px2 = PdfX(S, X2), py2 = PdfY(S, Y2);
        LfPath window;
        window.Rect(std::min(px1, px2), std::min(py1, py2), std::fabs(px2 - px1), std::fabs(py2 - py1));
        S.device->PushState();
        S.device->ClipPath(window, LfFillRule::NonZero);
        clip = true;
    }
    double dx = 0, dy = 0;
    if (G.labelOrigin != 1) {
        double width = 0;
        for (char c : text)
            if (G.transparentData || static_cast<unsigned char>(c) >= 32)
                width += LabelAdvance(S, static_cast<unsigned char>(c)) + G.extraSpace * LabelAdvance(S, ' ');
        // With a size from SI or SR the printer places the label by n × w, its characters'
        // width without the space the cell adds (measured: "RIGHT 9" at LO9 ends 1.5 characters
        // past the pen, "CENTRE 5" at LO5 stands 0.9 of one right of it).
        if (G.cellHeight > 0)
            width /= kLabelCell;
        double along = 0, across = 0;
        LabelOffset(S, width, along, across);
        // Along the label's direction and across it (y down), turned with the label.
        switch (G.labelDirection) {
        case 1:
            dx = across, dy = -along;
            break;
        case 2:
            dx = -along, dy = -across;
            break;
        case 3:
            dx = -across, dy = along;
            break;
        default:
            dx = along, dy = across;
            break;
        }
    }
    S.X = X + dx;
    S.Y = Y + dy;
    // A label in another direction is printed as text in that print direction.
    const int savedDirection = S.printDirection;
    if (G.labelDirection != 0 && S.printDirection != G.labelDirection) {
        PCL_CloseTextRun(S);
        S.printDirection = G.labelDirection;
    }
    // Without transparent data (TD0) a carriage return goes back to where the label's line
    // started, a line feed moves one line down (across the label's direction) and other control
    // codes print nothing. ES adds space after each character and between lines.
    static const int kDownX[4] = {0, 1, 0, -1}, kDownY[4] = {1, 0, -1, 0};
    const int dir = G.labelDirection & 3;
    const double cell = LabelAdvance(S, ' ');
    const double lineStep = LabelLineStep(S) * (1.0 + G.extraLines);
    double lineX = S.X, lineY = S.Y;
    for (char ch : text) {
        const int c = static_cast<unsigned char>(ch);
        if (!G.transparentData && c < 32) {
            if (c == 13 || c == 10) {
                PCL_CloseTextRun(S);
                if (c == 10) {
                    lineX += kDownX[dir] * lineStep;
                    lineY += kDownY[dir] * lineStep;
                    S.X += kDownX[dir] * lineStep;
                    S.Y += kDownY[dir] * lineStep;
                } else {
                    S.X = lineX;
                    S.Y = lineY;
                }
            }
            continue;
        }
        if (StickLabel(S)) {
            // Strokes on the sheet, the text beneath them invisible; the stick font's advance. A
            // character the stick table lacks is shown by the text face.
            const double x = S.X, y = S.Y, advance = LabelAdvance(S, c);
            const char32_t character = TextCharacter(ActiveRequest(S).symbolSet, c);
            const bool stroked = StickGlyph(character) != nullptr;
            if (stroked)
                DrawStickCharacter(S, character, advance);
            PCL_CloseTextRun(S);
            G.strokedLabel = stroked;
            PDF_TextOut(S, c);
            PCL_CloseTextRun(S);
            G.strokedLabel = false;
            S.X = x + kAlongX[dir] * advance;
            S.Y = y + kAlongY[dir] * advance;
        } else {
            PDF_TextOut(S, c);
        }
        if (G.extraSpace != 0) {
            PCL_CloseTextRun(S);
            const double extra = G.extraSpace * cell;
            S.X += kDownY[dir] * extra;
            S.Y -= kDownX[dir] * extra;
        }
    }
    PCL_CloseTextRun(S);
    S.printDirection = savedDirection;
    if (clip)
        S.device->PopState();
    WriteScaling(S);
    // The pen ends after the label, as if it had started on the pen.
    PCLToPen(S, S.X - dx, S.Y - dy, G.penX, G.penY);
    S.X = savedX;
    S.Y = savedY;
}

// ---------------------------------------------------------------------------------------------
// Encoded polylines.

void EncodedPolyline(LfState& S) {
    LfHpglState& G = S.hpgl;
    LF_TECH(S, "PE...");
    WritePenWidth(S);
    if (G.polygon) {
        AddPoint(S, G.polygonPath, G.penX, G.penY, true);
        G.polygon = 1;
    }
    LfPath line; // outside polygon mode: what is drawn until the next pen-up
    THPGL2EncodedNumber number;
    bool base32 = false;
    enum { kCoordinate, kPen, kFraction } reading = kCoordinate;
    bool penUpNext = false, absoluteNext = false;
    bool haveX = false;
    double x = 0;
    bool lineOpen = false; // a drawn subpath waits for its "S"
    bool subpath = false;  // a current point exists outside polygon mode
    number.Reset(base32);
    for (;;) {
        const int c = Peek(S);
        if (c < 0 || c == 27)
            break;
        Get(S);
        if (c == ';')
            break;
        if (reading == kCoordinate && !haveX) {
            if (c == '7') {
                LF_TECH(S, "PE:7");
                base32 = true;
                number.Reset(base32);
                continue;
            }
            if (c == ':') {
                LF_TECH(S, "PE:SP");
                reading = kPen;
                number.Reset(base32);
                continue;
            }
            if (c == '<') {
                LF_TECH(S, "PE:PU");
                penUpNext = true;
                continue;
            }
            if (c == '=') {
                LF_TECH(S, "PE:AB");
                absoluteNext = true;
                continue;
            }
            if (c == '>') {
                reading = kFraction;
                number.Reset(base32);
                continue;
            }
        }
        if (!number.Feed(static_cast<unsigned char>(c)))
            continue;
        const double v = number.value;
        number.Reset(base32);
        if (reading == kPen) {
            reading = kCoordinate;
            if (!G.polygon)
                G.pen = v != 0 ? 1 : 0;
            continue;
        }
        if (reading == kFraction) {
            reading = kCoordinate;
            LF_TECH(S, "PE:FD %i", int(v));
            continue;
        }
        if (!haveX) {
            x = v;
            haveX = true;
            continue;
        }
        haveX = false;
        double px = x, py = v;
        if (!absoluteNext) {
            px += G.penX;
            py += G.penY;
        }
        px = ClampPosition(px);
        py = ClampPosition(py);
        LF_TECH(S, "PE:[ %.2f , %.2f ]", px, py);
        if (penUpNext) {
            if (!G.polygon && lineOpen) {
                Stroke(S, line);
                line.Clear();
                lineOpen = false;
            }
            if (G.polygon || G.pen != 0) {
                AddPoint(S, Target(S, line), px, py, true);
                subpath = true;
            }
            G.penDown = false;
        } else {
            if (G.polygon) {
                AddPoint(S, G.polygonPath, px, py, false);
            } else if (G.pen != 0) {
                if (!subpath)
                    AddPoint(S, line, G.penX, G.penY, true);
                AddPoint(S, line, px, py, false);
                subpath = true;
                lineOpen = true;
            }
            G.penDown = true;
        }
        penUpNext = absoluteNext = false;
        G.penX = px;
        G.penY = py;
    }
    // A lone move draws nothing, but must not leave a path open.
    if (lineOpen || (subpath && !G.polygon))
        Stroke(S, line);
}

// ---------------------------------------------------------------------------------------------
// Font requests (SD, SI).

void CopyRequestFromFont(LfFont& request, const LfFont& font) {
    request.symbolSet = font.symbolSet;
    request.scalable = font.scalable;
    request.spacing = font.spacing;
    request.pitch = font.pitch;
    request.height = font.height;
    request.style = font.style;
    request.strokeWeight = font.strokeWeight;
    request.typeface = font.typeface;
    request.fontId = font.fontId;
}

void SelectFontFromParameters(LfState& S, const double* v, int n) {
    if (n == 0) {
        S.hpgl.stickFont = false;
        if (!S.fonts.empty() && S.fonts[0])
            CopyRequestFromFont(S.primary, *S.fonts[0]);
    } else {
        for (int i = 0; i + 1 < n; i += 2) {
            const double value = v[i + 1];
            switch (int(v[i])) {
            case 1:
                S.primary.symbolSet = int(value);
                break;
            case 2:
                S.primary.spacing = value != 0 ? 1 : 0;
                break;
            case 3:
                if (value > 0)
                    S.primary.pitch = value;
                break;
            case 4:
                if (value > 0)
                    S.primary.height = value;
                break;
            case 5:
                S.primary.style = int(value);
                break;
            case 6:
                S.primary.strokeWeight = int(value);
                break;
            case 7:
                S.primary.typeface = int(value);
                break;
            default:
                break;
            }
        }
        // The plotter's stick (48) and arc (49) fonts are drawn as strokes; Univers, proportional,
        // carries their invisible text.
        S.hpgl.stickFont = S.primary.typeface == 48 || S.primary.typeface == 49;
        if (S.hpgl.stickFont) {
            S.primary.typeface = 4148;
            S.primary.spacing = 1;
        }
    }
    PCL_Reselect(S);
}

// The label font is the primary request while a picture is read.
void KeepLabelFont(LfState& S) {
    LfHpglState::LabelFont& L = S.hpgl.labelFont;
    const LfFont& R = S.primary;
    L.symbolSet = R.symbolSet;
    L.spacing = R.spacing;
    L.pitch = R.pitch;
    L.height = R.height;
    L.style = R.style;
    L.strokeWeight = R.strokeWeight;
    L.typeface = R.typeface;
    S.hpgl.labelFontSet = true;
}

void UseLabelFont(LfState& S) {
    const LfHpglState::LabelFont& L = S.hpgl.labelFont;
    LfFont& R = S.primary;
    R.symbolSet = L.symbolSet;
    R.spacing = L.spacing;
    R.pitch = L.pitch;
    R.height = L.height;
    R.style = L.style;
    R.strokeWeight = L.strokeWeight;
    R.typeface = L.typeface;
}

// ---------------------------------------------------------------------------------------------
// One command.

void SetScalingPoints(LfState& S, const double* v, int n, bool percent) {
    LfHpglState& G = S.hpgl;
    EnsureFrame(S);
    const double fw = G.frameW * 1016.0 / 720.0, fh = G.frameH * 1016.0 / 720.0;
    auto px = [&](double value) { return percent ? value * fw / 100.0 : value; };
    auto py = [&](double value) { return percent ? value * fh / 100.0 : value; };
    if (n == 0) {
        G.pointsSet = false;
        EnsureFrame(S);
    } else if (n >= 2) {
        const double x1 = px(v[0]), y1 = py(v[1]);
        if (n >= 4) {
            G.p2x = px(v[2]);
            G.p2y = py(v[3]);
        } else {
            G.p2x += x1 - G.p1x;
            G.p2y += y1 - G.p1y;
        }
        G.p1x = x1;
        G.p1y = y1;
        G.pointsSet = true;
    } else {
        return;
    }
    WriteScaling(S);
}

void Execute(LfState& S, char a, char b, const double* v, int n) {
    LfHpglState& G = S.hpgl;
    const int cmd = a << 8 | b;
    auto is = [&](const char* name) { return cmd == (name[0] << 8 | name[1]); };

    if (is("PU") || is("PD")) {
        G.penDown = b == 'D';
        if (!G.penDown)
            G.patternPhase = 0;
        DrawPoints(S, v, n);
    } else if (is("PA") || is("PR")) {
        G.relative = b == 'R';
        DrawPoints(S, v, n);
    } else if (is("AA") || is("AR")) {
        if (n < 3)
            return;
        const double cx = v[0] + (b == 'R' ? G.penX : 0), cy = v[1] + (b == 'R' ? G.penY : 0);
        DrawArc(S, cx, cy, v[2], ChordDegrees(v, n, 3));
    } else if (is("AT") || is("RT")) {
        if (n < 4)
            return;
        const double ox = a == 'R' ? G.penX : 0, oy = a == 'R' ? G.penY : 0;
        DrawThreePointArc(S, v[0] + ox, v[1] + oy, v[2] + ox, v[3] + oy, ChordDegrees(v, n, 4));
    } else if (is("CI")) {
        if (n < 1)
            return;
        const double x = G.penX, y = G.penY;
        const bool down = G.penDown;
        DrawCircleOrWedge(S, v[0], false, 0, 360, ChordDegrees(v, n, 1));
        G.penX = x;
        G.penY = y;
        G.penDown = down;
    } else if (is("EW")) {
        if (n < 3)
            return;
        const double x = G.penX, y = G.penY;
        const bool down = G.penDown;
        DrawCircleOrWedge(S, v[0], true, v[1], v[2], ChordDegrees(v, n, 3));
        G.penX = x;
        G.penY = y;
        G.penDown = down;
    } else if (is("WG")) {
        // A filled wedge: its outline is made as a polygon of its own and filled as FP fills,
        // the polygon being defined (if any) and the pen left as they were.
        if (n < 3)
            return;
        const double x = G.penX, y = G.penY;
        const bool down = G.penDown, overflow = G.polygonOverflow;
        const int polygon = G.polygon;
        LfPath defined = std::move(G.polygonPath);
        G.polygonPath.Clear();
        G.polygon = 1;
        DrawCircleOrWedge(S, v[0], true, v[1], v[2], ChordDegrees(v, n, 3));
        FillPolygon(S, true);
        G.polygonPath = std::move(defined);
        G.polygon = polygon;
        G.polygonOverflow = overflow;
        G.penX = x;
        G.penY = y;
        G.penDown = down;
    } else if (is("BZ") || is("BR")) {
        DrawBeziers(S, v, n, b == 'R');
    } else if (is("EA") || is("ER")) {
        if (n < 2 || G.pen == 0)
            return;
        const double w = b == 'A' ? v[0] - G.penX : v[0], h = b == 'A' ? v[1] - G.penY : v[1];
        S.device->SetLineWidth(PenWidth(S));
        LfPath box;
        box.Rect(G.penX, G.penY, w, h);
        Stroke(S, box);
    } else if (is("RR")) {
        if (n < 2)
            return;
        LfPath box;
        box.Rect(G.penX, G.penY, v[0], v[1]);
        LfFill fill;
        if (G.fillType == 3 || G.fillType == 4) {
            HatchFill(S, box, false, std::min(G.penX, G.penX + v[0]), std::min(G.penY, G.penY + v[1]),
                      std::max(G.penX, G.penX + v[0]), std::max(G.penY, G.penY + v[1]));
        } else if (PathFill(S, fill, "FillRectHPGL2")) {
            S.device->SetFill(fill);
            S.device->FillPath(box, LfFillRule::NonZero);
        }
    } else if (is("PM")) {
        const int mode = n > 0 ? int(v[0]) : 0;
        if (mode == 0) {
            G.savedX = G.penX;
            G.savedY = G.penY;
            G.savedDown = G.penDown;
            G.polygonPath.Clear();
            G.polygonOverflow = false;
            G.polygon = 1;
            AddPoint(S, G.polygonPath, G.penX, G.penY, true);
        } else if (mode == 1) {
            if (G.polygon)
                G.polygon = 2;
        } else if (mode == 2) {
            G.polygon = 0;
        }
    } else if (is("FP")) {
        FillPolygon(S, n > 0 && int(v[0]) == 1);
        RestorePolygonPen(G);
    } else if (is("EP")) {
        EdgePolygon(S);
        RestorePolygonPen(G);
    } else if (is("FT")) {
        G.fillType = 1;
        G.fillP1 = G.fillP2 = 0;
        if (n == 0)
            return;
        const int type = int(v[0]);
        if (type == 1 || type == 2) {
            G.fillType = type;
        } else if (n >= 2) {
            if (type == 3 || type == 4) {
                G.fillType = type;
                G.fillP1 = v[1];
                G.fillP2 = n >= 3 ? v[2] : 0;
            } else if (type == 10 || type == 21) {
                G.fillType = type;
                G.fillP1 = v[1];
            } else if (type == 11 || type == 22) {
                LF_TECH(S, "Fill type %i unsupported!", type);
                G.fillType = type;
                G.fillP1 = v[1];
            }
        }
    } else if (is("PW")) {
        if (n == 0) {
            if (G.widthUnit != 0)
                LF_TECH(S, "PW ignored for non-zero WU!");
            else
                G.penWidth[0] = G.penWidth[1] = 0.35;
        } else if (n == 1) {
            G.penWidth[0] = G.penWidth[1] = std::fabs(v[0]);
        } else {
            const int pen = int(v[1]);
            if (pen == 0 || pen == 1)
                G.penWidth[pen] = std::fabs(v[0]);
        }
    } else if (is("WU")) {
        const int unit = n > 0 ? int(v[0]) : 0;
        if (unit != 0) {
            LF_TECH(S, "Non-zero WU width unit command ignored!");
            G.widthUnit = 1;
        } else {
            G.widthUnit = 0;
            G.penWidth[0] = G.penWidth[1] = 0.35;
        }
    } else if (is("SP")) {
        G.pen = n > 0 && int(v[0]) != 0 ? 1 : 0;
    } else if (is("SC")) {
        double X, Y;
        PenToPCL(S, G.penX, G.penY, X, Y);
        if (n < 4) {
            G.scaleType = -1;
        } else {
            G.xmin = v[0];
            G.xmax = v[1];
            G.ymin = v[2];
            G.ymax = v[3];
            G.scaleType = n >= 5 ? int(v[4]) : 0;
            if (G.scaleType == 1) {
                G.left = n >= 6 ? v[5] : 50;
                G.bottom = n >= 7 ? v[6] : 50;
            }
        }
        PCLToPen(S, X, Y, G.penX, G.penY);
        WriteScaling(S);
    } else if (is("IP")) {
        SetScalingPoints(S, v, n, false);
    } else if (is("IR")) {
        SetScalingPoints(S, v, n, true);
    } else if (is("IW")) {
        if (n == 0) {
            G.window = false;
        } else if (n >= 4) {
            G.window = true;
            G.wx1 = v[0];
            G.wy1 = v[1];
            G.wx2 = v[2];
            G.wy2 = v[3];
        } else {
            return;
        }
        WriteScaling(S);
    } else if (is("RO")) {
        const int r = n > 0 ? int(v[0]) : 0;
        if ((r == 0 || r == 90 || r == 180 || r == 270) && r != G.rotation) {
            G.rotation = r;
            WriteScaling(S);
        }
    } else if (is("IN")) {
        G.window = false;
        G.rotation = 0;
        G.scaleType = -1;
        G.labelOrigin = 1;
        G.labelDirection = 0;
        G.transparentData = false;
        G.extraSpace = G.extraLines = 0;
        G.cellHeight = 0;
        G.labelFontSet = false;
        G.stickFont = true;
        G.lineType = 0;
        G.patternLength = 4;
        G.patternMode = 0;
        G.patternPhase = 0;
        // The printer's IN also restores the label terminator, the pens' widths, the fill type,
        // absolute plotting and an empty polygon: a picture must not inherit them from the last.
        G.labelTerminator = 3;
        G.labelMode = 1;
        G.widthUnit = 0;
        G.penWidth[0] = G.penWidth[1] = 0.35;
        G.fillType = 1;
        G.fillP1 = G.fillP2 = 0;
        G.relative = false;
        G.polygon = 0;
        G.polygonPath.Clear();
        WriteScaling(S);
    } else if (is("SD")) {
        G.cellHeight = 0;
        SelectFontFromParameters(S, v, n);
        KeepLabelFont(S);
    } else if (is("SI")) {
        if (n < 2 || v[0] == 0 || v[1] == 0)
            return;
        S.primary.pitch = 2.54 / (kLabelCell * std::fabs(v[0]));
        S.primary.height = 1.5 * 72.0 * std::fabs(v[1]) / 2.54;
        G.cellHeight = 2 * 72.0 * std::fabs(v[1]) / 2.54;
        S.primary.spacing = 0;
        PCL_Reselect(S);
        KeepLabelFont(S);
    } else if (is("DI") || is("DR")) {
        // Text runs in quarter turns here; another angle takes the nearest one.
        int quarter = 0;
        if (n >= 2 && (v[0] != 0 || v[1] != 0)) {
            double run = v[0], rise = v[1];
            if (b == 'R') {
                // relative to P1-P2
                run *= (G.p2x - G.p1x) / 100.0;
                rise *= (G.p2y - G.p1y) / 100.0;
            }
            const double degrees = std::atan2(rise, run) * kDegreesPerRadian;
            quarter = (int(std::lround(degrees / 90.0)) % 4 + 4) % 4;
            if (std::fabs(degrees - 90.0 * std::lround(degrees / 90.0)) > 0.5)
                LF_TECH(S, "Label direction %.2f degrees printed at %i!", degrees, quarter * 90);
        }
        G.labelDirection = quarter;
    } else if (is("SR")) {
        // Character size in percent of the P1-P2 distance, as SI takes it in centimetres.
        if (n < 2 || v[0] == 0 || v[1] == 0)
            return;
        const double width = std::fabs(v[0]) / 100.0 * std::fabs(G.p2x - G.p1x) / 1016.0 * 2.54;
        const double height = std::fabs(v[1]) / 100.0 * std::fabs(G.p2y - G.p1y) / 1016.0 * 2.54;
        if (!(width > 0) || !(height > 0))
            return;
        S.primary.pitch = 2.54 / (kLabelCell * width);
        S.primary.height = 1.5 * 72.0 * height / 2.54;
        G.cellHeight = 2 * 72.0 * height / 2.54;
        S.primary.spacing = 0;
        PCL_Reselect(S);
        KeepLabelFont(S);
    } else if (is("LO")) {
        const int origin = n >= 1 ? int(v[0]) : 1;
        G.labelOrigin = (origin >= 1 && origin <= 9) || (origin >= 11 && origin <= 19) ? origin : 1;
    } else if (is("LT")) {
        // No parameters, 0 or a type the printer lacks: solid lines. A length of 0 or less keeps
        // the one before.
        const int type = n >= 1 ? int(v[0]) : 0;
        G.lineType = type >= -8 && type <= 8 ? type : 0;
        if (n >= 3)
            G.patternMode = int(v[2]) == 1 ? 1 : 0;
        else if (n >= 1)
            G.patternMode = 0;
        G.patternLength = n >= 2 && v[1] > 0 ? v[1] : n >= 2 ? G.patternLength : 4;
        G.patternPhase = 0;
    } else if (is("SV")) {
        LF_TECH(S, "SV screened vectors unsupported!");
    } else if (is("TD")) {
        G.transparentData = n >= 1 && v[0] == 1;
    } else if (is("ES")) {
        G.extraSpace = n >= 1 && std::isfinite(v[0]) ? std::clamp(v[0], -32768.0, 32767.0) : 0;
        G.extraLines = n >= 2 && std::isfinite(v[1]) ? std::clamp(v[1], -32768.0, 32767.0) : 0;
    }
}

// DT takes its terminator raw: any character but NUL, LF, ESC or ";".
void DefineTerminator(LfState& S) {
    LfHpglState& G = S.hpgl;
    const int c = Peek(S);
    if (c < 0 || c == 27 || c == ';') {
        if (c == ';')
            Get(S);
        LF_TECH(S, "DT\t");
        G.labelTerminator = 3;
        G.labelMode = 1;
        return;
    }
    Get(S);
    const std::string rest = ReadParameters(S, 'D', 'T');
    LF_TECH(S, "DT\t%c%s", c, rest.c_str());
    if (c != 0 && c != 10)
        G.labelTerminator = c;
    double v[HPGL2_MAX_PARAMETERS];
    // The text after the terminator starts with the comma before the mode.
    const int n = HPGL2_ParseParameters(rest, v, HPGL2_MAX_PARAMETERS);
    G.labelMode = n >= 2 && int(v[1]) == 0 ? 0 : 1;
}

} // namespace

// ---------------------------------------------------------------------------------------------

void PCL_ResetHPGL2(LfState& S) {
    const bool open = S.hpgl.scalingOpen;
    S.hpgl = LfHpglState{};
    S.hpgl.scalingOpen = open;
}

void PCL_EnterHPGL2(LfState& S, int value) {
    PCL_CloseTextRun(S);
    EnsureFrame(S);
    LfHpglState& G = S.hpgl;
    if (value % 2 != 0)
        PCLToPen(S, S.X, S.Y, G.penX, G.penY);
    WriteScaling(S);
    // PCL's font and character spacing, as the picture found them: the label font is HP-GL/2's
    // own, and text after the picture is in PCL's font again.
    const LfFont pclFont = S.primary;
    const double pclHMI = S.HMI;
    const bool pclUserHMI = S.userHMI;
    const auto restorePCLFont = [&] {
        S.primary = pclFont;
        PCL_Reselect(S);
        S.HMI = pclHMI;
        S.userHMI = pclUserHMI;
    };
    if (G.labelFontSet) {
        UseLabelFont(S);
        PCL_Reselect(S);
    }
    double v[HPGL2_MAX_PARAMETERS];
    for (;;) {
        int c = Peek(S);
        if (c < 0 || c == 27)
            break;
        Get(S);
        if (!IsLetter(c))
            continue;
        const int d = Peek(S);
        if (d < 0 || d == 27)
            break;
        if (!IsLetter(d))
            continue;
        Get(S);
        const char a = char(std::toupper(c)), b = char(std::toupper(d));
        if (a == 'C' && b == 'O') {
            LF_TECH(S, "CO\t");
            SkipComment(S);
        } else if (a == 'L' && b == 'B') {
            Label(S);
        } else if (a == 'P' && b == 'E') {
            EncodedPolyline(S);
        } else if (a == 'D' && b == 'T') {
            DefineTerminator(S);
        } else {
            const std::string text = ReadParameters(S, a, b);
            LF_TECH(S, "%c%c\t%s", a, b, text.c_str());
            const int n = HPGL2_ParseParameters(text, v, HPGL2_MAX_PARAMETERS);
            const bool ownFont = G.labelFontSet;
            Execute(S, a, b, v, n);
            // IN gives the labels PCL's font back.
            if (ownFont && a == 'I' && b == 'N')
                restorePCLFont();
        }
    }
    if (G.labelFontSet)
        restorePCLFont();
    CloseScaling(S);
    S.marked = true;
}

void PCL_ReturnFromHPGL2(LfState& S, int value) {
    if (value % 2 != 0 && !S.opt.i2) {
        EnsureFrame(S);
        PenToPCL(S, S.hpgl.penX, S.hpgl.penY, S.X, S.Y);
    }
    PCL_CloseTextRun(S);
}

void PCL_PictureFrame(LfState& S, int param, double value) {
    LfHpglState& G = S.hpgl;
    EnsureFrame(S);
    switch (param) {
    case 'K':
        G.plotW = value > 0 ? value : 0;
        break;
    case 'L':
        G.plotH = value > 0 ? value : 0;
        break;
    case 'T':
        if (value == 0) {
            G.anchorX = S.X;
            G.anchorY = S.Y;
            G.anchorSet = true;
        }
        break;
    case 'X':
        // 0 returns to the page's width, as a printer does.
        G.frameWSet = value > 0;
        G.frameW = value > 0 ? value : DefaultFrameWidth(S);
        G.p1x = 0;
        G.p2x = G.frameW * 1016.0 / 720.0;
        break;
    case 'Y':
        G.frameHSet = value > 0;
        G.frameH = value > 0 ? value : DefaultFrameHeight(S);
        G.p1y = 0;
        G.p2y = G.frameH * 1016.0 / 720.0;
        break;
    default:
        break;
    }
}

} // namespace laserfold

#include "laserfold/figures.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace laserfold {

char32_t Pc8PictureCharacter(int code) {
    static const char16_t kPictures[32] = {0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                           0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                           0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                           0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
    if (code == 0x7F)
        return 0x2302;
    return code >= 0 && code < 0x20 ? kPictures[code] : 0;
}

namespace {

// As the figures' PDF bytes were first written with it (to the hundredth of a point, more digits
// move a ray of PC-8's sun).
constexpr double kPi = 3.14159265;

// Builds a figure part by part in a character cell. The figure stands on the baseline, about a
// capital high and at most six tenths of the size wide, centred in the cell.
class Sketch {
public:
    Sketch(const LfSignCell& cell, LfFigure& figure)
        : w(std::min(cell.width * 0.8, cell.size * cell.scale * 0.6)), h(cell.size * cell.scale * 0.62),
          xc(cell.x0 + cell.width / 2), yc(cell.base + h / 2), l(xc - w / 2), r(xc + w / 2), b(cell.base),
          t(cell.base + h), rad(std::min(w, h) / 2), cellLeft(cell.x0), cellRight(cell.x0 + cell.width),
          figure_(figure) {}

    const double w, h;   // the figure's width and height
    const double xc, yc; // its middle
    const double l, r, b, t;
    const double rad; // half its smaller side
    const double cellLeft, cellRight;

    // Adds the part built so far to the figure, painted so.
    void Paint(LfFigure::Paint how) {
        figure_.parts.emplace_back(path, how);
        path.Clear();
    }
    void Circle(double cx, double cy, double radius) {
        const double k = 0.5523 * radius;
        path.MoveTo(cx + radius, cy);
        path.CurveTo(cx + radius, cy + k, cx + k, cy + radius, cx, cy + radius);
        path.CurveTo(cx - k, cy + radius, cx - radius, cy + k, cx - radius, cy);
        path.CurveTo(cx - radius, cy - k, cx - k, cy - radius, cx, cy - radius);
        path.CurveTo(cx + k, cy - radius, cx + radius, cy - k, cx + radius, cy);
        path.ClosePath();
    }
    void Poly(std::initializer_list<double> xy, bool closed) {
        const double* v = xy.begin();
        path.MoveTo(v[0], v[1]);
        for (size_t i = 2; i + 1 < xy.size(); i += 2)
            path.LineTo(v[i], v[i + 1]);
        if (closed)
            path.ClosePath();
    }
    void Line(double ax, double ay, double bx, double by) { Poly({ax, ay, bx, by}, false); }
    // A shaft from a to b with a head at b (and at a).
    void Arrow(double ax, double ay, double bx, double by, bool both) {
        Line(ax, ay, bx, by);
        const double len = std::hypot(bx - ax, by - ay), ux = (bx - ax) / len, uy = (by - ay) / len;
        const double hs = std::min(w, h) * 0.35;
        Poly({bx - ux * hs - uy * hs, by - uy * hs + ux * hs, bx, by, bx - ux * hs + uy * hs, by - uy * hs - ux * hs},
             false);
        if (both)
            Poly({ax + ux * hs - uy * hs, ay + uy * hs + ux * hs, ax, ay, ax + ux * hs + uy * hs,
                  ay + uy * hs - ux * hs},
                 false);
    }
    // A square of side `side` about the figure's middle.
    void Square(double side) { path.Rect(xc - side / 2, yc - side / 2, side, side); }
    // A diamond about (cx, cy), reaching hw to each side and hh up and down.
    void Diamond(double cx, double cy, double hw, double hh) {
        Poly({cx, cy - hh, cx + hw, cy, cx, cy + hh, cx - hw, cy}, true);
    }
    void Check(double side) {
        const double a = side / 2;
        Poly({xc - a * 0.8, yc, xc - a * 0.25, yc - a * 0.7, xc + a * 0.85, yc + a * 0.8}, false);
    }
    // The i-th corner of an outline: the first starts it.
    void Corner(int i, double x, double y) {
        if (i == 0)
            path.MoveTo(x, y);
        else
            path.LineTo(x, y);
    }
    // A white block arrow about the middle, pointing along (ux, uy), a quarter turn at a time.
    void BlockArrow(double ux, double uy) {
        const double along = (ux != 0 ? w : h) / 2, across = (ux != 0 ? h : w) / 2;
        const double shaft = across * 0.35;
        const double points[7][2] = {{-along, -shaft}, {0, -shaft}, {0, -across},   {along, 0},
                                     {0, across},      {0, shaft},  {-along, shaft}};
        for (int i = 0; i < 7; ++i)
            Corner(i, xc + points[i][0] * ux - points[i][1] * uy, yc + points[i][0] * uy + points[i][1] * ux);
        path.ClosePath();
    }
    // A star of `points` points about the middle, its tips `outer` from it, the notches `inner`,
    // one tip straight up.
    void Star(int points, double outer, double inner) {
        for (int i = 0; i < 2 * points; ++i) {
            const double a = kPi / 2 + i * kPi / points, radius = i % 2 ? inner : outer;
            Corner(i, xc + std::cos(a) * radius, yc + std::sin(a) * radius);
        }
        path.ClosePath();
    }
    void Cross(double side) {
        const double a = side / 2 * 0.7;
        Line(xc - a, yc - a, xc + a, yc + a);
        Line(xc - a, yc + a, xc + a, yc - a);
    }

    LfPath path; // the part being built

private:
    LfFigure& figure_;
};

} // namespace

bool SignFigure(char32_t sign, const LfSignCell& cell, double pen, LfFigure& figure) {
    figure = LfFigure();
    figure.penWidth = pen;
    Sketch s(cell, figure);
    const double w = s.w, h = s.h, xc = s.xc, yc = s.yc, l = s.l, r = s.r, b = s.b, t = s.t, rad = s.rad;
    const auto dot = [&](double x, double y) { s.Circle(x, y, pen); };
    switch (sign) {
    // PC-8's pictures of the control codes
    case 0x263A: // face
        s.Circle(xc, yc, rad);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x263B: // dark face
        s.Circle(xc, yc, rad);
        s.Paint(LfFigure::Fill);
        break;
    case 0x2665: // heart
        s.Poly({xc, b, l, yc + h * 0.15, l + w * 0.25, t, xc, t - h * 0.2, r - w * 0.25, t, r, yc + h * 0.15}, true);
        s.Paint(LfFigure::Fill);
        break;
    case 0x2666: // diamond
        s.Poly({xc, b, r, yc, xc, t, l, yc}, true);
        s.Paint(LfFigure::Fill);
        break;
    case 0x2663: // club
        s.Circle(xc, t - rad * 0.45, rad * 0.45);
        s.Circle(l + rad * 0.45, yc, rad * 0.45);
        s.Circle(r - rad * 0.45, yc, rad * 0.45);
        s.Poly({xc - w * 0.1, b, xc + w * 0.1, b, xc, yc}, true);
        s.Paint(LfFigure::Fill);
        break;
    case 0x2660: // spade
        s.Poly({xc, t, r, yc - h * 0.1, xc, b + h * 0.2, l, yc - h * 0.1}, true);
        s.Poly({xc - w * 0.15, b, xc + w * 0.15, b, xc, yc}, true);
        s.Paint(LfFigure::Fill);
        break;
    case 0x2022: // bullet
        s.Circle(xc, yc, rad * 0.4);
        s.Paint(LfFigure::Fill);
        break;
    case 0x25D8: // inverse bullet
        s.path.Rect(l, b, w, h);
        s.Circle(xc, yc, rad * 0.4);
        s.Paint(LfFigure::FillEvenOdd);
        break;
    case 0x25CB: // ring
        s.Circle(xc, yc, rad * 0.6);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x25D9: // inverse ring
        s.path.Rect(l, b, w, h);
        s.Circle(xc, yc, rad * 0.6);
        s.Circle(xc, yc, rad * 0.35);
        s.Paint(LfFigure::FillEvenOdd);
        break;
    case 0x2642: // male
        s.Circle(l + rad * 0.6, b + rad * 0.6, rad * 0.6);
        s.Arrow(l + rad * 1.0, b + rad * 1.0, r, t, false);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x2640: // female
        s.Circle(xc, t - rad * 0.6, rad * 0.6);
        s.Line(xc, t - rad * 1.2, xc, b);
        s.Line(xc - w * 0.3, b + h * 0.2, xc + w * 0.3, b + h * 0.2);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x266A: // note
        s.Line(xc + w * 0.2, b + h * 0.15, xc + w * 0.2, t);
        s.Line(xc + w * 0.2, t, r, t - h * 0.2);
        s.Paint(LfFigure::Stroke);
        s.Circle(xc, b + h * 0.15, w * 0.22);
        s.Paint(LfFigure::Fill);
        break;
    case 0x266B: // two notes
        s.Poly({l + w * 0.3, b + h * 0.15, l + w * 0.3, t, r, t, r, b + h * 0.05}, false);
        s.Paint(LfFigure::Stroke);
        s.Circle(l + w * 0.15, b + h * 0.15, w * 0.16);
        s.Circle(r - w * 0.15, b + h * 0.05, w * 0.16);
        s.Paint(LfFigure::Fill);
        break;
    case 0x263C: // sun
        s.Circle(xc, yc, rad * 0.45);
        for (int i = 0; i < 8; ++i) {
            const double a = i * kPi / 4;
            s.Line(xc + std::cos(a) * rad * 0.6, yc + std::sin(a) * rad * 0.6, xc + std::cos(a) * rad,
                   yc + std::sin(a) * rad);
        }
        s.Paint(LfFigure::Stroke);
        break;
    case 0x2B9A: // Wingdings' right arrowhead
    case 0x25BA: // pointer right
        s.Poly({l, b, r, yc, l, t}, true);
        s.Paint(LfFigure::Fill);
        break;
    case 0x2B98: // Wingdings' left arrowhead
    case 0x25C4: // pointer left
        s.Poly({r, b, l, yc, r, t}, true);
        s.Paint(LfFigure::Fill);
        break;
    case 0x2195: // up-down arrow
        s.Arrow(xc, b, xc, t, true);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x203C: // double exclamation
        s.Line(xc - w * 0.2, t, xc - w * 0.2, b + h * 0.3);
        s.Line(xc + w * 0.2, t, xc + w * 0.2, b + h * 0.3);
        s.Line(xc - w * 0.2, b, xc - w * 0.2, b + pen * 0.1);
        s.Line(xc + w * 0.2, b, xc + w * 0.2, b + pen * 0.1);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x00B6: // pilcrow
        s.Line(xc, t, xc, b);
        s.Line(r - w * 0.1, t, r - w * 0.1, b);
        s.Line(l, t, r, t);
        s.Paint(LfFigure::Stroke);
        s.Circle(xc - w * 0.2, t - h * 0.25, w * 0.25);
        s.Paint(LfFigure::Fill);
        break;
    case 0x25AC: // bar
        s.path.Rect(l, b, w, h * 0.35);
        s.Paint(LfFigure::Fill);
        break;
    case 0x21A8: // up-down arrow with base
        s.Arrow(xc, b + h * 0.15, xc, t, true);
        s.Line(l, b, r, b);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x1F869: // Wingdings' heavy arrows
    case 0x2191:  // up
        s.Arrow(xc, b, xc, t, false);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x1F86B:
    case 0x2193: // down
        s.Arrow(xc, t, xc, b, false);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x1F86A:
    case 0x2192: // right
        s.Arrow(l, yc, r, yc, false);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x1F868:
    case 0x2190: // left
        s.Arrow(r, yc, l, yc, false);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x221F: // right angle
        s.Poly({l, t - h * 0.3, l, b + h * 0.2, r, b + h * 0.2}, false);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x2194: // left-right
        s.Arrow(l, yc, r, yc, true);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x2B99: // Wingdings' up arrowhead
    case 0x25B2: // up triangle
        s.Poly({l, b, r, b, xc, t}, true);
        s.Paint(LfFigure::Fill);
        break;
    case 0x2B9B: // Wingdings' down arrowhead
    case 0x25BC: // down triangle
        s.Poly({l, t, r, t, xc, b}, true);
        s.Paint(LfFigure::Fill);
        break;
    case 0x2302: // house
        s.Poly({l, b, r, b, r, yc, xc, t, l, yc}, true);
        s.Paint(LfFigure::Stroke);
        break;
    // the math and desktop sets' geometric signs
    case 0x22A4: // down tack
        s.Line(l, t, r, t);
        s.Line(xc, t, xc, b);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x22A3: // left tack
        s.Line(r, t, r, b);
        s.Line(l, yc, r, yc);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x22A2: // right tack
        s.Line(l, t, l, b);
        s.Line(l, yc, r, yc);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x2223: // divides: a bar from below the baseline to above the capitals
        s.Line(xc, b - h * 0.3, xc, t + h * 0.1);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x2225: // parallel
        s.Line(xc - w * 0.15, b - h * 0.3, xc - w * 0.15, t + h * 0.1);
        s.Line(xc + w * 0.15, b - h * 0.3, xc + w * 0.15, t + h * 0.1);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x21D5: { // up-down double arrow: two shafts between open heads
        const double head = w * 0.35;
        s.Line(xc - w * 0.15, b + head, xc - w * 0.15, t - head);
        s.Line(xc + w * 0.15, b + head, xc + w * 0.15, t - head);
        s.Poly({l, t - head, xc, t, r, t - head}, false);
        s.Poly({l, b + head, xc, b, r, b + head}, false);
        s.Paint(LfFigure::Stroke);
        break;
    }
    case 0x21C4:   // right arrow over left arrow
    case 0x21C6: { // left arrow over right arrow
        const bool rightAbove = sign == 0x21C4;
        s.Arrow(rightAbove ? l : r, yc + h * 0.2, rightAbove ? r : l, yc + h * 0.2, false);
        s.Arrow(rightAbove ? r : l, yc - h * 0.2, rightAbove ? l : r, yc - h * 0.2, false);
        s.Paint(LfFigure::Stroke);
        break;
    }
    case 0x2218: // ring operator
    case 0x25E6: // white bullet
        s.Circle(xc, yc, rad * 0.35);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x25CF: // black circle
        s.Circle(xc, yc, rad * 0.7);
        s.Paint(LfFigure::Fill);
        break;
    case 0x20DD: // enclosing circle
        s.Circle(xc, yc, rad);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x2299: // circled dot
        s.Circle(xc, yc, rad);
        s.Paint(LfFigure::Stroke);
        dot(xc, yc);
        s.Paint(LfFigure::Fill);
        break;
    case 0x2296: // circled minus
        s.Circle(xc, yc, rad);
        s.Line(xc - rad, yc, xc + rad, yc);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x2298: // circled slash
        s.Circle(xc, yc, rad);
        s.Line(xc - rad * 0.7, yc - rad * 0.7, xc + rad * 0.7, yc + rad * 0.7);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x25A0: // black square
        s.Square(std::min(w, h) * 0.8);
        s.Paint(LfFigure::Fill);
        break;
    case 0x25A1: // white square
        s.Square(std::min(w, h) * 0.8);
        s.Paint(LfFigure::Stroke);
        break;
    // Wingdings' boxes, marks, circles and diamonds
    case 0x25FB: // white medium square
        s.Square(std::min(w, h) * 0.8);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x2751:   // white square with a shadow below and to the right
    case 0x2752: { // and with one above and to the right
        const double side = std::min(w, h) * 0.8, a = side / 2, d = side * 0.15;
        s.Square(side);
        s.Paint(LfFigure::Stroke);
        // The shadow runs along the bottom (or top) edge and up (or down) the right one.
        const bool below = sign == 0x2751;
        const double y0 = below ? yc - a : yc + a;         // the edge it runs along
        const double y1 = below ? y0 - d : y0 + d;         // its outer side
        const double y2 = below ? yc + a - d : yc - a + d; // where it ends on the right
        s.Poly({xc - a + d, y0, xc - a + d, y1, xc + a + d, y1, xc + a + d, y2, xc + a, y2, xc + a, y0}, true);
        s.Paint(LfFigure::Fill);
        break;
    }
    case 0x2327:    // X in a rectangle box
    case 0x1F5F7:   // ballot box with an X
    case 0x1F5F9: { // ballot box with a check mark
        const double side = std::min(w, h) * 0.8;
        s.Square(side);
        if (sign == 0x1F5F9)
            s.Check(side * 0.8);
        else
            s.Cross(side * 0.8);
        s.Paint(LfFigure::Stroke);
        break;
    }
    case 0x2714: // heavy check mark
        s.Check(std::min(w, h));
        s.Paint(LfFigure::Stroke);
        break;
    case 0x1F5F6: // ballot X
        s.Cross(std::min(w, h));
        s.Paint(LfFigure::Stroke);
        break;
    case 0x26AA: // medium white circle
        s.Circle(xc, yc, rad * 0.8);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x25C6: // black diamond
        s.Diamond(xc, yc, rad * 0.9, rad * 0.9);
        s.Paint(LfFigure::Fill);
        break;
    case 0x2B25: // black medium diamond
        s.Diamond(xc, yc, rad * 0.7, rad * 0.7);
        s.Paint(LfFigure::Fill);
        break;
    case 0x2B27: // black medium lozenge
        s.Diamond(xc, yc, rad * 0.5, rad * 0.8);
        s.Paint(LfFigure::Fill);
        break;
    case 0x29EB: // black lozenge
        s.Diamond(xc, yc, rad * 0.6, rad);
        s.Paint(LfFigure::Fill);
        break;
    case 0x2756: // black diamond minus white X: four small diamonds
        for (const auto& [dx, dy] : {std::pair{-0.5, 0.0}, {0.5, 0.0}, {0.0, -0.5}, {0.0, 0.5}})
            s.Diamond(xc + dx * rad, yc + dy * rad, rad * 0.45, rad * 0.45);
        s.Paint(LfFigure::Fill);
        break;
    case 0x21E6:   // white arrows: left,
    case 0x21E7:   // up,
    case 0x21E8:   // right
    case 0x21E9: { // and down
        static const double kPointing[4][2] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}};
        s.BlockArrow(kPointing[sign - 0x21E6][0], kPointing[sign - 0x21E6][1]);
        s.Paint(LfFigure::Stroke);
        break;
    }
    case 0x25C9: // fisheye
        s.Circle(xc, yc, rad * 0.9);
        s.Paint(LfFigure::Stroke);
        s.Circle(xc, yc, rad * 0.45);
        s.Paint(LfFigure::Fill);
        break;
    case 0x25CE: // bullseye
        s.Circle(xc, yc, rad * 0.9);
        s.Circle(xc, yc, rad * 0.5);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x2605: // black star
        s.Star(5, rad, rad * 0.38);
        s.Paint(LfFigure::Fill);
        break;
    case 0x2726: // black four-pointed star
        s.Star(4, rad, rad * 0.3);
        s.Paint(LfFigure::Fill);
        break;
    case 0x00B7: // middle dot
        dot(xc, yc);
        s.Paint(LfFigure::Fill);
        break;
    case 0x25AA: // small black square
        s.Square(std::min(w, h) * 0.6);
        s.Paint(LfFigure::Fill);
        break;
    case 0x25AB: // small white square
        s.Square(std::min(w, h) * 0.6);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x2213: // minus-or-plus
        s.Line(l, yc + h * 0.3, r, yc + h * 0.3);
        s.Line(l, yc - h * 0.1, r, yc - h * 0.1);
        s.Line(xc, yc - h * 0.4, xc, yc + h * 0.2);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x2243: // asymptotically equal: a tilde over a bar
        s.path.MoveTo(l, yc + h * 0.12);
        s.path.CurveTo(l + w * 0.35, yc + h * 0.42, r - w * 0.35, yc - h * 0.18, r, yc + h * 0.12);
        s.Line(l, yc - h * 0.18, r, yc - h * 0.18);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x2262: // not identical: three bars, struck through
        for (double y : {yc + h * 0.25, yc, yc - h * 0.25})
            s.Line(l, y, r, y);
        s.Line(xc - w * 0.25, b - h * 0.05, xc + w * 0.25, t + h * 0.05);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x2235: // because: two dots over one
        dot(l + w * 0.15, t - h * 0.2);
        dot(r - w * 0.15, t - h * 0.2);
        dot(xc, b + pen);
        s.Paint(LfFigure::Fill);
        break;
    case 0x22BB: // exclusive or: a vee over a bar
        s.Poly({l, t, xc, b + h * 0.2, r, t}, false);
        s.Line(l, b, r, b);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x2285: // not a superset
        s.path.MoveTo(l, t - h * 0.1);
        s.path.LineTo(xc, t - h * 0.1);
        s.path.CurveTo(r + w * 0.05, t - h * 0.1, r + w * 0.05, b + h * 0.1, xc, b + h * 0.1);
        s.path.LineTo(l, b + h * 0.1);
        s.Line(xc - w * 0.2, b - h * 0.1, xc + w * 0.2, t + h * 0.1);
        s.Paint(LfFigure::Stroke);
        break;
    case 0x2017: // double low line, the cell's width
        s.Line(s.cellLeft, b - h * 0.2, s.cellRight, b - h * 0.2);
        s.Line(s.cellLeft, b - h * 0.38, s.cellRight, b - h * 0.38);
        s.Paint(LfFigure::Stroke);
        break;
    default:
        return false;
    }
    return true;
}

bool HasSignFigure(char32_t sign) {
    LfFigure figure;
    return SignFigure(sign, {0, 0, 1, 1}, 0.1, figure);
}

} // namespace laserfold

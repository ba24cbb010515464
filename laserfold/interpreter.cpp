#include "laserfold/interpreter.h"

#include "codec/PclScanner.h"
#include "codec/SymbolSets.h"
#include "codec/WinAnsi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "laserfold/figures.h"
#include "laserfold/fonts.h"
#include "laserfold/graphics.h"
#include "laserfold/log.h"

namespace laserfold {

namespace {

constexpr int kCursorStackDepth = 20;

int ToInt(const std::string& v) {
    double d = std::strtod(v.c_str(), nullptr);
    if (!(d == d))
        return 0;
    if (d > 2147483647.0)
        return 2147483647;
    if (d < -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(d);
}
double ToReal(const std::string& v) { return std::strtod(v.c_str(), nullptr); }
long ToCount(const std::string& v) {
    double d = std::strtod(v.c_str(), nullptr);
    if (!(d > 0))
        return 0;
    if (d > 2147483647.0)
        return 2147483647L;
    return static_cast<long>(d);
}
bool Relative(const std::string& v) { return !v.empty() && (v[0] == '+' || v[0] == '-'); }

// The parameter character a handler takes: combined ones upper-cased, except after the single
// group character "(" (symbol sets keep their letter as written).
int Parameter(const pclscan::TEscape& e) {
    return e.combined && !(e.groupLength == 1 && e.group[0] == '(') ? e.parameter - 32 : e.parameter;
}

void Unrecognised(LfState& S, const std::string& group, const std::string& value, int param) {
    LF_TECH(S, "Unrecognised command <esc>%s%s%c", group.c_str(), value.c_str(), param);
}

void FlushUnderline(LfState& S) {
    if (!S.underlineOn || !S.underlineStarted)
        return;
    S.underlineStarted = false;
    if (S.X <= S.underlineX)
        return;
    LfFont* f = CurrentFont(S);
    double size = f ? FontSizePoints(S, *f) : 12.0;
    double t = S.unit * 0.05 * size / 72.0;
    double x0 = PdfX(S, S.underlineX);
    double y0 = PdfY(S, S.underlineY + 3 * t);
    PCL_CloseTextRun(S);
    LfPath rule;
    rule.Rect(x0, y0, (S.X - S.underlineX) * 72.0 / S.unit, t * 72.0 / S.unit);
    S.device->FillPath(rule, LfFillRule::NonZero);
    S.marked = true;
}

// Cursor commands: close the run, end a raster graphic, draw a pending underline.
void BeforeMove(LfState& S) {
    PCL_CloseTextRun(S);
    if (S.raster.inProgress)
        PCL_EndRaster(S);
    FlushUnderline(S);
}

void ClampX(LfState& S) {
    if (S.X < S.leftMargin)
        S.X = S.leftMargin;
}

// A cursor command that moves along the line or across it: as BeforeMove, except that an underline
// goes on over a move to the right on the same line (the printer underlines the gap too); a move
// back, or to another line, ends it where the cursor was.
void MoveCursor(LfState& S, double x, double y) {
    PCL_CloseTextRun(S);
    if (S.raster.inProgress)
        PCL_EndRaster(S);
    if (S.printDirection != 0 || x < S.X || std::fabs(y - S.Y) > 0.01)
        FlushUnderline(S);
    S.X = x;
    S.Y = y;
}

void SetOrientation(LfState& S, int orientation) {
    if (S.page.orientation == orientation)
        return;
    PCL_EndMarkedPage(S);
    PCL_SetPage(S, S.page.sizeIndex, orientation);
    S.leftMargin = 0;
    S.rightMargin = -1;
    // The printer sets the new orientation's text area afresh: a top margin of 0 left by the page
    // before would put this one's first line half an inch too high.
    S.topMargin = S.unit / 2;
    S.X = 0;
    PCL_FirstBaseline(S);
    PCL_ClearAutomaticOverlay(S);
    PCL_ResetHPGL2(S);
}

void SetPageSize(LfState& S, int pclValue) {
    int index = PageSizeFromPcl(pclValue);
    if (index < 0)
        index = S.opt.defaultSize;
    PCL_EndMarkedPage(S);
    PCL_SetPage(S, index, S.page.orientation);
    S.leftMargin = 0;
    S.rightMargin = -1;
    S.topMargin = S.unit / 2;
    S.X = 0;
    PCL_FirstBaseline(S);
    PCL_ClearAutomaticOverlay(S);
}

void PageLength(LfState& S, int lines) {
    if (lines <= 0)
        return;
    double length = lines * S.VMI * 72.0;
    if (length > PageHeight(S) + 7.2) {
        int size = 0;
        if (S.page.orientation == 1) {
            if (length > 612)
                size = 27;
            else if (length > 595.28)
                size = 3;
        } else {
            if (length > 1008)
                size = 27;
            else if (length > 792)
                size = 3;
        }
        if (size) {
            LF_TECH(S, "<esc>&l%iP changing to page size %i", lines, size);
            SetPageSize(S, size);
        }
    }
    S.leftMargin = 0;
}

void UnitOfMeasure(LfState& S, double unit) {
    if (unit <= 0.1)
        return;
    if (std::fabs(unit - S.unit) > S.unit * 0.01) {
        double k = unit / S.unit;
        S.topMargin *= k;
        S.X *= k;
        S.Y *= k;
        // Everything else held in units keeps its place on the sheet as well.
        S.leftMargin *= k;
        if (S.rightMargin >= 0)
            S.rightMargin *= k;
        S.rectW *= k;
        S.rectH *= k;
        S.underlineX *= k;
        S.underlineY *= k;
        for (auto& p : S.cursorStack) {
            p.first *= k;
            p.second *= k;
        }
    }
    S.unit = unit;
}

void RectangleFill(LfState& S, int type) {
    PCL_CloseTextRun(S);
    double dx = S.rectW, dy = S.rectH;
    switch (S.printDirection) {
    case 1: {
        double t = dx;
        dx = dy;
        dy = -t;
        break;
    }
    case 2:
        dx = -dx;
        dy = -dy;
        break;
    case 3: {
        double t = dx;
        dx = -dy;
        dy = t;
        break;
    }
    default:
        break;
    }
    double x0 = S.X, x1 = S.X + dx, y0 = S.Y, y1 = S.Y + dy;
    if (x1 < x0)
        std::swap(x0, x1);
    if (y1 < y0)
        std::swap(y0, y1);
    double printable = PageWidth(S) - S.page.logicalLeft - 12.1;
    double px0 = x0 * 72.0 / S.unit, px1 = x1 * 72.0 / S.unit;
    if (px0 > printable)
        return;
    if (px1 > printable)
        px1 = printable;
    // Nothing outside the sheet can show; clipping also bounds the hatch lines.
    double py0 = y0 * 72.0 / S.unit, py1 = y1 * 72.0 / S.unit;
    if (px0 < -S.page.logicalLeft)
        px0 = -S.page.logicalLeft;
    if (py0 < -S.regTop - 1)
        py0 = -S.regTop - 1;
    if (py1 > PageHeight(S) + 1)
        py1 = PageHeight(S) + 1;
    double w = px1 - px0, h = py1 - py0;
    if (!(w > 0) || !(h > 0))
        return;
    const LfRect rect{S.page.logicalLeft + S.regLeft + px0, PageHeight(S) - S.regTop - py1, w, h};
    // Fills go beneath the page's text, so that text drawn before them stays readable; a white
    // rule is opaque and covers what is under it.
    LfFill fill;
    LfLayer layer = LfLayer::Underlay;
    switch (type) {
    case 0:
        fill = LfFill::SolidIn(PCL_ActiveColour(S));
        break;
    case 1:
        fill.kind = LfFill::White;
        layer = LfLayer::Page;
        break;
    case 2: {
        // Shading 100% is solid black, as a printer fills it (rules are often drawn that way).
        int level = S.areaFillId;
        if (level > 0 && level < 100)
            fill = LfFill::ShadeOf(level);
        break;
    }
    case 3:
        fill = LfFill::PatternOf(LfFill::Hatch, S.areaFillId);
        break;
    case 4:
        fill = LfFill::PatternOf(LfFill::UserPattern, S.areaFillId);
        break;
    case 5:
        fill = LfFill::PatternOf(LfFill::CurrentPattern, S.areaFillId);
        break;
    default:
        return;
    }
    S.device->FillRect(rect, PCL_WithTransparency(S, fill), layer);
    S.marked = true;
}

void SkipToEscape(LfState& S) {
    for (int c = S.input->Peek(); c >= 0 && c != 27; c = S.input->Peek())
        S.input->Get();
}

void UniversalExit(LfState& S) {
    PCL_EndMarkedPage(S);
    SkipToEscape(S); // job-language lines up to the next escape are not PCL
    UnitOfMeasure(S, 300.0);
}

void EscapeAmpersand(LfState& S, const std::string& g, const std::string& v, int p) {
    char sub = g[1];
    if (sub == 'l') {
        int n = ToInt(v);
        switch (p) {
        case 'A':
            PCL_CloseTextRun(S);
            SetPageSize(S, n);
            return;
        case 'C':
            S.VMI = ToReal(v) / 48.0;
            return;
        case 'D':
            if (n == 0)
                S.VMI = 0;
            else if (n == 1 || n == 2 || n == 3 || n == 4 || n == 6 || n == 8 || n == 12 || n == 16 || n == 24 ||
                     n == 48)
                S.VMI = 1.0 / n;
            return;
        case 'E': {
            double top = ToReal(v) * S.VMI * S.unit;
            if (top * 72.0 / S.unit < PageHeight(S) - S.opt.bottomMargin + 10) {
                // Only a cursor still at the first line of a job that has printed nothing
                // since the reset moves with the margin; otherwise (after a form feed too) it
                // stays where it is, as the printer keeps it.
                const bool atFirstLine = std::fabs(S.Y - (S.topMargin + 0.75 * S.VMI * S.unit)) < 0.5;
                if (!S.marked && S.pageCount == S.pagesAtReset && atFirstLine) {
                    BeforeMove(S);
                    S.Y += top - S.topMargin;
                }
                S.topMargin = top;
            }
            return;
        }
        case 'F':
        case 'L':
        case 'G':
        case 'T':
        case 'X':
            return;
        case 'H':
            PCL_CloseTextRun(S);
            PCL_EndMarkedPage(S);
            if (n >= 1)
                PCL_FirstBaseline(S);
            return;
        case 'O':
            PCL_CloseTextRun(S);
            SetOrientation(S, (n == 1 || n == 3) ? 1 : 0);
            return;
        case 'P':
            PCL_CloseTextRun(S);
            PageLength(S, n);
            return;
        case 'S':
            if (n >= 0 && n <= 2) {
                if (n != S.duplex && S.marked)
                    PCL_NewPage(S);
                S.duplex = n;
            }
            return;
        case 'U':
            S.regLeft = ToReal(v) / 10.0;
            return;
        case 'Z':
            S.regTop = ToReal(v) / 10.0;
            return;
        default:
            break;
        }
    } else if (sub == 'a') {
        double d = ToReal(v);
        bool rel = Relative(v);
        switch (p) {
        case 'C':
        case 'H': {
            const double step = p == 'C' ? d * S.HMI * S.unit : d * S.unit / 720.0;
            MoveCursor(S, rel ? std::max(S.X + step, S.leftMargin) : step, S.Y);
            return;
        }
        case 'R':
            MoveCursor(S, S.X,
                       rel ? S.Y + d * S.VMI * S.unit : S.topMargin + 0.75 * S.VMI * S.unit + d * S.VMI * S.unit);
            return;
        case 'V':
            MoveCursor(S, S.X, rel ? S.Y + d * S.unit / 720.0 : S.topMargin + d * S.unit / 720.0);
            return;
        case 'L':
            PCL_CloseTextRun(S);
            S.leftMargin = d * S.HMI * S.unit;
            if (S.leftMargin < 0)
                S.leftMargin = 0;
            if (S.X < S.leftMargin)
                S.X = S.leftMargin;
            return;
        case 'M':
            // The right edge of column #.
            S.rightMargin = d < 0 ? -1 : (d + 1) * S.HMI * S.unit;
            return;
        case 'G':
            PCL_CloseTextRun(S);
            PCL_EndMarkedPage(S);
            return;
        case 'P': {
            PCL_CloseTextRun(S);
            int deg = ToInt(v) % 360;
            if (deg < 0)
                deg += 360;
            S.printDirection = deg / 90;
            return;
        }
        default:
            break;
        }
    } else if (sub == 'k') {
        switch (p) {
        case 'H':
            PCL_CloseTextRun(S);
            S.HMI = ToReal(v) / 120.0;
            S.userHMI = true;
            return;
        case 'G': {
            int n = ToInt(v);
            if (n >= 0 && n <= 3)
                S.lineTermination = n;
            return;
        }
        case 'S': {
            int n = ToInt(v);
            double pitch = n == 0 ? 10.0 : n == 2 ? 16.67 : n == 4 ? 12.0 : 0;
            if (pitch > 0) {
                PCL_CloseTextRun(S);
                S.primary.pitch = pitch;
                S.secondary.pitch = pitch;
                PCL_Reselect(S);
            }
            return;
        }
        default:
            break;
        }
    } else if (sub == 'u' && p == 'D') {
        PCL_CloseTextRun(S);
        UnitOfMeasure(S, ToReal(v));
        return;
    } else if (sub == 'f') {
        switch (p) {
        case 'S': {
            int n = ToInt(v);
            if (n == 0) {
                if (S.cursorStack.size() >= kCursorStackDepth)
                    LF_TECH(S, "Attempt to overflow push cursor stack!");
                else
                    S.cursorStack.emplace_back(S.X, S.Y);
            } else if (n == 1) {
                if (S.cursorStack.empty()) {
                    LF_TECH(S, "Attempt to underflow pop cursor stack");
                } else {
                    BeforeMove(S);
                    S.X = S.cursorStack.back().first;
                    S.Y = S.cursorStack.back().second;
                    S.cursorStack.pop_back();
                }
            }
            return;
        }
        case 'Y':
            PCL_MacroId(S, ToInt(v));
            return;
        case 'X':
            if (const auto op = pclmacro::DecodeOp(ToInt(v)))
                PCL_MacroControl(S, *op);
            return;
        default:
            break;
        }
    } else if (sub == 'd') {
        if (p == 'D') {
            // The underline starts where it is switched on, so that a move to the right before
            // the text is underlined too.
            if (!S.underlineOn || !S.underlineStarted) {
                S.underlineStarted = true;
                S.underlineX = S.X;
                S.underlineY = S.Y;
            }
            S.underlineOn = true;
            return;
        }
        if (p == '@') {
            FlushUnderline(S);
            S.underlineOn = false;
            return;
        }
    } else if (sub == 'p') {
        switch (p) {
        case 'X': {
            long n = ToCount(v);
            for (long i = 0; i < n; ++i) {
                int c = S.input->Get();
                if (c < 0)
                    break;
                PDF_TextOut(S, c);
            }
            return;
        }
        case 'C':
        case 'P':
        case 'I':
            PCL_CloseTextRun(S);
            return;
        case 'S': {
            int n = ToInt(v);
            if (n >= 0 && n <= 32767)
                S.pendingColourMode = 0;
            return;
        }
        default:
            break;
        }
    } else if (sub == 's' && p == 'C') {
        S.wrapLines = ToInt(v) == 0;
        return;
    } else if (sub == 't' && p == 'P') {
        return;
    } else if (sub == 'n' && p == 'W') {
        PCL_SkipData(S, ToCount(v));
        return;
    }
    Unrecognised(S, g, v, p);
}

void EscapeStar(LfState& S, const std::string& g, const std::string& v, int p) {
    char sub = g[1];
    if (sub == 'p') {
        double d = ToReal(v);
        bool rel = Relative(v);
        switch (p) {
        case 'X':
            MoveCursor(S, rel ? std::max(S.X + d, S.leftMargin) : std::max(d, 0.0), S.Y);
            return;
        case 'Y':
            MoveCursor(S, S.X, rel ? S.Y + d : S.topMargin + d);
            return;
        case 'Q':
        case 'R':
            return;
        default:
            break;
        }
    } else if (sub == 'c') {
        switch (p) {
        case 'A':
            S.rectW = ToReal(v) * S.unit / 300.0;
            return;
        case 'B':
            S.rectH = ToReal(v) * S.unit / 300.0;
            return;
        case 'H':
            S.rectW = ToReal(v) * S.unit / 720.0;
            return;
        case 'V':
            S.rectH = ToReal(v) * S.unit / 720.0;
            return;
        case 'P':
            RectangleFill(S, ToInt(v));
            return;
        case 'G':
            S.areaFillId = ToInt(v);
            return;
        case 'D':
            S.currentFontId = ToInt(v);
            return;
        case 'E':
            S.currentCharCode = ToInt(v);
            return;
        case 'F':
            PCL_FontControl(S, ToInt(v));
            return;
        case 'K':
        case 'L':
        case 'T':
        case 'X':
        case 'Y':
            PCL_PictureFrame(S, p, ToReal(v));
            return;
        case 'W':
            PCL_SkipData(S, ToCount(v));
            return;
        default:
            break;
        }
    } else if (sub == 'b') {
        switch (p) {
        case 'M':
            PCL_RasterCompression(S, ToInt(v));
            return;
        case 'W':
            PCL_RasterData(S, ToCount(v));
            return;
        case 'Y':
            PCL_RasterOffset(S, ToCount(v));
            return;
        default:
            break;
        }
    } else if (sub == 'r') {
        switch (p) {
        case 'A':
            PCL_StartRaster(S, ToInt(v) == 0);
            return;
        case 'B':
            PCL_EndRaster(S);
            return;
        case 'C':
            PCL_EndRasterResetCompression(S);
            return;
        case 'F':
            PCL_RasterPresentation(S, ToInt(v));
            return;
        case 'S':
            PCL_RasterSourceWidth(S, ToInt(v));
            return;
        case 'T':
            PCL_RasterSourceHeight(S, ToInt(v));
            return;
        case 'U': {
            int n = ToInt(v);
            if (n == 1 || n == 3 || n == -3)
                S.pendingColourMode = n;
            else
                LF_TECH(S, "Unsupported Simple Colour Mode %i", n);
            return;
        }
        default:
            break;
        }
    } else if (sub == 't') {
        if (p == 'R') {
            PCL_RasterResolution(S, ToInt(v));
            return;
        }
        if (p == 'J')
            return;
    } else if (sub == 'v') {
        switch (p) {
        case 'A':
        case 'B':
        case 'C':
            return;
        case 'I':
            PCL_CloseTextRun(S);
            return;
        case 'N':
            S.srcTransparency = ToInt(v);
            return;
        case 'O':
            S.patTransparency = ToInt(v);
            return;
        case 'T':
            S.patternType = ToInt(v);
            return;
        case 'S':
            PCL_CloseTextRun(S);
            S.colourMode = S.pendingColourMode;
            S.colourIndex = ToInt(v);
            return;
        case 'W': {
            long n = ToCount(v);
            if (n == 6) {
                std::string data = PCL_ReadData(S, 6);
                if (data.size() == 6)
                    PCL_ConfigureImageData(S, reinterpret_cast<const unsigned char*>(data.data()));
            } else {
                PCL_SkipData(S, n);
            }
            return;
        }
        default:
            break;
        }
    } else if (sub == 'l' && p == 'O') {
        PCL_EndRaster(S);
        LF_TECH(S, "Windows imaging logical operator");
        return;
    } else if (sub == 'o' && p == 'W') {
        PCL_SkipData(S, ToCount(v));
        return;
    }
    Unrecognised(S, g, v, p);
}

void EscapePercent(LfState& S, const std::string& g, const std::string& v, int p) {
    if (p == 'X' && ToInt(v) == -12345) {
        PCL_CloseTextRun(S);
        UniversalExit(S);
        return;
    }
    if (p == 'B') {
        PCL_CloseTextRun(S);
        if (S.opt.i2) {
            SkipToEscape(S);
            LogTechOnce(S, onceHpgl2, "Warning file contains HP-GL/2 vector graphics instructions");
        } else {
            PCL_EnterHPGL2(S, ToInt(v));
        }
        return;
    }
    if (p == 'A') {
        if (S.opt.i2)
            PCL_CloseTextRun(S);
        else
            PCL_ReturnFromHPGL2(S, ToInt(v));
        return;
    }
    Unrecognised(S, g, v, p);
}

void Execute(LfState& S, const std::string& group, const std::string& value, int param) {
    if (S.macros.recording)
        PCL_RecordEscape(S, group, value, param);
    else
        ProcessEscapeCode(S, group, value, param);
}

void TwoCharacter(LfState& S, int c) {
    if (S.macros.recording) {
        PCL_RecordEscape(S, std::string(), std::string(), c);
        return;
    }
    switch (c) {
    case '9':
        PCL_CloseTextRun(S);
        S.leftMargin = 0;
        S.rightMargin = -1;
        return;
    case '=':
        PCL_LineFeed(S, 0.5);
        return;
    case 'E':
        PCL_Reset(S);
        return;
    case 'Y':
    case 'Z':
        return;
    default:
        Unrecognised(S, std::string(), std::string(), c);
        return;
    }
}

void ParseEscape(LfState& S) {
    LfInput& in = *S.input;
    pclscan::TEscapeReader reader;
    pclscan::TEscape e;
    while (reader.Next(in, e)) {
        switch (e.kind) {
        case pclscan::TEscapeKind::TwoCharacter:
            TwoCharacter(S, e.parameter);
            return;
        case pclscan::TEscapeKind::NotASequence:
            // The ESC is dropped and the byte is ordinary input. A macro being recorded keeps
            // the ESC as it came.
            if (S.macros.recording)
                PCL_RecordByte(S, 27);
            return;
        case pclscan::TEscapeKind::GroupMismatch: {
            const std::string group(e.Group()), value(e.Value());
            LF_TECH(S, "ParseComplexEscapeCode RTL logic failed for <esc>%s%s%c with %c%c", group.c_str(),
                    value.c_str(), Parameter(e), group[0], e.next < 0 ? ' ' : e.next);
            return;
        }
        case pclscan::TEscapeKind::Command:
            break;
        }
        Execute(S, std::string(e.Group()), std::string(e.Value()), Parameter(e));
        if (S.stopLoop)
            return;
    }
}

double GlyphAdvance(LfState& S, const LfFont& f, int widthCode, int code) {
    double inches;
    if (f.spacing == 1 && code != 32 && FontWidth(S, f, widthCode, inches))
        return inches * S.unit;
    // A character the face's table lacks (Roman-8 has no Greek, dagger or dashes) takes the
    // face's own width for it, or its usual width.
    if (f.spacing == 1 && code != 32)
        if (const double em = MissingCharWidth(f, TextCharacter(ActiveRequest(S).symbolSet, code)); em > 0)
            return em * FontSizePoints(S, f) / 72.0 * S.unit;
    return S.HMI * S.unit;
}

void OpenRun(LfState& S, const LfFont& f, int position) {
    // Shaded text is drawn beneath the page, as shaded fills are.
    const bool shaded = S.patternType == 2 && S.areaFillId >= 1 && S.areaFillId <= 99;
    const LfColour colour = PCL_ActiveColour(S);
    LfTextStart run;
    run.font = &f;
    run.fontIndex = position;
    run.size = FontSizePoints(S, f);
    run.x = PdfX(S, S.X);
    run.y = PdfY(S, S.Y);
    run.direction = S.printDirection;
    run.fill = PCL_WithTransparency(S, shaded ? LfFill::ShadeOf(S.areaFillId, colour) : LfFill::SolidIn(colour));
    run.layer = shaded ? LfLayer::Underlay : LfLayer::Page;
    run.hmi = S.HMI;
    run.ownAdvance = FontOwnAdvance(S, f);
    run.invisible = S.hpgl.strokedLabel;
    S.run.open = true;
    S.run.font = position;
    S.run.x = run.x;
    S.run.y = run.y;
    S.run.pointsPerUnit = 72.0 / S.unit;
    S.device->BeginText(run);
}

} // namespace

// ------------------------------------------------------------------------------------------

const LfPageSize kPageSizes[13] = {{522.0, 756.0},   {612.0, 792.0},    {612.0, 1008.0}, {792.0, 1224.0},
                                   {595.28, 841.88}, {841.88, 1190.55}, {279.0, 540.0},  {297.0, 684.0},
                                   {311.81, 623.62}, {459.21, 649.13},  {498.9, 708.66}, {396.0, 612.0},
                                   {420.95, 595.28}};

int PageSizeFromPcl(int value) {
    switch (value) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
        return 2;
    case 6:
        return 3;
    case 26:
        return 4;
    case 27:
        return 5;
    case 80:
        return 6;
    case 81:
        return 7;
    case 90:
        return 8;
    case 91:
        return 9;
    case 100:
        return 10;
    case 15:
        return 11;
    case 25:
        return 12;
    default:
        return -1;
    }
}

LfPageSetup PageSetupOf(int sizeIndex, int orientation) {
    const LfPageSize& size = kPageSizes[sizeIndex];
    LfPageSetup setup;
    setup.sizeIndex = sizeIndex;
    setup.orientation = orientation;
    setup.width = orientation ? size.height : size.width;
    setup.height = orientation ? size.width : size.height;
    setup.logicalLeft = orientation ? 60 * 72.0 / 300 : 17.01;
    return setup;
}

void PCL_SetPage(LfState& S, int sizeIndex, int orientation) {
    if (S.page.sizeIndex == sizeIndex && S.page.orientation == orientation)
        return;
    S.page = PageSetupOf(sizeIndex, orientation);
    S.device->ResizePage(S.page);
}

double PageWidth(const LfState& S) { return S.page.width; }
double PageHeight(const LfState& S) { return S.page.height; }
double PdfX(const LfState& S, double x) { return S.page.logicalLeft + S.regLeft + x * 72.0 / S.unit; }
double PdfY(const LfState& S, double y) { return PageHeight(S) - S.regTop - y * 72.0 / S.unit; }

LfFill PCL_WithTransparency(const LfState& S, LfFill fill) {
    fill.sourceTransparent = S.srcTransparency == 0;
    fill.patternTransparent = S.patTransparency == 0;
    return fill;
}

LfColour PCL_ActiveColour(LfState& S) {
    const int idx = ((S.colourIndex % 8) + 8) % 8;
    LfColour c;
    if (S.colourMode == 1) {
        if ((S.colourIndex & 1) == 0)
            LF_TECH(S, "Ignoring Pen %i for COLOUR_SIMPLE_BW", S.colourIndex);
    } else if (S.colourMode == 3) {
        if (idx != 0)
            c = LfColour{LfColour::Rgb, static_cast<uint8_t>(idx)};
    } else if (S.colourMode == -3) {
        LF_TECH(S, "Using COLOUR_SIMPLE_CMY");
        if (idx != 7)
            c = LfColour{LfColour::Cmy, static_cast<uint8_t>(idx)};
    } else if (S.colourMode == 0) {
        c.model = LfColour::Palette;
    }
    return c;
}

std::string PCL_ReadData(LfState& S, long n) {
    std::string data;
    if (n <= 0 || !S.input)
        return data;
    data.reserve(static_cast<size_t>(n < 65536 ? n : 65536));
    for (long i = 0; i < n; ++i) {
        int c = S.input->Get();
        if (c < 0) {
            S.endOfInput = true;
            break;
        }
        data += static_cast<char>(c);
    }
    return data;
}

void PCL_SkipData(LfState& S, long n) {
    if (!S.input)
        return;
    for (long i = 0; i < n; ++i) {
        if (S.input->Get() < 0) {
            S.endOfInput = true;
            break;
        }
    }
}

void PCL_CloseTextRun(LfState& S) {
    if (!S.run.open)
        return;
    if (S.run.pending)
        S.device->ShowGlyphs(S.run.glyphs, S.run.pending);
    S.device->EndText();
    S.run.open = false;
    S.run.font = -1;
    S.run.pending = 0;
}

void PCL_FirstBaseline(LfState& S) { S.Y = S.topMargin + 0.75 * S.VMI * S.unit; }

void PCL_BeginPage(LfState& S, const LfPageSetup& setup) {
    S.page = setup;
    S.marked = false;
    S.device->BeginPage(setup);
}

void PCL_EndPage(LfState& S) {
    // An empty page is dropped, unless it is the first.
    const bool keep = S.marked || S.pageCount == 0;
    S.device->EndPage(keep);
    if (!keep)
        return;
    ++S.pageCount;
    if (S.opt.pages)
        LogLine(S, logPlain, "End of page %i", S.pageCount);
}

void PCL_NewPage(LfState& S) {
    PCL_CloseTextRun(S);
    FlushUnderline(S);
    if (S.marked)
        PCL_AutomaticOverlay(S);
    PCL_CloseTextRun(S);
    PCL_EndPage(S);
    PCL_BeginPage(S, S.page);
    // The new page's first line is where the text goes on, at the same column (as a form feed
    // leaves it on the printer).
    PCL_FirstBaseline(S);
}

void PCL_EndMarkedPage(LfState& S) {
    if (S.marked)
        PCL_NewPage(S);
}

void PCL_CarriageReturn(LfState& S) {
    if (S.raster.inProgress) {
        LF_TECH(S, "Ignoring CR in raster graphics");
        return;
    }
    PCL_CloseTextRun(S);
    FlushUnderline(S);
    switch (S.printDirection) {
    case 0:
        S.X = S.leftMargin;
        break;
    case 1:
        S.Y = (PageHeight(S) - S.opt.bottomMargin) * S.unit / 72.0;
        break;
    case 2:
        S.X = (PageWidth(S) - 12.1) * S.unit / 72.0;
        break;
    default:
        S.Y = S.topMargin;
        break;
    }
}

void PCL_LineFeed(LfState& S, double fraction) {
    PCL_CloseTextRun(S);
    FlushUnderline(S);
    double d = S.VMI * S.unit * fraction;
    switch (S.printDirection) {
    case 0:
        S.Y += d;
        break;
    case 1:
        S.X += d;
        break;
    case 2:
        S.Y -= d;
        break;
    default:
        S.X -= d;
        break;
    }
    if (S.Y * 72.0 / S.unit > PageHeight(S) - S.opt.bottomMargin + 10) {
        PCL_NewPage(S);
        PCL_FirstBaseline(S);
    }
}

// PC-8's line and block characters (0xB0-0xDF) have no glyphs in the standard PDF fonts; they
// are drawn as rules that fill the character cell, so that boxes join from cell to cell and
// from line to line.
namespace {

constexpr int kPc8Set = 341;
const int kAlongX[4] = {1, 0, -1, 0}, kAlongY[4] = {0, 1, 0, -1};

bool IsPc8Graphic(int code) { return code >= 0xB0 && code <= 0xDF; }

// The PC-8 code of a box-drawing or block character, -1 for any other character.
int Pc8Code(char32_t c) {
    static const SymbolSetChart* const pc8 = FindSymbolSet(kPc8Set);
    if (c < 0x2500 || c > 0x259F || !pc8)
        return -1;
    return SymbolSetCode(*pc8, c);
}

// The arms of 0xB3-0xDA from the cell's middle: up, down, left, right; 0 none, 1 single, 2 double.
const char* const kPc8Arms[40] = {"1100", "1110", "1120", "2210", "0210", "0120", "2220", "2200", "0220", "2020",
                                  "2010", "1020", "0110", "1001", "1011", "0111", "1101", "0011", "1111", "1102",
                                  "2201", "2002", "0202", "2022", "0222", "2202", "0022", "2222", "1022", "2011",
                                  "0122", "0211", "2001", "1002", "0102", "0201", "2211", "1122", "1010", "0101"};

void DrawPc8Graphic(LfState& S, int code, double width, double size) {
    // The cell spans one line: from three quarters of the line spacing above the baseline to
    // a quarter below it.
    const double line = S.VMI * 72.0;
    const double x0 = PdfX(S, S.X), x1 = x0 + width, xc = (x0 + x1) / 2;
    const double base = PdfY(S, S.Y);
    const double top = base + 0.75 * line, bottom = base - 0.25 * line, yc = base + 0.25 * line;
    const auto box = [&](double x, double y, double w, double h) {
        LfPath rule;
        rule.Rect(x, y, w, h);
        S.device->FillPath(rule, LfFillRule::NonZero);
    };
    if (code <= 0xB2) {
        const double gray[3] = {0.75, 0.5, 0.25};
        LfPath cell;
        cell.Rect(x0, bottom, width, top - bottom);
        S.device->FillPathWith(cell, LfFillRule::NonZero, LfFill::GrayOf(gray[code - 0xB0]));
        return;
    }
    if (code >= 0xDB) {
        const double midY = (top + bottom) / 2;
        switch (code) {
        case 0xDB:
            box(x0, bottom, width, top - bottom);
            break;
        case 0xDC:
            box(x0, bottom, width, midY - bottom);
            break;
        case 0xDD:
            box(x0, bottom, xc - x0, top - bottom);
            break;
        case 0xDE:
            box(xc, bottom, x1 - xc, top - bottom);
            break;
        default:
            box(x0, midY, width, top - midY);
            break;
        }
        return;
    }
    const char* arms = kPc8Arms[code - 0xB3];
    const double t = std::max(0.3, size / 20.0); // a line's thickness
    const double gap = 1.5 * t;                  // half the distance of a double line's two strokes
    const auto reach = [&](char kind) { return kind == '2' ? gap + t / 2 : t / 2; };
    // Each arm runs past the middle by the crossing arms' reach, so corners close.
    const double overH = std::max(reach(arms[2]), reach(arms[3]));
    const double overV = std::max(reach(arms[0]), reach(arms[1]));
    for (int arm = 0; arm < 4; ++arm) {
        const char kind = arms[arm];
        if (kind == '0')
            continue;
        for (int stroke = 0; stroke < (kind == '2' ? 2 : 1); ++stroke) {
            const double offset = kind == '2' ? (stroke == 0 ? -gap : gap) : 0.0;
            switch (arm) {
            case 0:
                box(xc + offset - t / 2, yc - overH, t, top - yc + overH);
                break;
            case 1:
                box(xc + offset - t / 2, bottom, t, yc - bottom + overH);
                break;
            case 2:
                box(x0, yc + offset - t / 2, xc - x0 + overV, t);
                break;
            default:
                box(xc - overV, yc + offset - t / 2, x1 - xc + overV, t);
                break;
            }
        }
    }
}

// PC-8 gives the control codes pictures (faces, card suits, notes, arrows, triangles and the
// house at 0x7F). The text fonts have no glyphs there, so they are drawn as small shapes in the
// character cell. 0x15 (the section sign) is a text glyph and not among them.
bool IsPc8Picture(int code) { return (code < 0x20 && code != 0x15) || code == 0x7F; }

// What a figure stands for, which sets its pen and size: PC-8's pictures of the control codes and a
// picture face's pictures are drawn with a pen a fourteenth of the size, signs of text sets with
// one as thin as the faces' strokes; a picture face's pictures are larger than a capital.
enum class FigureKind { Pc8Picture, Sign, FacePicture };

// A sign drawn as a figure in the cell the character's advance gives it, if there is a figure of
// it; the text run before it ends.
void DrawSignFigure(LfState& S, char32_t sign, FigureKind kind, double width, double size) {
    LfFigure figure;
    const double pen = std::max(0.3, size / (kind == FigureKind::Sign ? 22.0 : 14.0));
    const LfSignCell cell{PdfX(S, S.X), PdfY(S, S.Y), width, size, kind == FigureKind::FacePicture ? 1.3 : 1.0};
    PCL_CloseTextRun(S);
    if (!SignFigure(sign, cell, pen, figure))
        return;
    S.device->DrawFigure(figure);
    S.marked = true;
}

} // namespace

double PCL_TextAdvance(LfState& S, int code) {
    code &= 0xff;
    LfFont* f = CurrentFont(S);
    if (!f)
        return 0;
    const int widthCode = FontSetTranslate(ActiveRequest(S).symbolSet, f->symbolSet, code) & 0xff;
    return GlyphAdvance(S, *f, widthCode, code);
}

void PDF_TextOut(LfState& S, int code) {
    code &= 0xff;
    if (S.wrapLines && S.rightMargin >= 0 && S.printDirection == 0 && S.X > S.leftMargin)
        if (LfFont* f = CurrentFont(S)) {
            // A character that would pass the right margin starts the next line.
            const int widthCode = FontSetTranslate(ActiveRequest(S).symbolSet, f->symbolSet, code) & 0xff;
            if (S.X + GlyphAdvance(S, *f, widthCode, code) > S.rightMargin + S.unit / 1000.0) {
                PCL_CarriageReturn(S);
                PCL_LineFeed(S, 1.0);
            }
        }
    if (S.underlineOn && !S.underlineStarted) {
        S.underlineStarted = true;
        S.underlineX = S.X;
        S.underlineY = S.Y;
    }
    LfFont* f = CurrentFont(S);
    if (!f) {
        LF_TECH(S, "PointToBestFont returned NULL in PDF_TextOut!");
        return;
    }
    const LfFont& R = ActiveRequest(S);
    int widthCode = FontSetTranslate(R.symbolSet, f->symbolSet, code) & 0xff;
    const int shown = TextTranslate(S, R.symbolSet, *f, code);
    const int writeCode = shown & 0xff;
    // Box drawings of any PC code page are PC-8's pictures.
    const int pc8 = R.symbolSet == kPc8Set ? code : Pc8Code(TextCharacter(R.symbolSet, code));
    const int symbolFont = shown < 0 ? SymbolFontPosition(S) : -1;
    const char32_t unicode = TextCharacter(R.symbolSet, code);
    const int symbolCode = symbolFont >= 0 ? SymbolFontCode(unicode) : -1;

    if (S.run.open && f->spacing == 1 && code == 32 && S.userHMI) {
        double space;
        if (FontWidth(S, *f, WidthTranslate(S, *f, 32) & 0xff, space)) {
            if (std::fabs(space - S.HMI) < 0.01) {
                LF_TECH(S, "PDF_TextOut: Prop font userdef HMI ignored (%.3f )", S.HMI);
            } else {
                LF_TECH(S, "PDF_TextOut: Prop font userdef HMI set (%.3f )", S.HMI);
                PCL_CloseTextRun(S);
            }
        }
    }

    // A letter with a mark the face's own set lacks is as wide as the letter.
    const int advanceCode = widthCode == 0 && code != 0 ? WidthStandIn(R.symbolSet, f->symbolSet, code) : widthCode;
    double advance = GlyphAdvance(S, *f, advanceCode, code);
    // A character only the Symbol font shows is drawn at Symbol's width; a proportional face with no
    // width of its own for it moves on by that width too.
    double symbolWidth = 0, own;
    if (symbolCode >= 0 && FontWidth(S, *S.fonts[size_t(symbolFont)], symbolCode, symbolWidth) && f->spacing == 1 &&
        !FontWidth(S, *f, advanceCode, own) && SignWidth(*f, unicode) == 0)
        advance = symbolWidth * S.unit;
    bool asText = f->fontId == -1 || (f->textFont && writeCode <= 127);
    // A character that starts past the logical page's right edge is not printed (one that starts
    // before it is printed whole, as the printer does); the cursor still moves.
    const bool pastEdge = S.printDirection == 0 && code != 32 &&
                          S.X > (PageWidth(S) - 2 * S.page.logicalLeft) * S.unit / 72.0 + S.unit / 100.0;
    if (pastEdge) {
        PCL_CloseTextRun(S);
    } else if (asText) {
        if (IsPc8Graphic(pc8)) {
            PCL_CloseTextRun(S);
            DrawPc8Graphic(S, pc8, advance * 72.0 / S.unit, FontSizePoints(S, *f));
            S.marked = true;
        } else if (R.symbolSet == kPc8Set && IsPc8Picture(code)) {
            DrawSignFigure(S, Pc8PictureCharacter(code), FigureKind::Pc8Picture, advance * 72.0 / S.unit,
                           FontSizePoints(S, *f));
            S.marked = true;
        } else if (FindFaceCoding(R.symbolSet) && !S.device->DrawsEveryCharacter() && HasSignFigure(unicode)) {
            // A picture the PDF font cannot show (it names a text face for Wingdings): its figure.
            DrawSignFigure(S, unicode, FigureKind::FacePicture, advance * 72.0 / S.unit, FontSizePoints(S, *f));
        } else if (code == 32 && !S.run.open) {
            // a blank only moves the cursor
        } else if (shown < 0 && symbolCode < 0 && (unicode == 0 || !S.device->DrawsEveryCharacter())) {
            // Nothing the PDF fonts can show: a geometric sign is drawn as a figure, any other
            // leaves its place blank, and what follows starts a run of its own at the cursor.
            DrawSignFigure(S, unicode, FigureKind::Sign, advance * 72.0 / S.unit, FontSizePoints(S, *f));
        } else {
            // A character only the Symbol font has stands in a run of its own, at the cursor,
            // which moves by the selected face's advance (Symbol's where a proportional face has none).
            const bool beyondPdf = shown < 0 && symbolCode < 0;
            const bool inSymbol = shown < 0 && !beyondPdf;
            const int runFont = inSymbol ? symbolFont : S.currentFont;
            // A selection that changed without closing the run (ESC(3@) starts a new one.
            if (S.run.open && S.run.font != runFont)
                PCL_CloseTextRun(S);
            if (!S.run.open)
                OpenRun(S, *S.fonts[size_t(runFont)], runFont);
            if (S.run.pending == std::size(S.run.glyphs)) {
                S.device->ShowGlyphs(S.run.glyphs, S.run.pending);
                S.run.pending = 0;
            }
            LfTextGlyph& glyph = S.run.glyphs[S.run.pending++];
            glyph.code = code;
            glyph.fontCode = widthCode;
            glyph.ansi = beyondPdf ? -1 : inSymbol ? symbolCode : writeCode;
            glyph.unicode = unicode;
            // Glyphs stand where the run's own advances put them: nothing moves the cursor in a run.
            glyph.x = S.run.x;
            glyph.y = S.run.y;
            glyph.advance = advance * S.run.pointsPerUnit;
            // The PDF narrows a Symbol sign wider than its advance to it.
            glyph.drawn = inSymbol && symbolWidth > 0 ? std::min(symbolWidth * 72.0, glyph.advance) : glyph.advance;
            S.run.x += kAlongX[S.printDirection & 3] * glyph.advance;
            S.run.y += kAlongY[S.printDirection & 3] * glyph.advance;
            S.marked = true;
            if (inSymbol)
                PCL_CloseTextRun(S);
        }
    } else {
        PCL_DrawGlyph(S, *f, widthCode);
    }

    switch (S.printDirection) {
    case 0:
        S.X += advance;
        break;
    case 1:
        S.Y -= advance;
        break;
    case 2:
        S.X -= advance;
        break;
    default:
        S.Y += advance;
        break;
    }
    S.lastAdvance = advance;
}

// ESC(s x1.y1.x2.y2 Z: dots from the margins' corner.
static void SignatureArea(LfState& S, const std::string& value) {
    double v[4] = {};
    std::size_t at = 0;
    for (double& n : v) {
        std::size_t end = value.find('.', at);
        n = ToInt(value.substr(at, end == std::string::npos ? std::string::npos : end - at)) * S.unit / 300.0;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    const double x1 = PdfX(S, S.leftMargin + v[0]), x2 = PdfX(S, S.leftMargin + v[2]);
    const double y1 = PdfY(S, S.topMargin + v[1]), y2 = PdfY(S, S.topMargin + v[3]);
    S.device->MarkSignatureArea({std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1)});
}

void ProcessEscapeCode(LfState& S, const std::string& group, const std::string& value, int param) {
    if (group == "(s" && param == 'Z') {
        SignatureArea(S, value);
        return;
    }
    if (group.empty()) {
        Unrecognised(S, group, value, param);
        return;
    }
    char g0 = group[0];
    if (g0 == '(' || g0 == ')') {
        if (!PCL_FontEscape(S, group, value, param))
            Unrecognised(S, group, value, param);
        return;
    }
    if (g0 == '%' && group.size() == 1) {
        EscapePercent(S, group, value, param);
        return;
    }
    if (group.size() == 2 && g0 == '&') {
        EscapeAmpersand(S, group, value, param);
        return;
    }
    if (group.size() == 2 && g0 == '*') {
        EscapeStar(S, group, value, param);
        return;
    }
    Unrecognised(S, group, value, param);
}

void PCL_Reset(LfState& S) {
    PCL_CloseTextRun(S);
    FlushUnderline(S);
    S.underlineOn = false;
    if (S.raster.inProgress)
        PCL_EndRaster(S);
    if (S.marked) {
        PCL_AutomaticOverlay(S);
        PCL_CloseTextRun(S);
        PCL_EndPage(S);
        PCL_BeginPage(S, PageSetupOf(S.opt.defaultSize, S.opt.defaultOrientation));
    }
    if (S.page.orientation != S.opt.defaultOrientation) {
        PCL_SetPage(S, S.page.sizeIndex, S.opt.defaultOrientation);
        LF_TECH(S, "PCL_Reset: Resetting orientation to %c", S.page.orientation ? 'L' : 'P');
    }
    PCL_ResetMacros(S);
    PCL_DeleteFonts(S, true);
    S.unit = 300.0;
    S.regLeft = S.regTop = 0;
    S.leftMargin = 0;
    S.rightMargin = -1;
    S.wrapLines = false;
    S.pagesAtReset = S.pageCount;
    S.topMargin = S.unit / 2;
    S.cursorStack.clear();
    PCL_ResetRaster(S);
    S.printDirection = 0;
    S.srcTransparency = S.patTransparency = S.patternType = 0;
    S.duplex = 0;
    S.lineTermination = S.opt.lineTermination;
    PCL_ResetFontSelection(S);
    S.colourMode = S.pendingColourMode = 1;
    S.colourIndex = 1;
    PCL_ResetHPGL2(S);
    S.X = S.leftMargin;
    PCL_FirstBaseline(S);
}

void PCL_Init(LfState& S) {
    PCL_BeginPage(S, PageSetupOf(S.opt.defaultSize, S.opt.defaultOrientation));
    PCL_InitFonts(S);
    PCL_ResetRaster(S);
    PCL_ResetHPGL2(S);
    PCL_Reset(S);
}

void PCL_FinishRun(LfState& S) {
    PCL_CloseTextRun(S);
    FlushUnderline(S);
    if (S.raster.inProgress)
        PCL_EndRaster(S);
    if (S.marked)
        PCL_AutomaticOverlay(S);
    PCL_CloseTextRun(S);
    PCL_EndPage(S);
}

void PCL_ByteLoop(LfState& S, LfInput& in) {
    LfInput* saved = S.input;
    S.input = &in;
    for (;;) {
        if (S.stopLoop)
            break;
        if (S.pageCount >= S.opt.maxPages && !S.macros.overlayPlaying)
            break;
        int c = in.Get();
        if (c < 0)
            break;
        if (S.macros.recording) {
            if (c == 27)
                ParseEscape(S);
            else
                PCL_RecordByte(S, c);
            continue;
        }
        switch (c) {
        case 27:
            ParseEscape(S);
            break;
        case 0:
            break;
        case 8: {
            PCL_CloseTextRun(S);
            LfFont* f = CurrentFont(S);
            double back = (f && f->spacing == 1) ? S.lastAdvance : S.HMI * S.unit;
            S.X -= back;
            ClampX(S);
            break;
        }
        case 9: {
            PCL_CloseTextRun(S);
            double step = S.HMI * S.unit;
            if (step > 0) {
                double n = std::nearbyint((S.X - S.leftMargin) / step);
                double stops = std::trunc(n / 8);
                S.X = S.leftMargin + step * (8 * stops + 8);
            }
            ClampX(S);
            break;
        }
        case 10:
            if (S.lineTermination >= 2)
                PCL_CarriageReturn(S);
            PCL_LineFeed(S, 1.0);
            break;
        case 12:
            if (S.raster.inProgress)
                PCL_EndRaster(S);
            if (S.lineTermination >= 2)
                PCL_CarriageReturn(S);
            // A form feed always ejects a sheet, even a blank one.
            S.marked = true;
            PCL_NewPage(S);
            break;
        case 13:
            PCL_CarriageReturn(S);
            if (S.lineTermination == 1 || S.lineTermination == 3)
                PCL_LineFeed(S, 1.0);
            break;
        case 14:
        case 15:
            PCL_CloseTextRun(S);
            S.secondaryActive = c == 14;
            PCL_Reselect(S);
            break;
        case 17:
        case 255: {
            LfFont* f = CurrentFont(S);
            if (f && f->textFont)
                break;
            PDF_TextOut(S, c);
            break;
        }
        default:
            PDF_TextOut(S, c);
            break;
        }
    }
    S.input = saved;
}

} // namespace laserfold

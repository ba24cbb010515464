#include "pcl/RasterDevice.h"

#include "codec/Shading.h"
#include "pcl/PageGeometry.h"
#include "laserfold/interpreter.h"
#include "laserfold/driver.h"
#include "laserfold/state.h"
#include "laserfold/streams.h"
#include "pcl/PageRender.h"
#include "pcl/PageSequence.h"

#include <QGlyphRun>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

using namespace laserfold;

namespace {

constexpr double kDpi = 300.0;
constexpr double kDots = kDpi / 72.0; // dots a point
// Where the viewer puts the PCL page's left edge, in dots from the sheet's, in either orientation;
// the interpreter's page space has it at the page setup's logical left, the printer's logical page.
constexpr double kViewerLeft = 50.0;
constexpr int kBandRows = 256;
constexpr double kThinnestPen = 3.0; // dots

// The gray a fill prints at, 0 black to 255 white; -1 for a hatch.
int GrayOf(const LfFill& fill) {
    switch (fill.kind) {
    case LfFill::Solid:
        return 0;
    case LfFill::White:
        return 255;
    case LfFill::Shade:
        return ShadingGray(fill.level);
    case LfFill::Gray:
        return std::clamp(int(std::lround(fill.gray * 255)), 0, 255);
    case LfFill::Hatch:
        return fill.id >= 1 && fill.id <= 6 ? -1 : 128;
    case LfFill::UserPattern:
    case LfFill::CurrentPattern:
        return 128;
    }
    return 0;
}

// Whether the dot (x, y) of the sheet carries ink for a fill of that gray (or hatch id). Hatches
// are anchored to the PCL page's corner, where the viewer puts it.
bool PatternInk(const LfFill& fill, int gray, int x, int y) {
    if (gray < 0)
        return HatchInk(fill.id, x - int(kViewerLeft), y);
    if (gray == 0)
        return true;
    if (gray >= 255)
        return false;
    return gray < ScreenThreshold(x, y);
}

constexpr int kSymbolTypeface = 302;
constexpr int kWingdingsTypeface = 31402 & 0xFFF;

// By the typeface family, the number's low twelve bits (4099 and 3 are both Courier).
QString FamilyFor(int typeface, int style, bool fixedPitch) {
    const bool condensed = style == 4 || style == 5;
    switch (typeface & 0xFFF) {
    case 3:
        return QStringLiteral("Nimbus Mono PS"); // Courier
    case 0:                                      // line printer
    case 6:
        return QStringLiteral("Liberation Mono"); // Letter Gothic
    case 5:                                       // Times Roman, CG Times
    case 101:                                     // Garamond
    case 517:
        return QStringLiteral("Nimbus Roman"); // Times New Roman
    case 4:                                    // Helvetica
    case 52:                                   // Univers
    case 17:                                   // CG Omega
    case 72:                                   // Antique Olive
    case 266:                                  // Albertus
    case 218:                                  // Arial
        return condensed ? QStringLiteral("Nimbus Sans Narrow") : QStringLiteral("Nimbus Sans");
    case 23: // CG Century Schoolbook
    case 44: // Clarendon
    case 127:
        return QStringLiteral("C059"); // New Century Schoolbook
    case 15:
        return QStringLiteral("P052"); // Palatino
    case 47:
    case 1988:
        return QStringLiteral("URW Bookman"); // ITC Bookman
    case 31:
        return QStringLiteral("URW Gothic"); // ITC Avant Garde
    case 20:                                 // Coronet
    case 201:                                // Marigold
    case 43:
        return QStringLiteral("Z003"); // ITC Zapf Chancery
    case kSymbolTypeface:
        return QStringLiteral("Standard Symbols PS"); // Symbol
    case kWingdingsTypeface:
        return QStringLiteral("Symbola"); // Wingdings' pictures, by their Unicode characters
    default:
        return fixedPitch ? QStringLiteral("Nimbus Mono PS") : QStringLiteral("Nimbus Sans");
    }
}

} // namespace

TFaceChoice NearestFace(int typeface, int style, int strokeWeight, bool fixedPitch) {
    TFaceChoice face;
    face.family = FamilyFor(typeface, style, fixedPitch);
    // The line printer's face is dark at any weight (as Laserfold's PDF draws it bold).
    face.bold = strokeWeight >= 2 || (typeface & 0xFFF) == 0;
    face.italic = style == 1 || style == 5;
    return face;
}

// ---------------------------------------------------------------- pages

TRasterDevice::TRasterDevice(const TRasterOptions& options) : options_(options) {}
TRasterDevice::~TRasterDevice() = default;

void TRasterDevice::BeginPage(const LfPageSetup& setup) {
    setup_ = setup;
    open_ = false;
}

void TRasterDevice::ResizePage(const LfPageSetup& setup) {
    setup_ = setup;
    if (!open_)
        return;
    // The content keeps its top-left corner.
    painter_.reset();
    QImage old = surface_;
    open_ = false;
    Open();
    painter_->save();
    painter_->resetTransform();
    painter_->drawImage(0, 0, old);
    painter_->restore();
}

void TRasterDevice::EndPage(bool keep) {
    if (Active() && keep) {
        Open();
        painter_.reset();
        done_ = true;
    } else if (!done_) {
        painter_.reset();
        open_ = false;
    }
}

void TRasterDevice::Open() {
    if (open_)
        return;
    open_ = true;
    const bool landscape = setup_.orientation == 1;
    const int tall = (options_.letter ? kLetterSheet : kLegalSheet).length;
    const int width = landscape ? tall : kPageBitmapWidth;
    const int height = landscape ? kLandscapeBitmapHeight : tall;
    const QImage::Format format = options_.depth == 8 ? QImage::Format_RGB32 : QImage::Format_Grayscale8;
    if (surface_.size() != QSize(width, height) || surface_.format() != format)
        surface_ = QImage(width, height, format);
    surface_.fill(Qt::white);
    page_ = QTransform(kDots, 0, 0, -kDots, kViewerLeft - setup_.logicalLeft * kDots, setup_.height * kDots);
    painter_ = std::make_unique<QPainter>(&surface_);
    const bool smooth = options_.depth == 8;
    painter_->setRenderHint(QPainter::Antialiasing, smooth);
    painter_->setRenderHint(QPainter::TextAntialiasing, smooth);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    state_ = TState{};
    saved_.clear();
    SetTransform(state_.user);
}

QPainter& TRasterDevice::Painter() {
    Open();
    return *painter_;
}

void TRasterDevice::SetTransform(const QTransform& user) { painter_->setWorldTransform(user * page_); }

QImage TRasterDevice::Picture() {
    if (!done_) {
        const bool was = drawing_;
        drawing_ = true;
        Open();
        drawing_ = was;
    }
    painter_.reset();
    if (surface_.format() != QImage::Format_Grayscale8)
        return surface_;
    if (options_.grayPicture) {
        // Made plain black and white as the packed page would be.
        const qsizetype bytes = surface_.sizeInBytes();
        uchar* dot = surface_.bits();
        for (qsizetype i = 0; i < bytes; ++i)
            dot[i] = uchar(0 - (dot[i] >> 7));
        return surface_;
    }
    // Every dot of a black-and-white page is black or white already: a dot is ink when its top bit
    // is clear, eight dots to a byte.
    const int width = surface_.width();
    QImage mono(width, surface_.height(), QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int y = 0; y < surface_.height(); ++y) {
        const uchar* in = surface_.constScanLine(y);
        uchar* out = mono.scanLine(y);
        std::memset(out, 0, size_t(mono.bytesPerLine()));
        int x = 0;
        for (; x + 8 <= width; x += 8, in += 8)
            *out++ = uchar(~((in[0] & 0x80) | (in[1] & 0x80) >> 1 | (in[2] & 0x80) >> 2 | (in[3] & 0x80) >> 3 |
                             (in[4] & 0x80) >> 4 | (in[5] & 0x80) >> 5 | (in[6] & 0x80) >> 6 | (in[7] & 0x80) >> 7));
        for (int bit = 0; x < width; ++x, ++bit, ++in)
            if (!(*in & 0x80))
                *out |= uchar(0x80 >> bit);
    }
    return mono;
}

// ---------------------------------------------------------------- colours and patterns

QColor TRasterDevice::ColourOf(const LfColour& colour) const {
    if (options_.depth != 8)
        return Qt::black;
    switch (colour.model) {
    case LfColour::Rgb:
        return QColor(colour.bits & 1 ? 255 : 0, colour.bits & 2 ? 255 : 0, colour.bits & 4 ? 255 : 0);
    case LfColour::Cmy:
        return QColor(colour.bits & 1 ? 0 : 255, colour.bits & 2 ? 0 : 255, colour.bits & 4 ? 0 : 255);
    case LfColour::Black:
    case LfColour::Palette:
        break;
    }
    return Qt::black;
}

// Patterns are laid on the sheet's dots whatever the user space: the brush's texture is one tile
// of the screen, kept to the dots by undoing the painter's transform.
QBrush TRasterDevice::BrushOf(const LfFill& fill) const {
    const int gray = GrayOf(fill);
    const QColor ink = ColourOf(fill.colour);
    if (gray == 0)
        return QBrush(ink);
    if (gray >= 255)
        return QBrush(Qt::white);
    const int tile = gray < 0 ? kHatchTile : kShadingScreen;
    QImage texture(tile, tile, QImage::Format_ARGB32_Premultiplied);
    const QRgb paper = fill.patternTransparent ? qRgba(0, 0, 0, 0) : qRgb(255, 255, 255);
    for (int y = 0; y < tile; ++y)
        for (int x = 0; x < tile; ++x)
            texture.setPixel(x, y, PatternInk(fill, gray, x, y) ? ink.rgb() : paper);
    QBrush brush(texture);
    if (painter_)
        brush.setTransform(painter_->worldTransform().inverted());
    return brush;
}

void TRasterDevice::FillDots(const QRect& area, const LfFill& fill) {
    const QRect dots = area.intersected(surface_.rect());
    if (dots.isEmpty())
        return;
    const int gray = GrayOf(fill);
    if (gray >= 255 && fill.kind == LfFill::White && fill.sourceTransparent && fill.patternTransparent)
        return;
    const bool rgb = surface_.format() == QImage::Format_RGB32;
    const QRgb ink = ColourOf(fill.colour).rgb();
    const bool paintPaper = !fill.patternTransparent || fill.kind == LfFill::White;
    for (int y = dots.top(); y <= dots.bottom(); ++y) {
        uchar* line = surface_.scanLine(y);
        if (gray == 0 || gray >= 255) {
            if (rgb)
                std::fill(reinterpret_cast<QRgb*>(line) + dots.left(), reinterpret_cast<QRgb*>(line) + dots.right() + 1,
                          gray == 0 ? ink : qRgb(255, 255, 255));
            else
                std::memset(line + dots.left(), gray == 0 ? 0 : 255, size_t(dots.width()));
            continue;
        }
        for (int x = dots.left(); x <= dots.right(); ++x) {
            const bool on = PatternInk(fill, gray, x, y);
            if (!on && !paintPaper)
                continue;
            if (rgb)
                reinterpret_cast<QRgb*>(line)[x] = on ? ink : qRgb(255, 255, 255);
            else
                line[x] = on ? 0 : 255;
        }
    }
}

// ---------------------------------------------------------------- area fills and paths

void TRasterDevice::FillRect(const LfRect& r, const LfFill& fill, LfLayer) {
    if (!Active())
        return;
    Open();
    // PCL's rectangles are whole dots; the corners round to the nearest.
    const QPointF a = page_.map(QPointF(r.x, r.y + r.height));
    const QPointF b = page_.map(QPointF(r.x + r.width, r.y));
    const QRect dots(QPoint(int(std::lround(std::min(a.x(), b.x()))), int(std::lround(std::min(a.y(), b.y())))),
                     QPoint(int(std::lround(std::max(a.x(), b.x()))) - 1,
                            int(std::lround(std::max(a.y(), b.y()))) - 1));
    FillDots(dots, fill);
}

QPainterPath TRasterDevice::PathOf(const LfPath& path, LfFillRule rule) const {
    QPainterPath p;
    for (const LfPath::Element& e : path.Elements()) {
        const double* v = e.v;
        switch (e.op) {
        case LfPath::Move:
            p.moveTo(v[0], v[1]);
            break;
        case LfPath::Line:
            p.lineTo(v[0], v[1]);
            break;
        case LfPath::Curve:
            p.cubicTo(v[0], v[1], v[2], v[3], v[4], v[5]);
            break;
        case LfPath::Rectangle:
            p.addRect(v[0], v[1], v[2], v[3]);
            break;
        case LfPath::Close:
            p.closeSubpath();
            break;
        }
    }
    p.setFillRule(rule == LfFillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    return p;
}

void TRasterDevice::PushState() {
    if (!Active())
        return;
    Painter().save();
    saved_.push_back(state_);
}

void TRasterDevice::PopState() {
    if (!Active() || saved_.empty())
        return;
    Painter().restore();
    state_ = saved_.back();
    saved_.pop_back();
}

void TRasterDevice::Turn(int quarterTurns, double x, double y) {
    if (!Active())
        return;
    Open();
    state_.user = QTransform().translate(x, y).rotate(90.0 * quarterTurns) * state_.user;
    SetTransform(state_.user);
}

void TRasterDevice::Scale(double sx, double sy, double tx, double ty) {
    if (!Active())
        return;
    Open();
    state_.user = QTransform(sx, 0, 0, sy, tx, ty) * state_.user;
    SetTransform(state_.user);
}

void TRasterDevice::ClipPath(const LfPath& path, LfFillRule rule) {
    if (!Active())
        return;
    Painter().setClipPath(PathOf(path, rule), Qt::IntersectClip);
}

void TRasterDevice::SetLineWidth(double width) { state_.lineWidth = width; }
void TRasterDevice::SetFill(const LfFill& fill) { state_.fill = fill; }

void TRasterDevice::FillPath(const LfPath& path, LfFillRule rule) { FillPathWith(path, rule, state_.fill); }

void TRasterDevice::FillPathWith(const LfPath& path, LfFillRule rule, const LfFill& fill) {
    if (!Active() || !path.HasSegments())
        return;
    QPainter& p = Painter();
    p.fillPath(PathOf(path, rule), BrushOf(fill));
}

void TRasterDevice::StrokePath(const LfPath& path) {
    if (!Active() || !path.HasSegments())
        return;
    QPainter& p = Painter();
    QPen pen(QBrush(Qt::black), state_.lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    // The thinnest pen is drawn kThinnestPen dots wide: a printer's one-dot line is seen on its
    // sheet, but fades away when the page picture is shown at screen size (a form's fine grid
    // would vanish).
    const double scale = std::sqrt(std::abs(p.worldTransform().determinant()));
    if (scale > 0 && state_.lineWidth * scale < kThinnestPen)
        pen.setWidthF(kThinnestPen / scale);
    p.strokePath(PathOf(path, LfFillRule::NonZero), pen);
}

void TRasterDevice::StrokePathWith(const LfPath& path, const LfPen& pen, const LfPath* clip, LfFillRule clipRule) {
    if (!Active() || !path.HasSegments())
        return;
    QPainter& p = Painter();
    p.save();
    if (clip)
        p.setClipPath(PathOf(*clip, clipRule), Qt::IntersectClip);
    const double width = state_.lineWidth;
    state_.lineWidth = pen.width;
    StrokePath(path);
    state_.lineWidth = width;
    p.restore();
}

void TRasterDevice::DrawFigure(const LfFigure& figure) {
    if (!Active())
        return;
    QPainter& p = Painter();
    const QPen pen(QBrush(Qt::black), figure.penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    for (const auto& [path, paint] : figure.parts) {
        if (paint == LfFigure::Stroke)
            p.strokePath(PathOf(path, LfFillRule::NonZero), pen);
        else
            p.fillPath(PathOf(path, paint == LfFigure::FillEvenOdd ? LfFillRule::EvenOdd : LfFillRule::NonZero),
                       QBrush(Qt::black));
    }
}

// The screen outlines the signature area with a 5-dot pen, red where it has colour.
void TRasterDevice::MarkSignatureArea(const LfRect& area) {
    if (!Active() || !options_.forScreen)
        return;
    QPainter& p = Painter();
    p.save();
    p.setWorldTransform(QTransform());
    const QRectF dots = page_.mapRect(QRectF(area.x, area.y, area.width, area.height));
    QPen pen(options_.depth == 8 ? QColor(Qt::red) : QColor(Qt::black), 5);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(dots.toRect());
    p.restore();
}

// ---------------------------------------------------------------- text

namespace {

// One-bit rows as a picture: ink in its colour, the rest paper or nothing.
QImage MaskImage(const uchar* rows, int width, int height, int rowBytes, QRgb ink, bool transparent) {
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable({transparent ? qRgba(0, 0, 0, 0) : qRgb(255, 255, 255), ink});
    const int copy = std::min(rowBytes, int(image.bytesPerLine()));
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        std::memset(line, 0, size_t(image.bytesPerLine()));
        std::memcpy(line, rows + size_t(y) * size_t(rowBytes), size_t(copy));
    }
    return image;
}

} // namespace

const QRawFont& TRasterDevice::RawFont(const TFaceChoice& face, double pixels) {
    const QString key =
        QStringLiteral("%1|%2|%3|%4").arg(face.family).arg(face.bold).arg(face.italic).arg(pixels, 0, 'f', 2);
    auto it = fonts_.find(key);
    if (it == fonts_.end()) {
        QFont font(face.family);
        font.setPixelSize(std::max(1, int(std::lround(pixels))));
        font.setBold(face.bold);
        font.setItalic(face.italic);
        font.setKerning(false);
        font.setHintingPreference(QFont::PreferNoHinting);
        if (options_.depth != 8)
            font.setStyleStrategy(QFont::NoAntialias);
        QRawFont raw = QRawFont::fromFont(font);
        raw.setPixelSize(pixels);
        it = fonts_.insert(key, raw);
    }
    return *it;
}

void TRasterDevice::BeginText(const LfTextStart& run) {
    run_ = run;
    if (!Active() || !run.font)
        return;
    const LfFont& f = *run.font;
    runFace_ = NearestFace(f.typeface, f.style, f.strokeWeight, f.spacing == 0);
    const bool courier = (f.typeface & 0xFFF) == 3;
    const bool fillData = courier && run.fill.kind == LfFill::Solid && run.fill.colour.model == LfColour::Black;
    if (courier)
        runFace_.bold = options_.forScreen;
    runSolid_ = run.fill.kind == LfFill::Solid;
    runColour_ = ColourOf(run.fill.colour);
    if (fillData && options_.depth == 8) {
        const std::uint32_t c = options_.fillColor;
        runColour_ = QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    }
    Open();
    if (!runSolid_) {
        SetTransform(QTransform());
        runBrush_ = BrushOf(run.fill);
    }
}

void TRasterDevice::ShowGlyphs(const LfTextGlyph* glyphs, std::size_t count) {
    if (!Active() || !run_.font || count == 0 || run_.invisible)
        return;
    // Downloaded bitmap fonts carry an identifier; the built-in faces and downloaded outlines do not
    // come as bitmaps.
    if (run_.font->fontId != -1 && !run_.font->scalable && run_.font->glyphs) {
        ShowSoftGlyphs(glyphs, count);
        return;
    }
    QPainter& p = Painter();
    const double pixels = run_.size * kDots;
    const QRawFont& raw = RawFont(runFace_, pixels);
    if (!raw.isValid())
        return;
    // The line printer's face is a plain fixed-pitch one narrowed to the pitch, as narrow as the
    // printer's own.
    double narrow = 1;
    if ((run_.font->typeface & 0xFFF) == 0 && run_.hmi > 0) {
        const QList<QPointF> zero = raw.advancesForGlyphIndexes(raw.glyphIndexesForString(QStringLiteral("0")));
        if (zero.size() == 1 && zero[0].x() > 0)
            narrow = run_.hmi * kDpi / zero[0].x();
    }
    p.save();
    p.setWorldTransform(QTransform::fromScale(narrow, 1));
    p.setPen(runSolid_ ? QPen(runColour_) : QPen(runBrush_, 1));
    QList<quint32> indexes;
    QList<QPointF> places;
    indexes.reserve(qsizetype(count));
    places.reserve(qsizetype(count));
    const auto flush = [&] {
        if (indexes.isEmpty())
            return;
        QGlyphRun glyphRun;
        glyphRun.setRawFont(raw);
        glyphRun.setGlyphIndexes(indexes);
        glyphRun.setPositions(places);
        p.drawGlyphRun(QPointF(0, 0), glyphRun);
        indexes.clear();
        places.clear();
    };
    const int turns = run_.direction & 3;
    const bool symbolFace = (run_.font->typeface & 0xFFF) == kSymbolTypeface;
    for (std::size_t i = 0; i < count; ++i) {
        const LfTextGlyph& g = glyphs[i];
        if (g.unicode < 32 || g.unicode == 0xA0)
            continue;
        // The Symbol face is found by its own coding, as the PDF's Symbol font is.
        const char32_t shown = symbolFace && g.ansi > 32 ? char32_t(g.ansi) : g.unicode;
        const QString text = QString::fromUcs4(&shown, 1);
        QList<quint32> index = raw.glyphIndexesForString(text);
        const QPointF at = page_.map(QPointF(g.x, g.y));
        if (index.size() != 1 || index[0] == 0) {
            // A character the face lacks comes from whichever installed face has it.
            flush();
            QFont font(runFace_.family);
            font.setPixelSize(std::max(1, int(std::lround(pixels))));
            font.setBold(runFace_.bold);
            font.setItalic(runFace_.italic);
            p.save();
            p.setWorldTransform(QTransform());
            p.translate(at);
            p.rotate(-90.0 * turns);
            p.scale(narrow, 1);
            p.setFont(font);
            p.drawText(QPointF(0, 0), text);
            p.restore();
            continue;
        }
        if (turns == 0) {
            indexes << index[0];
            places << QPointF(at.x() / narrow, at.y());
            continue;
        }
        p.save();
        p.setWorldTransform(QTransform());
        p.translate(at);
        p.rotate(-90.0 * turns);
        p.scale(narrow, 1);
        QGlyphRun one;
        one.setRawFont(raw);
        one.setGlyphIndexes(index);
        one.setPositions({QPointF(0, 0)});
        p.drawGlyphRun(QPointF(0, 0), one);
        p.restore();
    }
    flush();
    p.restore();
}

// A downloaded font's characters are its bitmaps, as the printer prints them, whatever face the
// header names (the viewer's pages carry headers altered for the old drawing). A character never
// downloaded prints nothing.
void TRasterDevice::ShowSoftGlyphs(const LfTextGlyph* glyphs, std::size_t count) {
    const LfFont& font = *run_.font;
    const double scale = font.resolution > 0 ? kDpi / font.resolution : 1.0; // sheet dots a glyph dot
    const QRgb ink = runColour_.rgb();
    QPainter& p = Painter();
    p.save();
    for (std::size_t i = 0; i < count; ++i) {
        const LfGlyph* g = font.glyphs->glyph[size_t(glyphs[i].fontCode & 0xFF)].get();
        if (!g || g->width <= 0 || g->height <= 0 || g->rows.size() < size_t(g->height) * size_t(g->rowBytes))
            continue;
        // The interpreter's left offset is never positive and counts to the right, as it places
        // the characters it draws itself.
        QTransform place;
        place.translate(-g->leftOffset * scale, -g->topOffset * scale);
        place.scale(scale, scale);
        const QPointF at = page_.map(QPointF(glyphs[i].x, glyphs[i].y));
        QTransform origin;
        origin.translate(at.x(), at.y());
        origin.rotate(-90.0 * (run_.direction & 3));
        p.setWorldTransform(place * origin);
        p.drawImage(QPointF(0, 0), MaskImage(g->rows.data(), g->width, g->height, g->rowBytes, ink, true));
    }
    p.restore();
}

void TRasterDevice::EndText() {
    if (Active() && !runSolid_)
        SetTransform(state_.user);
    run_ = LfTextStart{};
}

// ---------------------------------------------------------------- bitmaps

void TRasterDevice::DrawCharacterBitmap(const LfCharacterBitmap& c) {
    if (!Active() || !c.glyph || c.glyph->width <= 0 || c.glyph->height <= 0)
        return;
    const LfGlyph& g = *c.glyph;
    if (g.rows.size() < size_t(g.height) * size_t(g.rowBytes))
        return;
    QPainter& p = Painter();
    p.save();
    QTransform place;
    double x = c.x, y = c.y;
    if (c.turned) {
        place = QTransform(0, -1, 1, 0, c.turnX, c.turnY);
        x = y = 0;
    }
    // Bitmap dots to page space: the top row at y, downwards.
    const QTransform dots(c.width / g.width, 0, 0, -c.height / g.height, x, y);
    p.setWorldTransform(dots * place * page_);
    p.drawImage(QPointF(0, 0), MaskImage(g.rows.data(), g.width, g.height, g.rowBytes, qRgb(0, 0, 0), true));
    p.restore();
}

void TRasterDevice::BeginImage(const LfImage& image) {
    image_ = image;
    imageRow_ = bandFirst_ = bandRows_ = 0;
    band_ = QImage();
}

void TRasterDevice::ImageRow(const std::uint8_t* row) {
    if (!Active() || image_.width <= 0)
        return;
    if (band_.isNull()) {
        const int rows = std::min(kBandRows, std::max(1, image_.height));
        if (image_.rgb) {
            band_ = QImage(image_.width, rows, QImage::Format_RGB888);
        } else {
            band_ = QImage(image_.width, rows, QImage::Format_Mono);
            band_.setColorTable(
                {image_.sourceTransparent ? qRgba(0, 0, 0, 0) : qRgb(255, 255, 255), ColourOf(image_.colour).rgb()});
        }
        bandFirst_ = imageRow_;
        bandRows_ = 0;
    }
    uchar* line = band_.scanLine(bandRows_);
    std::memset(line, 0, size_t(band_.bytesPerLine()));
    std::memcpy(line, row, std::min(image_.rowBytes, size_t(band_.bytesPerLine())));
    ++bandRows_;
    ++imageRow_;
    if (bandRows_ == band_.height())
        FlushImageBand();
}

// A band of rows goes onto the sheet in the picture's own space: a dot a unit, rows downwards.
void TRasterDevice::FlushImageBand() {
    if (band_.isNull() || bandRows_ == 0)
        return;
    QPainter& p = Painter();
    p.save();
    const double across = image_.sheetWidth / image_.width; // points a dot along a row
    const double down = image_.sheetHeight / image_.height; // points a row
    const QTransform picture = image_.turned ? QTransform(0, -across, -down, 0, image_.x, image_.y)
                                             : QTransform(across, 0, 0, -down, image_.x, image_.y);
    p.setWorldTransform(picture * page_);
    if (image_.clipped)
        p.setClipRect(QRectF(0, 0, image_.clipWidth / across, image_.clipHeight / down), Qt::IntersectClip);
    p.drawImage(QRectF(0, bandFirst_, image_.width, bandRows_), band_, QRectF(0, 0, image_.width, bandRows_));
    p.restore();
    band_ = QImage();
    bandRows_ = 0;
}

void TRasterDevice::EndImage() {
    if (Active())
        FlushImageBand();
    band_ = QImage();
    image_ = LfImage{};
}

// ---------------------------------------------------------------- a page of a stream

TRenderedPage DrawPCLPage(const QByteArray& pageStream, const TRasterOptions& options,
                          const QList<QByteArray>& earlierPages) {
    TPageSequence pages(options);
    for (const QByteArray& page : earlierPages)
        pages.Skip(page);
    return pages.Draw(pageStream, options.letter);
}

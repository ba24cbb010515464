// Drawing half of TPCLBuffer: the page bitmap, text, raster rows, rectangles, soft-font text.
#include "pcl/PCLBuffer.h"

#include "codec/RasterRow.h"
#include "codec/Shading.h"

#include "pcl/PCLInternal.h"
#include "pcl/SymbolSets.h"
#include "platform/Ansi.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "pcl/TextWidths.inc"

// Per-dot loops carry no coverage probes in fuzzing builds: they would only slow it down.
#if defined(__clang__)
#define FOLIO_DOT_LOOP __attribute__((no_sanitize("coverage")))
#else
#define FOLIO_DOT_LOOP
#endif

using pclint::Add32;
using pclint::InstalledFamily;
using pclint::MappedFaceName;
using pclint::RoundEven;

QString pclint::MappedFaceName(int typeface) {
    const QString name = TPCLBuffer::TypefaceName(typeface);
    const QString upper = name.toUpper();
    if (upper.contains(QLatin1String("UNIV")))
        return QStringLiteral("ARIAL");
    if (upper.contains(QLatin1String("CG TIMES")) || upper.contains(QLatin1String("TIMES ROMAN")))
        return QStringLiteral("TIMES NEW ROMAN");
    if (upper.contains(QLatin1String("TIMES")))
        return QStringLiteral("Times New Roman");
    if (upper.contains(QLatin1String("COUR")))
        return QStringLiteral("Courier New");
    return name;
}

QString pclint::InstalledFamily(const QString& name) {
    if (name == QLatin1String("ARIAL"))
        return QStringLiteral("Liberation Sans");
    if (name.compare(QLatin1String("TIMES NEW ROMAN"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Serif");
    if (name == QLatin1String("Courier New"))
        return QStringLiteral("Liberation Mono");
    // The line-printer face: a plain fixed-pitch face, narrowed to its pitch when drawn.
    if (name == QLatin1String("LinePrinter"))
        return QStringLiteral("Liberation Mono");
    return name;
}

namespace {

constexpr int kSurfaceSize = 4200;
constexpr std::uint8_t kLightGray = 0xC0;
// Decoded raster rows are cut here; dots this far right never reach the bitmap.
constexpr int kMaxRowBytes = 65536;
// Text further than this outside the bitmap is not handed to the painter at all.
constexpr int kTextSlack = 2000;
constexpr int kMaxFontPixels = 1000;

// Cell height (ascent + descent) per pixel of em size, per family.
double CellRatio(const QString& family) {
    static QHash<QString, double> cache;
    const auto it = cache.constFind(family);
    if (it != cache.constEnd())
        return *it;
    QFont f(family);
    f.setPixelSize(1000);
    const QFontMetricsF fm(f);
    double ratio = (fm.ascent() + fm.descent()) / 1000.0;
    if (!(ratio > 0.5 && ratio < 3.0))
        ratio = 1.15;
    cache.insert(family, ratio);
    return ratio;
}

QFont MakeFont(const QString& family, int cellHeight, bool bold, bool italic,
               bool antialias) {
    QFont f(family);
    const int em = std::clamp(RoundEven(cellHeight / CellRatio(family)), 1, kMaxFontPixels);
    f.setPixelSize(em);
    f.setBold(bold);
    f.setItalic(italic);
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferFullHinting);
    if (!antialias)
        f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

QColor FromBgr(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

bool IsLetterSize(const QByteArray& size) {
    const QByteArray u = size.toUpper();
    return u == "LTR" || u == "LETTER";
}

} // namespace

int TPCLBuffer::TableWidth(int family, int style, bool pc8, std::uint8_t c) {
    const int index = (std::clamp(family, 0, 1) * 4 + std::clamp(style, 0, 3)) * 2 + (pc8 ? 0 : 1);
    return kTextWidths[index][c];
}

// ---------------------------------------------------------------- the bitmap

// Buffers are short-lived and each needs a full drawing surface; the last one given back is
// kept for the next buffer, which saves mapping tens of megabytes per page drawn.
namespace {
std::mutex gSpareMutex;
QImage gSpareSurface;
} // namespace

QImage TakeSpareSurface(QImage::Format format) {
    std::lock_guard<std::mutex> lock(gSpareMutex);
    if (gSpareSurface.isNull() || gSpareSurface.format() != format)
        return QImage();
    return std::exchange(gSpareSurface, QImage());
}

void GiveBackSurface(QImage&& surface) {
    if (surface.isNull() || !surface.isDetached())
        return;
    std::lock_guard<std::mutex> lock(gSpareMutex);
    gSpareSurface = std::move(surface);
}

void TPCLBuffer::NewPageBitmap() {
    const QImage::Format format = fFillColor == 0 ? QImage::Format_Grayscale8 : QImage::Format_RGB32;
    if (fTmpPage.isNull() || fTmpPage.format() != format) {
        fTmpPage = TakeSpareSurface(format);
        if (fTmpPage.isNull())
            fTmpPage = QImage(kSurfaceSize, kSurfaceSize, format);
    }
    fTmpPage.fill(Qt::white);
    fPageWidth = fPageHeight = kSurfaceSize;
    fSeedLength = 0;
}

// Dots that fall outside the new size are lost, as they are when a bitmap is cut.
void TPCLBuffer::SetPageBitmapSize(int width, int height) {
    if (fTmpPage.isNull())
        NewPageBitmap();
    width = std::clamp(width, 1, kSurfaceSize);
    height = std::clamp(height, 1, kSurfaceSize);
    const auto clear = [this](int left, int top, int right, int bottom) {
        if (right <= left || bottom <= top)
            return;
        const int bpp = fTmpPage.depth() / 8;
        for (int y = top; y < bottom; ++y)
            std::memset(fTmpPage.scanLine(y) + left * bpp, 0xFF, size_t((right - left) * bpp));
    };
    clear(width, 0, fPageWidth, fPageHeight);
    clear(0, height, std::min(width, fPageWidth), fPageHeight);
    fPageWidth = width;
    fPageHeight = height;
}

void TPCLBuffer::TurnForLandscape(bool onlyWhenTall) {
    if (fTmpPage.isNull())
        NewPageBitmap();
    if (onlyWhenTall && !(fPageHeight > fPageWidth))
        return;
    SetPageBitmapSize(fPageHeight, fPageWidth);
}

QImage TPCLBuffer::PageSurface() const {
    if (fTmpPage.isNull())
        return QImage();
    return fTmpPage.copy(0, 0, fPageWidth, fPageHeight);
}

void TPCLBuffer::SetDot(int x, int y) {
    if (x < 0 || y < 0 || x >= fPageWidth || y >= fPageHeight)
        return;
    uchar* line = fTmpPage.scanLine(y);
    if (fTmpPage.format() == QImage::Format_Grayscale8)
        line[x] = 0;
    else
        reinterpret_cast<QRgb*>(line)[x] = 0xFF000000;
}

// Fills [left, right) x [top, bottom) so that what is dark stays dark: each dot is ANDed with
// the fill gray (0 black, 0xFF leaves the page as it was).
FOLIO_DOT_LOOP void TPCLBuffer::FillDots(qint64 left, qint64 top, qint64 right, qint64 bottom, int gray) {
    left = std::max<qint64>(left, 0);
    top = std::max<qint64>(top, 0);
    right = std::min<qint64>(right, fPageWidth);
    bottom = std::min<qint64>(bottom, fPageHeight);
    if (right <= left || bottom <= top || fTmpPage.isNull())
        return;
    const std::uint8_t g = std::uint8_t(gray);
    if (g == 0xFF)
        return;
    const bool grayscale = fTmpPage.format() == QImage::Format_Grayscale8;
    const QRgb mask = qRgb(g, g, g);
    for (qint64 y = top; y < bottom; ++y) {
        uchar* line = fTmpPage.scanLine(int(y));
        if (grayscale) {
            if (g == 0) {
                std::memset(line + left, 0, size_t(right - left));
                continue;
            }
            for (qint64 x = left; x < right; ++x)
                line[x] &= g;
        } else {
            QRgb* px = reinterpret_cast<QRgb*>(line);
            if (g == 0) {
                std::fill(px + left, px + right, QRgb(0xFF000000));
                continue;
            }
            for (qint64 x = left; x < right; ++x)
                px[x] &= mask;
        }
    }
}

void TPCLBuffer::DrawUnderline(qint64 x1, qint64 x2, qint64 y) {
    if (x2 < x1)
        std::swap(x1, x2);
    FillDots(x1, y, x2 + 1, y + 2, 0);
}

// The printer's halftone screen for grays: round dots on a 45-degree grid, kScreen dots apart
// across and down (two dots in every kScreen x kScreen square), each dot growing from its centre as
// the gray darkens. A dot of the page is black where its gray is below the tile's threshold. At
// 300 dpi that is a screen of about 18 lines an inch: the printed sheet's shaded bars show their
// dots, and so does the page on a screen at 100 dpi (a finer pattern would turn into flat gray).
constexpr int kScreen = 24;
struct THalftoneTile {
    std::uint8_t threshold[kScreen][kScreen];
};

// The screen is anchored to the page: one of its dots is centred on the top left corner of the page.
static THalftoneTile MakeHalftoneTile() {
    struct TCell {
        double distance;
        int x, y;
    };
    std::vector<TCell> cells;
    cells.reserve(kScreen * kScreen);
    const double half = kScreen / 2.0;
    for (int y = 0; y < kScreen; ++y) {
        for (int x = 0; x < kScreen; ++x) {
            double nearest = 1e9;
            // Dot centres: the corners of the square and its middle, repeated.
            for (int j = -1; j <= 2; ++j)
                for (int i = -1; i <= 2; ++i)
                    for (const double shift : {0.0, half}) {
                        const double dx = x + 0.5 - (i * kScreen + shift);
                        const double dy = y + 0.5 - (j * kScreen + shift);
                        nearest = std::min(nearest, std::hypot(dx, dy));
                    }
            cells.push_back({nearest, x, y});
        }
    }
    std::stable_sort(cells.begin(), cells.end(),
                     [](const TCell& a, const TCell& b) { return a.distance < b.distance; });
    // The nearest dot to a centre turns black first: it gets the highest threshold.
    THalftoneTile tile{};
    const int n = int(cells.size());
    for (int rank = 0; rank < n; ++rank)
        tile.threshold[cells[size_t(rank)].y][cells[size_t(rank)].x] = std::uint8_t(255 - rank * 255 / n);
    return tile;
}

// The 1-bit page: black and white dots as they are, grays (fills, shaded areas) through the
// halftone screen.
FOLIO_DOT_LOOP static QImage ToMonochrome(const QImage& surface, int width, int height) {
    static const THalftoneTile screen = MakeHalftoneTile();
    QImage mono(width, height, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)}); // bit set = black
    for (int y = 0; y < height; ++y) {
        const uchar* in = surface.constScanLine(y);
        uchar* out = mono.scanLine(y);
        std::memset(out, 0, size_t(mono.bytesPerLine()));
        const std::uint8_t* threshold = screen.threshold[y % kScreen];
        const auto dot = [&](int x) {
            const std::uint8_t v = in[x];
            if (v != 0xFF && (v == 0 || v < threshold[x % kScreen]))
                out[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
        };
        int x = 0;
        // Eight dots at a time where they are all white or all black.
        for (; x + 8 <= width; x += 8) {
            std::uint64_t eight;
            std::memcpy(&eight, in + x, 8);
            if (eight == ~std::uint64_t(0))
                continue;
            if (eight == 0) {
                out[x >> 3] = 0xFF;
                continue;
            }
            for (int k = 0; k < 8; ++k)
                dot(x + k);
        }
        for (; x < width; ++x)
            dot(x);
    }
    return mono;
}

const QImage& TPCLBuffer::GetImage(bool Printing, int PageNumber, const QByteArray& DefaultSize) {
    fPrintImage = Printing;
    bool letter;
    if (!fCreateImageForPage1) {
        NewPageBitmap();
        if (TQXRMemoryStream* page = GetPCLPage(PageNumber)) {
            page->SetPosition(0);
            fCreateImage = true;
            fWorkingPCLStream = page;
            ScanStream();
        }
        if (fPageSize.isEmpty())
            fPageSize = DefaultSize;
        letter = IsLetterSize(fPageSize);
    } else {
        if (fTmpPage.isNull())
            NewPageBitmap();
        letter = IsLetterSize(fPageSize) || IsLetterSize(DefaultSize);
    }
    // A landscape page keeps its landscape frame both ways; cutting a printed landscape page to a
    // portrait frame would drop everything right of 2450 dots.
    int width = 2450;
    int height = letter ? 3300 : 4200;
    if (fCurrent.pclOrientation == pclLandscape) {
        width = height;
        height = 2550;
    }
    SetPageBitmapSize(width, height);
    fCreateImageForPage1 = false;
    if (fTmpPage.format() == QImage::Format_Grayscale8) {
        fTmpBmp = ToMonochrome(fTmpPage, fPageWidth, fPageHeight);
    } else {
        fTmpBmp = fTmpPage.copy(0, 0, fPageWidth, fPageHeight);
    }
    return fTmpBmp;
}

// ---------------------------------------------------------------- text

void TPCLBuffer::FlushTextRun(const QByteArray& run, bool transparent) {
    if (run.isEmpty())
        return;
    if (!Drawing() && fCurrent.pclRecording && fCurrent.pclRecorder && fCreateImageForPage1) {
        // A macro defined on a page before the drawn one keeps its text for the pages after.
        fCurrent.pclRecorder->AppendStr(run);
    } else if (Drawing()) {
        TCurrent& c = fCurrent;
        QColor color = c.pclPatternID == 1 ? QColor(Qt::white) : QColor(Qt::black);
        const QString name = MappedFaceName(c.pclCharTypeface[0]);
        const bool courier = name == QLatin1String("Courier New");
        if (courier && c.pclPatternID == 0)
            color = FromBgr(fFillColor);
        const int baseline = courier ? 15 : 10;
        bool italic = c.pclCharStyle[0] == 1;
        bool bold = c.pclCharStroke[0] == 3;
        const int h = std::clamp(RoundEven(c.pclCharHeight[0] / 72.0 * 300.0), -20000, 20000);
        if (courier) {
            if (fPrintImage)
                italic = bold = false;
            else
                bold = true;
        }
        fTextFont.name = name;
        fTextFont.family = InstalledFamily(name);
        fTextFont.bold = bold;
        fTextFont.italic = italic;
        fTextFont.height = h;
        fTextFont.baseline = baseline;
        const QString nameUpper = name.toUpper();
        fTextFont.platformWidths = !(name == QLatin1String("ARIAL") || name == QLatin1String("Unknown") ||
                                     name == QLatin1String("TIMES NEW ROMAN")) &&
                                   !nameUpper.contains(QLatin1String("COUR")) &&
                                   (nameUpper == QLatin1String("ARIAL") ||
                                    nameUpper == QLatin1String("TIMES NEW ROMAN") || fInstalledSet.contains(nameUpper));

        const int y = Add32(Add32(c.pclCursorY, qint64(c.pclTopMargin) + baseline), -qint64(h));
        const int x = Add32(c.pclLftMargin, c.pclCursorX);
        if (c.pclActiveIndex != 0) {
            if (fSoftFonts.IndexOf(QString::number(c.pclActiveIndex)) >= 0)
                DrawSoftFontText(run);
        } else {
            int yChange = 0;
            fTextColor = color;
            const int advance = DrawTextRun(x, y, run, yChange, transparent);
            c.pclCursorX = Add32(c.pclCursorX, advance);
            c.pclCursorY = Add32(c.pclCursorY, yChange);
        }
    }
    EmitCommand(run);
}

int TPCLBuffer::CharWidth(std::uint8_t ch) const {
    const TCurrent& c = fCurrent;
    const QString& name = fTextFont.name;
    int family = -1;
    if (name == QLatin1String("ARIAL") || name == QLatin1String("Unknown"))
        family = 0;
    else if (name == QLatin1String("TIMES NEW ROMAN"))
        family = 1;
    const int hmiWidth = RoundEven(c.pclHMI / 120.0 * 300.0);
    if (family < 0) {
        if (name.toUpper().contains(QLatin1String("COUR")))
            return hmiWidth;
        if (fTextFont.platformWidths && fMeasure)
            return RoundEven(fMeasure->horizontalAdvance(
                SymbolSetGlyph(c.pclCharSymbolSet[0], c.pclCharSymbolLetter[0], ch)));
        return hmiWidth;
    }
    if (ch == ' ') {
        if (c.pclCharSpacing[0] == bsFixed)
            return hmiWidth;
        return RoundEven(c.pclCharHeight[0] / 100.0 * (name == QLatin1String("ARIAL") ? 123 : 138));
    }
    // Table order within a family: Regular, Bold, Italic, BoldItalic.
    const int style = (fTextFont.bold ? 1 : 0) + (fTextFont.italic ? 2 : 0);
    const int entry = TableWidth(family, style, c.pclCharSymbolSet[0] == 10, ch);
    return RoundEven(c.pclCharHeight[0] / 100.0 * entry);
}

int TPCLBuffer::DrawTextRun(int x, int y, const QByteArray& text, int& yChange, bool transparent) {
    yChange = 0;
    TCurrent& c = fCurrent;
    if (c.pclRecording) {
        if (c.pclRecorder)
            c.pclRecorder->AppendStr(text);
        return 0;
    }
    if (!pclint::HaveGui())
        return 0;
    const int h = fTextFont.height;
    const bool antialias = fTmpPage.format() != QImage::Format_Grayscale8;
    QFont drawFont = MakeFont(fTextFont.family, h + 4, fTextFont.bold, fTextFont.italic, antialias);
    if (fTextFont.name == QLatin1String("LinePrinter")) {
        const double natural = QFontMetricsF(drawFont).horizontalAdvance(QLatin1Char('0'));
        const double pitch = RoundEven(c.pclHMI / 120.0 * 300.0);
        if (natural > 0 && pitch > 0)
            drawFont.setStretch(std::clamp(int(std::lround(100.0 * pitch / natural)), 1, 4000));
    }
    std::unique_ptr<QFontMetricsF> measure;
    if (fTextFont.platformWidths) {
        measure = std::make_unique<QFontMetricsF>(
            MakeFont(fTextFont.family, h, fTextFont.bold, fTextFont.italic, antialias));
        fMeasure = measure.get();
    }
    struct ClearMeasure {
        const QFontMetricsF*& m;
        ~ClearMeasure() { m = nullptr; }
    } clearMeasure{fMeasure};

    QPainter painter(&fTmpPage);
    painter.setClipRect(0, 0, fPageWidth, fPageHeight);
    painter.setRenderHint(QPainter::Antialiasing, antialias);
    painter.setRenderHint(QPainter::TextAntialiasing, antialias);
    painter.setFont(drawFont);
    painter.setPen(fTextColor);
    // The characters stand on the cursor's line, where the printer puts them: the top of the text
    // is a cell less the baseline adjustment above the cursor, so the baseline is that far below
    // it. (The face's own ascent would put the baseline 3 to 5 dots lower, varying with the face.)
    const double baselineBelowTop = h - fTextFont.baseline;
    const bool doubleStrike = fTextFont.name.toUpper().contains(QLatin1String("COUR")) && c.pclCharStroke[0] == 3;
    const int lineStep = c.lpi > 0 ? 300 / c.lpi : 0;
    const int underlineY = Add32(c.pclCursorY, qint64(c.pclTopMargin) + 5);

    qint64 advance = 0;
    qint64 cx = x;
    qint64 cy = y;
    for (const char byte : text) {
        const std::uint8_t ch = std::uint8_t(byte);
        if (!transparent) {
            if (ch == 10) {
                cy += lineStep;
                yChange = Add32(yChange, lineStep);
                continue;
            }
            if (ch == 13) {
                cx = qint64(c.pclLftMargin) + c.pclTextLeft;
                continue;
            }
            if (ch < 32)
                continue;
        }
        const bool visible = cx > -kTextSlack && cx < kSurfaceSize + kTextSlack && cy > -kTextSlack &&
                             cy < kSurfaceSize + kTextSlack;
        if (visible) {
            if (ch == 177 && !transparent) {
                painter.save();
                painter.setPen(Qt::NoPen);
                painter.setBrush(Qt::black);
                painter.drawEllipse(QRectF(double(cx), double(cy + 15), 15.0, 15.0));
                painter.restore();
            } else {
                const QString glyph(SymbolSetGlyph(c.pclCharSymbolSet[0], c.pclCharSymbolLetter[0], ch));
                painter.drawText(QPointF(double(cx), double(cy) + baselineBelowTop), glyph);
                if (doubleStrike)
                    painter.drawText(QPointF(double(cx + 6), double(cy) + baselineBelowTop), glyph);
            }
        }
        const int w = CharWidth(ch);
        advance += w;
        if (c.pclUnderlineMode && visible)
            FillDots(cx, underlineY, cx + qint64(w) + 1, qint64(underlineY) + 2, 0);
        cx += w;
    }
    return int(std::clamp<qint64>(advance, INT32_MIN, INT32_MAX));
}

// ---------------------------------------------------------------- HP-GL/2

void TPCLBuffer::PlotHPGL2(const QByteArray& block) {
    EmitCommand(block);
    TCurrent& c = fCurrent;
    if (c.pclRecording) {
        if (c.pclRecorder)
            c.pclRecorder->AppendStr(block);
        return;
    }
    fCurrentPageHasPrintableData = true;
    const std::string_view bytes(block.constData(), size_t(block.size()));
    if (!Drawing() || !pclint::HaveGui() || fTmpPage.isNull()) {
        fPlotter->Run(bytes, nullptr);
        return;
    }
    QPainter painter(&fTmpPage);
    painter.setClipRect(QRectF(0, 0, fPageWidth, fPageHeight).intersected(fPlotter->Frame()));
    const bool antialias = fTmpPage.format() != QImage::Format_Grayscale8;
    painter.setRenderHint(QPainter::Antialiasing, antialias);
    painter.setRenderHint(QPainter::TextAntialiasing, antialias);
    fPlotter->Run(bytes, &painter);
}

// ---------------------------------------------------------------- soft-font text

int TPCLBuffer::DrawSoftFontText(const QByteArray& text) {
    TCurrent& c = fCurrent;
    const int i = fSoftFonts.IndexOf(QString::number(c.pclActiveIndex));
    if (i < 0)
        return 0;
    fSoftFont = fSoftFonts.Objects(i);
    const std::int32_t y0 = c.pclCursorY;
    std::vector<std::uint8_t> row;
    for (const char byte : text) {
        const QByteArray data = fSoftFont->GetChar(std::uint8_t(byte));
        if (data.isEmpty())
            continue;
        const auto at = [&data](int k) -> std::uint8_t {
            return k < data.size() ? std::uint8_t(data[k]) : 0;
        };
        const int width = at(11);
        const int height = at(13);
        const int top = at(9);
        const int delta = at(15) >> 2;
        const int left = std::int16_t((at(6) << 8) | at(7));
        c.pclCursorY = Add32(y0, -top);
        if (width == 1) {
            c.pclCursorX = Add32(c.pclCursorX, delta);
            c.pclCursorY = y0;
            continue;
        }
        const int bytesPerRow = width / 8 + (width % 8 != 0 ? 1 : 0);
        c.pclCursorX = Add32(c.pclCursorX, left);
        row.assign(size_t(bytesPerRow), 0);
        for (int r = 1; r <= height; ++r) {
            std::fill(row.begin(), row.end(), 0);
            const int from = 16 + (r - 1) * bytesPerRow;
            for (int k = 0; k < bytesPerRow; ++k)
                row[size_t(k)] = at(from + k);
            c.pclCursorY = Add32(c.pclCursorY, 1);
            c.pclCompression = 0;
            DrawRasterRow(row.data(), bytesPerRow, /*softFontRow=*/true);
        }
        c.pclCursorX = Add32(c.pclCursorX, qint64(delta) - left);
        // Every character hangs from the same baseline.
        c.pclCursorY = y0;
    }
    c.pclCursorY = y0;
    return 0;
}

// ---------------------------------------------------------------- raster

// The printer takes a resolution below 75 dpi as 75; pictures below 300 dpi are enlarged to
// the page, each dot and row repeated 300 / resolution times.
static int EffectiveResolution(int res) { return std::max(75, res); }

void TPCLBuffer::AddWarning(const QString& text) {
    if (!fWarnings.contains(text))
        fWarnings << text;
}

std::span<const std::uint8_t> TPCLBuffer::DecodeRasterRow(const std::uint8_t* data, int n) {
    const int mode = fCurrent.pclCompression;
    if (mode == 4 || mode == 5) {
        AddWarning(mode == 4 ? QStringLiteral("Reserved") : QStringLiteral("Adaptive compression image not displayed"));
        return {};
    }
    if (mode < 0 || mode > 3)
        return {};
    if (fSeedRow.size() != size_t(kMaxRowBytes)) {
        fSeedRow.assign(size_t(kMaxRowBytes), 0);
        fSeedDirty = 0;
    }
    // The row buffer holds the graphic's previous row, the seed of a delta row; past its end
    // everything reads as blank.
    if (fSeedDirty > fSeedLength)
        std::fill(fSeedRow.begin() + qsizetype(fSeedLength), fSeedRow.begin() + qsizetype(fSeedDirty), 0);
    pclraster::TRowDecoder decoder;
    decoder.Begin(mode, fSeedRow.data(), fSeedRow.size(), mode == 3 ? fSeedLength : 0);
    decoder.Feed(data, size_t(std::max(n, 0)));
    const size_t length = decoder.Finish();
    fSeedDirty = std::max({fSeedDirty, fSeedLength, length});
    fSeedLength = length;
    return {fSeedRow.data(), length};
}

void TPCLBuffer::DrawRasterRow(const std::uint8_t* data, int n, bool softFontRow) {
    TCurrent& c = fCurrent;
    const int res = EffectiveResolution(c.pclRasterRes);
    const int scale = softFontRow ? 1 : std::max(1, 300 / res);
    const qint64 x0 = qint64(c.pclCursorX) + c.pclLftMargin;
    const std::span<const std::uint8_t> decoded = softFontRow ? std::span(data, size_t(std::min(n, kMaxRowBytes)))
                                                              : DecodeRasterRow(data, n);

    // Bytes of the row whose dots can reach columns [0, fPageWidth) when laid out from x0.
    const auto visibleBytes = [&](qint64& first, qint64& last) {
        const qint64 span = 8 * qint64(scale);
        first = x0 < 0 ? std::max<qint64>(0, -x0 / span - 1) : 0;
        last = fPageWidth > x0 ? std::min<qint64>(qint64(decoded.size()), (fPageWidth - x0) / span + 1) : 0;
    };
    const auto drawAlong = [&](qint64 line) {
        qint64 first = 0, last = 0;
        visibleBytes(first, last);
        for (qint64 i = first; i < last; ++i) {
            const std::uint8_t v = decoded[size_t(i)];
            if (!v)
                continue;
            for (int t = 0; t < 8; ++t)
                if (v & (0x80 >> t)) {
                    const qint64 x = x0 + qint64(scale) * (8 * i + t);
                    for (int k = 0; k < scale; ++k)
                        SetDot(int(std::clamp<qint64>(x + k, -1, fPageWidth)), int(line));
                }
        }
    };
    const auto drawLinear = [&](qint64 y) {
        // modes 0 and 1: bit 7 of byte i is dot x0 + 8i
        for (int r = 0; r < scale; ++r)
            if (y + r >= 0 && y + r < fPageHeight)
                drawAlong(y + r);
    };
    const auto fail = [&](qint64 y, qint64 line) {
        throw EFatalPCLError(QStringLiteral("DrawTIFFByteOnImage  Y: %1  YY : %2 vs %3")
                                 .arg(y)
                                 .arg(line)
                                 .arg(fPageHeight));
    };
    const auto drawTiff = [&]() {
        if (!(c.pclRasterPresentaion == 0 || c.pclRasterPresentaion == 3))
            return;
        const qint64 y = qint64(c.pclCursorY) + c.pclTopMargin;
        if (c.pclOrientation == pclPortrait) {
            const bool anyDot =
                std::any_of(decoded.begin(), decoded.end(), [](std::uint8_t v) { return v != 0; });
            for (int r = 0; r < scale; ++r) {
                const qint64 line = y - 1 + r;
                if (line < 0 || line >= fPageHeight) {
                    // Enlarged pictures are cut at the page edge as the printer cuts them.
                    if (anyDot && scale == 1)
                        fail(y, line);
                    continue;
                }
                drawAlong(line);
            }
            return;
        }
        // Landscape: the row runs down the page, one column left of the cursor.
        for (size_t j = 0; j < decoded.size(); ++j) {
            const std::uint8_t v = decoded[j];
            if (!v)
                continue;
            if (scale > 1 && y + qint64(scale) * 8 * qint64(j) >= fPageHeight)
                break;
            for (int t = 0; t < 8; ++t) {
                if (!(v & (0x80 >> t)))
                    continue;
                const qint64 along = qint64(scale) * (8 * qint64(j) + t);
                for (int r = 0; r < scale; ++r) {
                    const qint64 line = y + along + r;
                    if (line < 0 || line >= fPageHeight) {
                        if (scale > 1)
                            continue;
                        fail(y, line);
                    }
                    for (int k = 0; k < scale; ++k) {
                        const qint64 x = x0 - 1 - k;
                        if (x >= 0 && x < fPageWidth)
                            SetDot(int(x), int(line));
                    }
                }
            }
        }
    };

    // Modes 0 and 1 are laid out from the raster row count, 2 and 3 from the cursor.
    if (softFontRow || c.pclCompression == 0 || c.pclCompression == 1)
        drawLinear(qint64(c.pclCursorY) + qint64(300 / res) * (qint64(c.pclRasterRow) - 1) + c.pclTopMargin);
    else if (c.pclCompression == 2 || c.pclCompression == 3)
        drawTiff();

    const qint64 move = qint64(c.pclRasterRow) * scale;
    if (c.pclOrientation == pclPortrait)
        c.pclCursorY = Add32(c.pclCursorY, move);
    else
        c.pclCursorX = Add32(c.pclCursorX, -move);
    c.pclRasterRow = 0;
}

// ---------------------------------------------------------------- rectangles and the signature box

void TPCLBuffer::FillRectangle(int value) {
    const TCurrent& c = fCurrent;
    if (c.pclHorizRectSize == 0 || c.pclVertRectSize == 0)
        return;
    try {
        const qint64 left = qint64(c.pclCursorX) + c.pclLftMargin;
        const qint64 top = qint64(c.pclCursorY) + c.pclTopMargin;
        const qint64 right = left + c.pclHorizRectSize;
        const qint64 bottom = top + c.pclVertRectSize;
        int gray = kLightGray;
        if (value == 0 || (value == 2 && c.pclFillPercent == 100))
            gray = 0;
        else if (value == 1)
            gray = 0xFF;
        else if (value == 2 && c.pclFillPercent >= 1 && c.pclFillPercent <= 99)
            gray = ShadingGray(c.pclFillPercent);
        const qint64 area = std::max<qint64>(0, std::min<qint64>(right + 1, fPageWidth) - std::max<qint64>(left, 0)) *
                            std::max<qint64>(0, std::min<qint64>(bottom, fPageHeight) - std::max<qint64>(top, 0));
        // A stream that fills the page over and over again stops being drawn long before it
        // stops the program.
        if (gray == 0xFF || area > fFillBudget)
            return;
        fFillBudget -= area;
        FillDots(left, top, right + 1, bottom, gray);
    } catch (const std::exception& e) {
        AddWarning(QStringLiteral("Fill Rectangular Area") + QString::fromLocal8Bit(e.what()));
    }
}

void TPCLBuffer::DrawSignatureArea(const QByteArray& cmd) {
    if (!pclint::HaveGui() || fTmpPage.isNull())
        return;
    // ESC(s x1.y1.x2.y2 Z
    QByteArray values = cmd.mid(3);
    values.chop(1);
    const QList<QByteArray> parts = values.split('.');
    int v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const int n = parts[i].trimmed().toInt(&ok);
        v[i] = ok ? std::clamp(n, -20000, 20000) : 0;
    }
    const TCurrent& c = fCurrent;
    const bool mono = fTmpPage.format() == QImage::Format_Grayscale8;
    QPainter painter(&fTmpPage);
    painter.setClipRect(0, 0, fPageWidth, fPageHeight);
    QPen pen(mono ? QColor(Qt::black) : QColor(Qt::red));
    pen.setWidth(5);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(v[0] + c.pclLftMargin, v[1] + c.pclTopMargin),
                           QPoint(v[2] + c.pclLftMargin, v[3] + c.pclTopMargin)));
}

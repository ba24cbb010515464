#pragma once

// The page bitmap as a drawing device of Laserfold's interpreter: what the interpreter puts on the
// sheet lands on a 300-dpi QImage in the viewer's geometry. The viewer's own rules are options.

#include "laserfold/device.h"
#include "pcl/PageRender.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRawFont>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <memory>
#include <vector>

struct TRasterOptions {
    // 1: a black-and-white page (no smoothing); 8: a colour page, smoothed.
    int depth = 1;
    // Courier text, the data filled into the maker's forms, in this colour on a colour page
    // (blue-green-red order, as the settings store it).
    std::uint32_t fillColor = 0xFF0000;
    // On the screen Courier is bold and the maker's signature area is outlined; on paper neither.
    bool forScreen = true;
    // The viewer's sheet, letter or legal (pcl/PageGeometry.h gives the bitmap's size).
    bool letter = true;
    // A black-and-white page handed over in the 8-bit gray it is drawn in, each dot 0 or 255 (the
    // screen smooths and scales gray), rather than packed a bit a dot.
    bool grayPicture = false;
};

// The installed face nearest to a PCL typeface (number, style, stroke weight, fixed spacing).
struct TFaceChoice {
    QString family;
    bool bold = false;
    bool italic = false;
};
TFaceChoice NearestFace(int typeface, int style, int strokeWeight, bool fixedPitch);

class TRasterDevice : public laserfold::LfDevice {
public:
    explicit TRasterDevice(const TRasterOptions& options);
    ~TRasterDevice() override;

    // Drawing is off while the pages before the wanted one are played; the first page kept after
    // it is switched on is the picture.
    void SetDrawing(bool on) { drawing_ = on; }
    bool HasPicture() const { return done_; }
    // The page drawn (a white sheet when none was), Format_Mono (Format_Grayscale8 with
    // grayPicture) or Format_RGB32.
    QImage Picture();

    void BeginPage(const laserfold::LfPageSetup& setup) override;
    void ResizePage(const laserfold::LfPageSetup& setup) override;
    void EndPage(bool keep) override;
    void FillRect(const laserfold::LfRect& rect, const laserfold::LfFill& fill, laserfold::LfLayer layer) override;
    void BeginText(const laserfold::LfTextStart& run) override;
    void ShowGlyphs(const laserfold::LfTextGlyph* glyphs, std::size_t count) override;
    void EndText() override;
    void DrawCharacterBitmap(const laserfold::LfCharacterBitmap& character) override;
    bool DrawsEveryCharacter() const override { return true; }
    void BeginImage(const laserfold::LfImage& image) override;
    void ImageRow(const std::uint8_t* row) override;
    void EndImage() override;
    void PushState() override;
    void PopState() override;
    void Turn(int quarterTurns, double x, double y) override;
    void Scale(double sx, double sy, double tx, double ty) override;
    void ClipPath(const laserfold::LfPath& path, laserfold::LfFillRule rule) override;
    void SetLineWidth(double width) override;
    void SetFill(const laserfold::LfFill& fill) override;
    void FillPath(const laserfold::LfPath& path, laserfold::LfFillRule rule) override;
    void StrokePath(const laserfold::LfPath& path) override;
    void FillPathWith(const laserfold::LfPath& path, laserfold::LfFillRule rule,
                      const laserfold::LfFill& fill) override;
    void StrokePathWith(const laserfold::LfPath& path, const laserfold::LfPen& pen, const laserfold::LfPath* clip,
                        laserfold::LfFillRule clipRule) override;
    void DrawFigure(const laserfold::LfFigure& figure) override;
    void MarkSignatureArea(const laserfold::LfRect& area) override;

private:
    struct TState {
        QTransform user; // user space to page space
        double lineWidth = 1;
        laserfold::LfFill fill;
    };

    bool Active() const { return drawing_ && !done_; }
    void Open();
    QPainter& Painter();
    void SetTransform(const QTransform& user);
    QBrush BrushOf(const laserfold::LfFill& fill) const;
    QColor ColourOf(const laserfold::LfColour& colour) const;
    QPainterPath PathOf(const laserfold::LfPath& path, laserfold::LfFillRule rule) const;
    void FillDots(const QRect& dots, const laserfold::LfFill& fill);
    void FlushImageBand();
    void ShowSoftGlyphs(const laserfold::LfTextGlyph* glyphs, std::size_t count);
    const QRawFont& RawFont(const TFaceChoice& face, double pixels);

    TRasterOptions options_;
    bool drawing_ = true;
    bool done_ = false;
    bool open_ = false;
    laserfold::LfPageSetup setup_;
    QImage surface_;
    std::unique_ptr<QPainter> painter_;
    QTransform page_; // page space (points, y up) to dots
    TState state_;
    std::vector<TState> saved_;

    // The open text run.
    laserfold::LfTextStart run_;
    TFaceChoice runFace_;
    QColor runColour_;
    QBrush runBrush_;
    bool runSolid_ = true;
    QHash<QString, QRawFont> fonts_;

    // The open image: rows gathered into bands, each drawn when full.
    laserfold::LfImage image_;
    QImage band_;
    int bandFirst_ = 0, bandRows_ = 0, imageRow_ = 0;
};

// Draws a page of a PCL stream as the viewer shows it: the pages before it (in its form or file)
// are played first without drawing, so that the soft fonts and macros they leave are there, as
// on the printer. The options give the sheet; a page-size command still does on the page what it
// does on the printer (margins and cursor back, the automatic overlay off).
// The interpreter's warnings while it plays the page come with the picture, each once.
TRenderedPage DrawPCLPage(const QByteArray& pageStream, const TRasterOptions& options,
                          const QList<QByteArray>& earlierPages = {});

// The drawing interface between the PCL interpreter and what it draws on. The interpreter keeps the
// printer's state and decides what lands on the sheet and where; a device shows it. The PDF device
// writes the page content of Laserfold's PDF files; a raster device (a page bitmap) and a text device
// (each page's text) implement the same calls. Standard C++ only.
//
// Page space: points (1/72 inch) from the sheet's bottom-left corner, y upwards, on the sheet of the
// current LfPageSetup (landscape: the sheet as it lies). The PCL logical page starts the setup's
// logicalLeft points from the sheet's left edge (plus the left registration), PCL y runs down from the
// top edge (less the top registration). A device that counts in dots from the top-left corner takes
// x * dpi / 72 and (height - y) * dpi / 72.
//
// User space: HP-GL/2 draws in its own units. PushState, then Turn and Scale, set up the mapping to
// page space for what follows until the matching PopState; calls between them are in user space. Every
// other call is in page space.
//
// Layers: a call on the underlay is drawn beneath everything on the page, whenever it comes (fills
// that must not hide text: the converter's stand-in for PCL's transparency); a call on the page is
// drawn over what came before it. Fills and images also carry PCL's transparency modes as they were.
//
// Macros and overlays need nothing of their own: the interpreter plays them, and what they draw
// arrives like any other drawing before the page ends.
//
// Paths remember where their PDF form breaks lines (EndLine), so that the PDF device writes the same
// bytes as it always has; drawing devices ignore that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace laserfold {

struct LfFont;
struct LfGlyph;

// The sheet: a row of the page-size table (PCL's page sizes) and its orientation.
struct LfPageSetup {
    int sizeIndex = 4;
    int orientation = 0;          // 0 portrait, 1 landscape
    double width = 0, height = 0; // points, as the sheet lies
    // Points from the sheet's left edge to the PCL logical page's: 17.01 in portrait, where
    // Laserfold's PDFs have always put it; a landscape logical page sits 60 dots from the edge on
    // the printer, 15 dots nearer than its portrait one.
    double logicalLeft = 17.01;
};

enum class LfLayer : std::uint8_t { Underlay, Page };
enum class LfFillRule : std::uint8_t { NonZero, EvenOdd };

// PCL's simple colour as the interpreter resolved it for one drawing. Black is also the colour of
// black-and-white mode and of RGB index 0 and CMY index 7; palette mode draws black.
struct LfColour {
    enum Model : std::uint8_t { Black, Rgb, Cmy, Palette };
    Model model = Black;
    std::uint8_t bits = 0; // Rgb: bit 0 red, 1 green, 2 blue; Cmy: bit 0 cyan, 1 magenta, 2 yellow
    bool operator==(const LfColour&) const = default;
};

// What fills an area, as PCL and HP-GL/2 name it. A device that cannot show a pattern stands in for it.
struct LfFill {
    enum Kind : std::uint8_t {
        Solid,          // the colour
        White,          // opaque white (a white rule)
        Shade,          // shading `level` percent (1 to 99) of the colour
        Gray,           // a grey `gray` (0 black to 1 white)
        Hatch,          // PCL cross-hatch pattern `id` (1 to 6 are the printer's)
        UserPattern,    // a downloaded pattern `id`
        CurrentPattern, // the pattern in force (ESC*c5P)
    };
    Kind kind = Solid;
    int level = 0;
    int id = 0;
    double gray = 0;
    LfColour colour;
    // PCL's source and pattern transparency modes (ESC*v#N, ESC*v#O): white that is transparent
    // leaves what is under it.
    bool sourceTransparent = true, patternTransparent = true;

    static LfFill SolidIn(LfColour c) {
        LfFill f;
        f.colour = c;
        return f;
    }
    static LfFill ShadeOf(int level, LfColour c = {}) {
        LfFill f;
        f.kind = Shade;
        f.level = level;
        f.colour = c;
        return f;
    }
    static LfFill GrayOf(double g) {
        LfFill f;
        f.kind = Gray;
        f.gray = g;
        return f;
    }
    static LfFill PatternOf(Kind k, int id = 0) {
        LfFill f;
        f.kind = k;
        f.id = id;
        return f;
    }
};

struct LfRect {
    double x = 0, y = 0, width = 0, height = 0; // bottom-left corner and size
};

class LfPath {
public:
    enum Op : std::uint8_t { Move, Line, Curve, Rectangle, Close };
    struct Element {
        Op op;
        bool endsLine; // the PDF form starts a new line after this element
        double v[6];
    };

    void MoveTo(double x, double y) { Add(Move, {x, y}); }
    void LineTo(double x, double y) { Add(Line, {x, y}); }
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
        Add(Curve, {x1, y1, x2, y2, x3, y3});
    }
    void Rect(double x, double y, double w, double h) { Add(Rectangle, {x, y, w, h}); }
    void ClosePath() { Add(Close, {}); }
    void EndLine() {
        if (!elements_.empty())
            elements_.back().endsLine = true;
    }
    void Clear() { elements_.clear(); }
    bool Empty() const { return elements_.empty(); }
    std::size_t Size() const { return elements_.size(); }
    // True when the path has anything to paint: a line, a curve or a rectangle.
    bool HasSegments() const {
        for (const Element& e : elements_)
            if (e.op == Line || e.op == Curve || e.op == Rectangle)
                return true;
        return false;
    }
    const std::vector<Element>& Elements() const { return elements_; }

private:
    void Add(Op op, std::initializer_list<double> values) {
        Element e{op, false, {}};
        int i = 0;
        for (double v : values)
            e.v[i++] = v;
        elements_.push_back(e);
    }
    std::vector<Element> elements_;
};

// The pen of a stroke that brings its own: width in the units of the space it is drawn in.
struct LfPen {
    double width = 0;
};

// A small figure drawn with its own round pen, its parts in order (PC-8's pictures of the control
// codes, which the text faces have no glyphs for).
struct LfFigure {
    enum Paint : std::uint8_t { Stroke, Fill, FillEvenOdd };
    double penWidth = 0;
    std::vector<std::pair<LfPath, Paint>> parts;
};

// A text run: glyphs of one font set along the print direction from where the run starts.
struct LfTextStart {
    const LfFont* font = nullptr; // as selected: face, size, weight, style, symbol set, widths, soft glyphs
    int fontIndex = 0;            // its position in the font table (stable for the whole run of the program)
    double size = 0;              // points
    double x = 0, y = 0;          // where the run starts (page space)
    int direction = 0;            // print direction, quarter turns counter-clockwise
    LfFill fill;                  // Solid or Shade, in its colour
    LfLayer layer = LfLayer::Page;
    // Fixed-pitch fonts: every glyph advances hmi inches, the face's own advance is ownAdvance inches.
    double hmi = 0;
    double ownAdvance = 0;
    // The glyphs are drawn otherwise (strokes of HP-GL/2's stick font): the text is kept for
    // search and copying, and shows nothing.
    bool invisible = false;
};

struct LfTextGlyph {
    int code = 0;         // the byte as the PCL stream sent it (in the request's symbol set)
    int fontCode = 0;     // the code in the font's own symbol set (widths, soft glyph bitmaps)
    int ansi = 0;         // the Windows ANSI code it is shown as (the PDF fonts' encoding)
    char32_t unicode = 0; // the character it shows
    double x = 0, y = 0;  // where the glyph stands (page space, on the baseline)
    double advance = 0;   // how far the run moves on after it, points
    double drawn = 0;     // how wide it is drawn, points: the advance, or a stand-in font's own width
};

// One downloaded character's bitmap, drawn at the cursor.
struct LfCharacterBitmap {
    const LfGlyph* glyph = nullptr; // rows top first, one bit a pixel, 1 = ink
    double resolution = 300;        // dots per inch of the bitmap
    double x = 0, y = 0;            // top-left corner, upright placement (page space)
    double width = 0, height = 0;   // size on the sheet, points
    // Turned a quarter clockwise (a landscape glyph, or printing at 270 degrees): drawn with its
    // top-left corner at (turnX, turnY) in a space turned by (0 -1 1 0).
    bool turned = false;
    bool landscapeGlyph = false; // the glyph's own orientation is landscape
    double turnX = 0, turnY = 0;
};

// A raster graphic, sent whole when it ends: BeginImage, `height` rows of `rowBytes`, EndImage.
struct LfImage {
    int width = 0, height = 0; // pixels
    bool rgb = false;          // 8-bit RGB samples; otherwise one bit a pixel, 1 = ink in `colour`
    std::size_t rowBytes = 0;
    LfColour colour;
    bool sourceTransparent = true;          // its white pixels leave what is under them (ESC*v#N)
    double x = 0, y = 0;                    // top-left corner of the picture (page space) before turning
    double sheetWidth = 0, sheetHeight = 0; // size on the sheet along and across its rows, points
    // Rows advance leftwards (landscape page, presentation mode 3): the picture is turned a quarter
    // clockwise about its top-left corner.
    bool turned = false;
    // Source width and height set: the picture is cut to them (points).
    bool clipped = false;
    double clipWidth = 0, clipHeight = 0;
};

class LfDevice {
public:
    virtual ~LfDevice() = default;

    // Pages. The open page may change its setup (PCL changes size and orientation on a blank page; a
    // macro call restores them); the sheet takes the last one. A page ended with keep false is dropped.
    virtual void BeginPage(const LfPageSetup& setup) = 0;
    virtual void ResizePage(const LfPageSetup& setup) = 0;
    virtual void EndPage(bool keep) = 0;

    // PCL's rectangular area fill (ESC*c#P), page space.
    virtual void FillRect(const LfRect& rect, const LfFill& fill, LfLayer layer) = 0;

    // Text: one run at a time, its glyphs in order in one or more pieces; nothing else is drawn
    // between BeginText and EndText.
    virtual void BeginText(const LfTextStart& run) = 0;
    virtual void ShowGlyphs(const LfTextGlyph* glyphs, std::size_t count) = 0;
    virtual void EndText() = 0;

    virtual void DrawCharacterBitmap(const LfCharacterBitmap& character) = 0;

    // Whether the device draws any character, from whichever face has it. The PDF fonts show
    // Windows ANSI and the Symbol font's characters only: for such a device the place of any other
    // character stays blank, while a device that draws every character gets it in the run, its
    // `ansi` -1.
    virtual bool DrawsEveryCharacter() const { return false; }

    // Raster graphics; nothing else is drawn between BeginImage and EndImage.
    virtual void BeginImage(const LfImage& image) = 0;
    virtual void ImageRow(const std::uint8_t* row) = 0; // rowBytes bytes, top row first
    virtual void EndImage() = 0;

    // Vector graphics with a graphics state (clip, user space, pen width, fill) that PushState saves
    // and PopState restores.
    virtual void PushState() = 0;
    virtual void PopState() = 0;
    // Turns user space by quarter turns counter-clockwise about the origin and moves the origin to (x, y).
    virtual void Turn(int quarterTurns, double x, double y) = 0;
    // Maps (x, y) of the new user space to (sx x + tx, sy y + ty) of the one before.
    virtual void Scale(double sx, double sy, double tx, double ty) = 0;
    virtual void ClipPath(const LfPath& path, LfFillRule rule) = 0;
    virtual void SetLineWidth(double width) = 0;
    virtual void SetFill(const LfFill& fill) = 0;
    // With the current fill and pen (black lines of the current width); a path of moves only paints nothing.
    virtual void FillPath(const LfPath& path, LfFillRule rule) = 0;
    virtual void StrokePath(const LfPath& path) = 0;
    // With their own fill or pen (and clip), leaving the graphics state as it was.
    virtual void FillPathWith(const LfPath& path, LfFillRule rule, const LfFill& fill) = 0;
    virtual void StrokePathWith(const LfPath& path, const LfPen& pen, const LfPath* clip, LfFillRule clipRule) = 0;
    virtual void DrawFigure(const LfFigure& figure) = 0;

    // The maker's signature area (ESC(s x1.y1.x2.y2 Z), page space. The printed sheet shows
    // nothing of it; a screen may outline it.
    virtual void MarkSignatureArea(const LfRect& area) { (void)area; }
};

} // namespace laserfold

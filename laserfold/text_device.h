// The text device: what the interpreter prints as text, page by page, for reading and searching
// rather than looking at. Each page keeps its runs with their place, size, face and Unicode text;
// PageText lays a page out in reading order. Standard C++ only.
#pragma once

#include <string>
#include <vector>

#include "laserfold/device.h"

namespace laserfold {

struct LfPrintedGlyph {
    char32_t unicode = 0;
    double x = 0, y = 0; // on the baseline, page space
    double advance = 0;  // points along the run's direction
    double drawn = 0;    // how wide it is drawn, points
};

struct LfPrintedRun {
    std::string face;    // the font as the PDF names it
    double size = 0;     // points
    int direction = 0;   // print direction, quarter turns counter-clockwise
    double x = 0, y = 0; // where the run starts
    std::vector<LfPrintedGlyph> glyphs;
    std::u32string Text() const;
};

struct LfTextPage {
    LfPageSetup setup;
    std::vector<LfPrintedRun> runs;
};

class LfTextDevice final : public LfDevice {
public:
    // The pages ended and kept so far.
    const std::vector<LfTextPage>& Pages() const { return pages_; }
    // Forgets what was collected, the open page's runs too; the open page stays open. What came
    // before (soft fonts, macros) still counts for the interpreter, its text no longer here.
    void Forget();

    void BeginPage(const LfPageSetup& setup) override;
    void ResizePage(const LfPageSetup& setup) override;
    void EndPage(bool keep) override;
    void BeginText(const LfTextStart& run) override;
    void ShowGlyphs(const LfTextGlyph* glyphs, std::size_t count) override;
    void EndText() override {}

    // Nothing of these is text.
    void FillRect(const LfRect&, const LfFill&, LfLayer) override {}
    void DrawCharacterBitmap(const LfCharacterBitmap&) override {}
    void BeginImage(const LfImage&) override {}
    void ImageRow(const std::uint8_t*) override {}
    void EndImage() override {}
    void PushState() override {}
    void PopState() override {}
    void Turn(int, double, double) override {}
    void Scale(double, double, double, double) override {}
    void ClipPath(const LfPath&, LfFillRule) override {}
    void SetLineWidth(double) override {}
    void SetFill(const LfFill&) override {}
    void FillPath(const LfPath&, LfFillRule) override {}
    void StrokePath(const LfPath&) override {}
    void FillPathWith(const LfPath&, LfFillRule, const LfFill&) override {}
    void StrokePathWith(const LfPath&, const LfPen&, const LfPath*, LfFillRule) override {}
    void DrawFigure(const LfFigure&) override {}

private:
    std::vector<LfTextPage> pages_;
    LfTextPage open_;
};

// Where a character of a line stands on the sheet, page space; a blank put in for a gap has none.
struct LfTextBox {
    double left = 0, bottom = 0, right = 0, top = 0;
    bool Empty() const { return right <= left || top <= bottom; }
};

// One line of a page as it reads, with a box for every character of it.
struct LfTextLine {
    std::u32string text;
    std::vector<LfTextBox> boxes; // one per character of text
};

// The lines of PageText, each character with its box.
std::vector<LfTextLine> PageLines(const LfTextPage& page);

// The page's text in reading order, UTF-8: upright text first, then each other print direction
// as it reads when turned upright; lines by baseline from the top, each line from the left. A gap
// wider than a fifth of the size between glyphs reads as one blank; a glyph printed again over
// itself (bold by overprinting) counts once, an underline printed over text not at all; what lies
// off the sheet and control codes the fonts show nothing for are left out.
std::string PageText(const LfTextPage& page);

// Interprets a PCL stream with Laserfold's switches (its -LETTER and the rest) and returns the text
// of its pages. `before` is played first for what it leaves behind (soft fonts, macros, settings)
// and its text is not kept. The converter's log lines go to `log` when given.
std::vector<LfTextPage> InterpretText(const std::string& pcl, const std::vector<std::string>& args = {},
                                      const std::string& before = {}, std::string* log = nullptr);

// The text of a form's pages, one entry for each stream in `pages`, played in turn so that each
// finds what the ones before it left (soft fonts, macros, settings). Each stream is one page: what
// it prints on further sheets joins its page, and a stream that prints nothing gives an empty page.
std::vector<LfTextPage> InterpretTextPages(const std::vector<std::string>& pages,
                                           const std::vector<std::string>& args = {});

} // namespace laserfold

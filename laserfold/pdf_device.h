// The PDF device: what the interpreter draws becomes the content of the PDF writer's pages, in its
// two temporary streams (the underlay stream and the main stream, pdf_writer.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "laserfold/device.h"
#include "laserfold/state.h"

namespace laserfold {

class LfPdfDevice final : public LfDevice {
public:
    explicit LfPdfDevice(LfState& state) : S(state) {}

    void BeginPage(const LfPageSetup& setup) override;
    void ResizePage(const LfPageSetup& setup) override;
    void EndPage(bool keep) override;

    void FillRect(const LfRect& rect, const LfFill& fill, LfLayer layer) override;

    void BeginText(const LfTextStart& run) override;
    void ShowGlyphs(const LfTextGlyph* glyphs, std::size_t count) override;
    void EndText() override;

    void DrawCharacterBitmap(const LfCharacterBitmap& character) override;

    void BeginImage(const LfImage& image) override;
    void ImageRow(const std::uint8_t* row) override;
    void EndImage() override;

    void PushState() override;
    void PopState() override;
    void Turn(int quarterTurns, double x, double y) override;
    void Scale(double sx, double sy, double tx, double ty) override;
    void ClipPath(const LfPath& path, LfFillRule rule) override;
    void SetLineWidth(double width) override;
    void SetFill(const LfFill& fill) override;
    void FillPath(const LfPath& path, LfFillRule rule) override;
    void StrokePath(const LfPath& path) override;
    void FillPathWith(const LfPath& path, LfFillRule rule, const LfFill& fill) override;
    void StrokePathWith(const LfPath& path, const LfPen& pen, const LfPath* clip, LfFillRule clipRule) override;
    void DrawFigure(const LfFigure& figure) override;

private:
    LfState& S;
};

// The glyph name in the standard fonts of a character Windows ANSI lacks that they draw (a letter
// of Latin Extended-A, a spacing mark, the f-ligatures, the minus; nullptr for any other
// character), and the code a font's second PDF font shows it at (-1 when that font is full); width
// is the advance the text gives it, in thousandths of the size.
const char* PDF_LatinGlyphName(char32_t c);
int PDF_MoreLetterCode(LfState& S, int fontIndex, char32_t c, double width);
inline constexpr int kFirstMoreLetterCode = 33;

// PDF RunLengthDecode encoding of one block (no end-of-data marker): runs of 2 to 120 equal
// bytes as (257 - run, byte), any other byte as (0, byte).
void PDF_RunLengthEncode(const std::uint8_t* data, std::size_t count, std::string& out);

} // namespace laserfold

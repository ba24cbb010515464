// A device that keeps what the interpreter asks of it, for tests, and checks the order of the calls:
// pages begin and end in turn, nothing is drawn between the calls of a text run or an image, and
// every PushState is popped on its page.
#pragma once

#include <string>
#include <vector>

#include "laserfold/device.h"
#include "laserfold/state.h"
#include "laserfold/streams.h"

namespace lftest {

// The interpreter's temporary folder, removed when this goes. Declared before the state, it goes
// after it, once the state's files in the folder are closed; the folder is taken from the state
// when its run is over (the state makes it only when it first needs a file).
struct TempFolderSweep {
    std::string folder;
    ~TempFolderSweep() { laserfold::LF_RemoveTempFolder(folder, false); }
};

class RecordingDevice : public laserfold::LfDevice {
public:
    struct Run {
        laserfold::LfTextStart start;
        std::vector<laserfold::LfTextGlyph> glyphs;
        std::u32string Text() const {
            std::u32string text;
            for (const auto& g : glyphs)
                text += g.unicode;
            return text;
        }
    };
    struct Rect {
        laserfold::LfRect rect;
        laserfold::LfFill fill;
        laserfold::LfLayer layer;
    };
    struct Image {
        laserfold::LfImage image;
        std::vector<std::vector<std::uint8_t>> rows;
    };
    struct PathCall {
        std::string call; // FillPath, StrokePath, FillPathWith, StrokePathWith, ClipPath
        laserfold::LfPath path;
        laserfold::LfFill fill; // FillPathWith
        double penWidth = 0;    // StrokePathWith
    };
    struct Page {
        laserfold::LfPageSetup setup; // the last one
        bool keep = false;
    };

    std::vector<std::string> calls;  // every call's name, in order
    std::vector<std::string> faults; // calls out of order
    std::vector<Page> pages;
    std::vector<Rect> rects;
    std::vector<Run> runs;
    std::vector<Image> images;
    std::vector<PathCall> paths;
    std::vector<laserfold::LfCharacterBitmap> characters;
    std::vector<laserfold::LfFigure> figures;
    std::vector<double> lineWidths;
    std::vector<std::vector<double>> transforms; // Turn: {turns, x, y}; Scale: {sx, sy, tx, ty}

    void BeginPage(const laserfold::LfPageSetup& setup) override {
        Call("BeginPage");
        if (pageOpen_)
            Fault("BeginPage with a page open");
        pageOpen_ = true;
        pages.push_back({setup, false});
    }
    void ResizePage(const laserfold::LfPageSetup& setup) override {
        Call("ResizePage");
        if (!pageOpen_)
            Fault("ResizePage without a page");
        else
            pages.back().setup = setup;
    }
    void EndPage(bool keep) override {
        Call("EndPage");
        if (!pageOpen_)
            Fault("EndPage without a page");
        if (depth_ != 0)
            Fault("EndPage with " + std::to_string(depth_) + " states pushed");
        pageOpen_ = false;
        depth_ = 0;
        if (!pages.empty())
            pages.back().keep = keep;
    }
    void FillRect(const laserfold::LfRect& rect, const laserfold::LfFill& fill, laserfold::LfLayer layer) override {
        Draw("FillRect");
        rects.push_back({rect, fill, layer});
    }
    void BeginText(const laserfold::LfTextStart& run) override {
        Draw("BeginText");
        inText_ = true;
        runs.push_back({run, {}});
    }
    void ShowGlyphs(const laserfold::LfTextGlyph* glyphs, std::size_t count) override {
        Call("ShowGlyphs");
        if (!inText_)
            Fault("ShowGlyphs outside a run");
        else
            runs.back().glyphs.insert(runs.back().glyphs.end(), glyphs, glyphs + count);
    }
    void EndText() override {
        Call("EndText");
        if (!inText_)
            Fault("EndText outside a run");
        inText_ = false;
    }
    // As a screen that draws every character, or as the PDF fonts that show Windows ANSI and Symbol.
    bool everyCharacter = false;
    bool DrawsEveryCharacter() const override { return everyCharacter; }

    void DrawCharacterBitmap(const laserfold::LfCharacterBitmap& character) override {
        Draw("DrawCharacterBitmap");
        characters.push_back(character);
    }
    void BeginImage(const laserfold::LfImage& image) override {
        Draw("BeginImage");
        inImage_ = true;
        images.push_back({image, {}});
    }
    void ImageRow(const std::uint8_t* row) override {
        Call("ImageRow");
        if (!inImage_)
            Fault("ImageRow outside an image");
        else
            images.back().rows.emplace_back(row, row + images.back().image.rowBytes);
    }
    void EndImage() override {
        Call("EndImage");
        if (!inImage_)
            Fault("EndImage outside an image");
        else if (images.back().rows.size() != static_cast<std::size_t>(images.back().image.height))
            Fault("EndImage after " + std::to_string(images.back().rows.size()) + " rows");
        inImage_ = false;
    }
    void PushState() override {
        Draw("PushState");
        ++depth_;
    }
    void PopState() override {
        Draw("PopState");
        if (--depth_ < 0)
            Fault("PopState without PushState");
    }
    void Turn(int quarterTurns, double x, double y) override {
        Draw("Turn");
        transforms.push_back({double(quarterTurns), x, y});
    }
    void Scale(double sx, double sy, double tx, double ty) override {
        Draw("Scale");
        transforms.push_back({sx, sy, tx, ty});
    }
    void ClipPath(const laserfold::LfPath& path, laserfold::LfFillRule) override { Path("ClipPath", path); }
    void SetLineWidth(double width) override {
        Draw("SetLineWidth");
        lineWidths.push_back(width);
    }
    void SetFill(const laserfold::LfFill&) override { Draw("SetFill"); }
    void FillPath(const laserfold::LfPath& path, laserfold::LfFillRule) override { Path("FillPath", path); }
    void StrokePath(const laserfold::LfPath& path) override { Path("StrokePath", path); }
    void FillPathWith(const laserfold::LfPath& path, laserfold::LfFillRule, const laserfold::LfFill& fill) override {
        Path("FillPathWith", path).fill = fill;
    }
    void StrokePathWith(const laserfold::LfPath& path, const laserfold::LfPen& pen, const laserfold::LfPath*,
                        laserfold::LfFillRule) override {
        Path("StrokePathWith", path).penWidth = pen.width;
    }
    void DrawFigure(const laserfold::LfFigure& figure) override {
        Draw("DrawFigure");
        figures.push_back(figure);
    }

private:
    void Call(const std::string& name) { calls.push_back(name); }
    void Fault(const std::string& what) { faults.push_back(what + " (call " + std::to_string(calls.size()) + ")"); }
    // A drawing call: only on an open page, never inside a run or an image.
    void Draw(const std::string& name) {
        Call(name);
        if (!pageOpen_)
            Fault(name + " without a page");
        if (inText_)
            Fault(name + " inside a text run");
        if (inImage_)
            Fault(name + " inside an image");
    }
    PathCall& Path(const std::string& name, const laserfold::LfPath& path) {
        Draw(name);
        paths.push_back({name, path, {}, 0});
        return paths.back();
    }

    bool pageOpen_ = false, inText_ = false, inImage_ = false;
    int depth_ = 0;
};

} // namespace lftest

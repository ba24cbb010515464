#include "pcl/PageSequence.h"

#include "laserfold/driver.h"
#include "laserfold/graphics.h"
#include "laserfold/interpreter.h"
#include "laserfold/state.h"
#include "laserfold/streams.h"

using namespace laserfold;

namespace {

// Hands the interpreter's drawing to the device of the page being drawn, or to none while a page
// is only played. The page the interpreter opened is opened again on each new device.
class TRelayDevice : public LfDevice {
public:
    void SetTarget(LfDevice* target) {
        target_ = target;
        if (target_)
            target_->BeginPage(setup_);
    }

    void BeginPage(const LfPageSetup& setup) override {
        setup_ = setup;
        if (target_)
            target_->BeginPage(setup);
    }
    void ResizePage(const LfPageSetup& setup) override {
        setup_ = setup;
        if (target_)
            target_->ResizePage(setup);
    }
    void EndPage(bool keep) override {
        if (target_)
            target_->EndPage(keep);
    }
    // The pages go to raster devices, which draw what the PDF fonts cannot show; a page that is
    // only played is not drawn at all.
    bool DrawsEveryCharacter() const override { return !target_ || target_->DrawsEveryCharacter(); }
    void FillRect(const LfRect& rect, const LfFill& fill, LfLayer layer) override {
        if (target_)
            target_->FillRect(rect, fill, layer);
    }
    void BeginText(const LfTextStart& run) override {
        if (target_)
            target_->BeginText(run);
    }
    void ShowGlyphs(const LfTextGlyph* glyphs, std::size_t count) override {
        if (target_)
            target_->ShowGlyphs(glyphs, count);
    }
    void EndText() override {
        if (target_)
            target_->EndText();
    }
    void DrawCharacterBitmap(const LfCharacterBitmap& character) override {
        if (target_)
            target_->DrawCharacterBitmap(character);
    }
    void BeginImage(const LfImage& image) override {
        if (target_)
            target_->BeginImage(image);
    }
    void ImageRow(const std::uint8_t* row) override {
        if (target_)
            target_->ImageRow(row);
    }
    void EndImage() override {
        if (target_)
            target_->EndImage();
    }
    void PushState() override {
        if (target_)
            target_->PushState();
    }
    void PopState() override {
        if (target_)
            target_->PopState();
    }
    void Turn(int quarterTurns, double x, double y) override {
        if (target_)
            target_->Turn(quarterTurns, x, y);
    }
    void Scale(double sx, double sy, double tx, double ty) override {
        if (target_)
            target_->Scale(sx, sy, tx, ty);
    }
    void ClipPath(const LfPath& path, LfFillRule rule) override {
        if (target_)
            target_->ClipPath(path, rule);
    }
    void SetLineWidth(double width) override {
        if (target_)
            target_->SetLineWidth(width);
    }
    void SetFill(const LfFill& fill) override {
        if (target_)
            target_->SetFill(fill);
    }
    void FillPath(const LfPath& path, LfFillRule rule) override {
        if (target_)
            target_->FillPath(path, rule);
    }
    void StrokePath(const LfPath& path) override {
        if (target_)
            target_->StrokePath(path);
    }
    void FillPathWith(const LfPath& path, LfFillRule rule, const LfFill& fill) override {
        if (target_)
            target_->FillPathWith(path, rule, fill);
    }
    void StrokePathWith(const LfPath& path, const LfPen& pen, const LfPath* clip, LfFillRule clipRule) override {
        if (target_)
            target_->StrokePathWith(path, pen, clip, clipRule);
    }
    void DrawFigure(const LfFigure& figure) override {
        if (target_)
            target_->DrawFigure(figure);
    }
    void MarkSignatureArea(const LfRect& area) override {
        if (target_)
            target_->MarkSignatureArea(area);
    }

private:
    LfDevice* target_ = nullptr;
    LfPageSetup setup_;
};

// The warning lines of the interpreter's log, without their mark, each once.
QStringList WarningsOf(const std::string& log) {
    static const QString mark = QStringLiteral("WARNING: ");
    QStringList warnings;
    for (const QString& line : QString::fromLocal8Bit(log.data(), qsizetype(log.size())).split(u'\n')) {
        if (!line.startsWith(mark))
            continue;
        const QString text = line.mid(mark.size());
        if (!warnings.contains(text))
            warnings << text;
    }
    return warnings;
}

// The sheet's paper as the interpreter's default: the size a reset and a new page take.
void SetSheet(LfState& S, bool letter) { ProcessArgument(S, letter ? "-LETTER" : "-LEGAL"); }

} // namespace

struct TPageSequence::TImpl {
    TRasterOptions options;
    // Large, and the interpreter keeps pointers into it: on the heap, never moved.
    std::unique_ptr<LfState> state = std::make_unique<LfState>();
    std::string log;
    TRelayDevice relay;

    void Play(const QByteArray& page) {
        // The page ends as the next page of the stream would end it, so that what it leaves is
        // what a page after it sees. Its page-size commands stay: the options give the sheet, but
        // the command still does what it does on paper (margins and cursor back, the automatic
        // overlay off).
        const QByteArray bytes = page + '\f';
        LfMemoryInput in(bytes.constData(), size_t(bytes.size()));
        PCL_ByteLoop(*state, in);
    }
};

TPageSequence::TPageSequence(const TRasterOptions& options) : d(std::make_unique<TImpl>()) {
    d->options = options;
    LfState& S = *d->state;
    S.io.log = &d->log;
    SetSheet(S, options.letter);
    S.device = &d->relay;
    PCL_Init(S);
}

TPageSequence::~TPageSequence() {
    LfState& S = *d->state;
    PCL_DeleteAllMacros(S);
    const std::string folder = S.tempFolder;
    d->state.reset();
    // Macros and raster graphics were kept in files of the interpreter's own folder.
    if (!folder.empty())
        LF_RemoveTempFolder(folder, false);
}

void TPageSequence::Skip(const QByteArray& page) { d->Play(page); }

TRenderedPage TPageSequence::Draw(const QByteArray& page, bool letter) {
    LfState& S = *d->state;
    if (letter != d->options.letter) {
        d->options.letter = letter;
        SetSheet(S, letter);
        PCL_SetPage(S, S.opt.defaultSize, S.page.orientation);
    }
    TRasterDevice device(d->options);
    d->relay.SetTarget(&device);
    // What went wrong on the pages before is not this page's.
    d->log.clear();
    d->Play(page);
    d->relay.SetTarget(nullptr);
    TRenderedPage rendered;
    rendered.image = device.Picture();
    rendered.warnings = WarningsOf(d->log);
    return rendered;
}

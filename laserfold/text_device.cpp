#include "laserfold/text_device.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "laserfold/driver.h"
#include "laserfold/graphics.h"
#include "laserfold/interpreter.h"
#include "laserfold/state.h"
#include "laserfold/streams.h"

namespace laserfold {

std::u32string LfPrintedRun::Text() const {
    std::u32string text;
    for (const LfPrintedGlyph& g : glyphs)
        text += g.unicode;
    return text;
}

void LfTextDevice::Forget() {
    pages_.clear();
    open_.runs.clear();
}

void LfTextDevice::BeginPage(const LfPageSetup& setup) { open_ = LfTextPage{setup, {}}; }

void LfTextDevice::ResizePage(const LfPageSetup& setup) { open_.setup = setup; }

void LfTextDevice::EndPage(bool keep) {
    if (keep)
        pages_.push_back(std::move(open_));
    open_ = LfTextPage{};
}

void LfTextDevice::BeginText(const LfTextStart& run) {
    LfPrintedRun r;
    if (run.font)
        r.face = run.font->pdfName;
    r.size = run.size;
    r.direction = run.direction & 3;
    r.x = run.x;
    r.y = run.y;
    open_.runs.push_back(std::move(r));
}

void LfTextDevice::ShowGlyphs(const LfTextGlyph* glyphs, std::size_t count) {
    if (open_.runs.empty())
        return;
    auto& out = open_.runs.back().glyphs;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back({glyphs[i].unicode, glyphs[i].x, glyphs[i].y, glyphs[i].advance, glyphs[i].drawn});
}

namespace {

std::string ToUtf8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A glyph as it reads: `along` the line, `down` from line to line (both growing the way one reads).
struct Placed {
    char32_t unicode;
    double along, down, drawn, size; // drawn: how wide it is inked along the line
    std::size_t order;               // as printed, to keep ties stable
    LfTextBox box;
};

// The glyph's cell on the sheet: its advance along the run, from a fifth of the size below the
// baseline to four fifths above it, turned with the print direction (page space grows up).
LfTextBox GlyphBox(int direction, const LfPrintedGlyph& g, double size) {
    const double a = g.advance, up = 0.8 * size, down = 0.2 * size;
    switch (direction) {
    case 1:
        return {g.x - up, g.y, g.x + down, g.y + a};
    case 2:
        return {g.x - a, g.y - up, g.x, g.y + down};
    case 3:
        return {g.x - down, g.y - a, g.x + up, g.y};
    default:
        return {g.x, g.y - down, g.x + a, g.y + up};
    }
}

// Turns a print direction upright: the run's direction becomes `along`, the next line `down`.
void Upright(int direction, double x, double y, double& along, double& down) {
    switch (direction) {
    case 1:
        along = y, down = x;
        break; // climbing the sheet: lines follow to the right
    case 2:
        along = -x, down = y;
        break; // upside down
    case 3:
        along = -y, down = -x;
        break; // going down the sheet: lines follow to the left
    default:
        along = x, down = -y;
        break;
    }
}

// True when another glyph of the line stands under more than half of g.
bool Overprints(const std::vector<Placed>& line, const Placed& g) {
    for (const Placed& other : line) {
        if (&other == &g || other.unicode == g.unicode)
            continue;
        const double overlap = std::min(g.along + g.drawn, other.along + other.drawn) - std::max(g.along, other.along);
        if (overlap > g.drawn / 2)
            return true;
    }
    return false;
}

// Codes the fonts show nothing for.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

void LayOut(std::vector<Placed>& glyphs, std::vector<LfTextLine>& out) {
    std::stable_sort(glyphs.begin(), glyphs.end(), [](const Placed& a, const Placed& b) { return a.down < b.down; });
    std::size_t i = 0;
    while (i < glyphs.size()) {
        // A line: glyphs whose baselines follow each other by less than 0.3 of the size, so that
        // labels set on their baseline, middle or top read on the line they stand on, and lines set
        // closer than the size apart still part.
        std::size_t end = i + 1;
        while (end < glyphs.size() &&
               glyphs[end].down - glyphs[end - 1].down <= 0.3 * std::max(glyphs[end].size, glyphs[end - 1].size))
            ++end;
        std::vector<Placed> line(glyphs.begin() + std::ptrdiff_t(i), glyphs.begin() + std::ptrdiff_t(end));
        std::stable_sort(line.begin(), line.end(), [](const Placed& a, const Placed& b) {
            return a.along != b.along ? a.along < b.along : a.order < b.order;
        });
        LfTextLine text;
        bool gap = false;
        double reach = 0; // where the last glyph printed ends
        bool started = false;
        for (std::size_t j = 0; j < line.size(); ++j) {
            const Placed& g = line[j];
            if (g.unicode == U' ' || g.unicode == 0xA0 || g.unicode == U'\t') {
                gap = true;
                reach = std::max(reach, g.along + g.drawn);
                continue;
            }
            // An underline printed over the text is no part of it.
            if (g.unicode == U'_' && Overprints(line, g))
                continue;
            // The same glyph again where one stood (bold by overprinting, a shadow) counts once.
            const double near = g.size / 5;
            bool again = false;
            for (std::size_t k = j; k-- > 0 && g.along - line[k].along <= near;)
                if (line[k].unicode == g.unicode && std::fabs(line[k].down - g.down) <= near)
                    again = true;
            if (again)
                continue;
            if (started && (gap || g.along - reach > g.size / 5)) {
                text.text += U' ';
                text.boxes.push_back({});
            }
            // A soft hyphen that is printed is a hyphen (the fonts' encoding draws it as one).
            text.text += g.unicode == 0xAD ? U'-' : g.unicode;
            text.boxes.push_back(g.box);
            reach = started ? std::max(reach, g.along + g.drawn) : g.along + g.drawn;
            gap = false;
            started = true;
        }
        if (!text.text.empty())
            out.push_back(std::move(text));
        i = end;
    }
}

} // namespace

std::vector<LfTextLine> PageLines(const LfTextPage& page) {
    std::vector<LfTextLine> out;
    for (int direction = 0; direction < 4; ++direction) {
        std::vector<Placed> glyphs;
        for (const LfPrintedRun& run : page.runs) {
            if (run.direction != direction)
                continue;
            for (const LfPrintedGlyph& g : run.glyphs) {
                // Control codes show nothing, and off the sheet nothing is printed.
                if (IsControl(g.unicode) || g.x < 0 || g.y < 0 || g.x > page.setup.width || g.y > page.setup.height)
                    continue;
                Placed p{g.unicode, 0, 0, g.drawn, run.size, glyphs.size(), GlyphBox(direction, g, run.size)};
                Upright(direction, g.x, g.y, p.along, p.down);
                glyphs.push_back(p);
            }
        }
        LayOut(glyphs, out);
    }
    return out;
}

std::string PageText(const LfTextPage& page) {
    std::string out;
    for (const LfTextLine& line : PageLines(page))
        out += ToUtf8(line.text) + '\n';
    return out;
}

std::vector<LfTextPage> InterpretText(const std::string& pcl, const std::vector<std::string>& args,
                                      const std::string& before, std::string* log) {
    auto state = std::make_unique<LfState>();
    LfState& S = *state;
    std::string ownLog;
    S.io.log = log ? log : &ownLog;
    for (const std::string& a : args)
        ProcessArgument(S, a);
    S.lineTermination = S.opt.lineTermination;
    LfTextDevice device;
    S.device = &device;
    PCL_Init(S);
    if (!before.empty()) {
        LfMemoryInput earlier(before.data(), before.size());
        PCL_ByteLoop(S, earlier);
        PCL_CloseTextRun(S);
        device.Forget();
    }
    LfMemoryInput input(pcl.data(), pcl.size());
    input.countsOffset = true;
    S.mainInput = &input;
    PCL_ByteLoop(S, input);
    PCL_FinishRun(S);
    PCL_DeleteAllMacros(S);
    S.mainInput = nullptr;
    const std::string tempFolder = S.tempFolder;
    state.reset();
    LF_RemoveTempFolder(tempFolder, false);
    return device.Pages();
}

std::vector<LfTextPage> InterpretTextPages(const std::vector<std::string>& pages,
                                           const std::vector<std::string>& args) {
    auto state = std::make_unique<LfState>();
    LfState& S = *state;
    std::string log;
    S.io.log = &log;
    for (const std::string& a : args)
        ProcessArgument(S, a);
    S.lineTermination = S.opt.lineTermination;
    LfTextDevice device;
    S.device = &device;
    PCL_Init(S);
    std::vector<LfTextPage> out;
    for (const std::string& pcl : pages) {
        LfMemoryInput input(pcl.data(), pcl.size());
        input.countsOffset = true;
        S.mainInput = &input;
        PCL_ByteLoop(S, input);
        PCL_CloseTextRun(S);
        PCL_EndMarkedPage(S);
        S.mainInput = nullptr;
        // Sheets the stream ended, and the one it left open, are its page.
        LfTextPage page;
        page.setup = S.page;
        bool first = true;
        for (const LfTextPage& sheet : device.Pages()) {
            if (first)
                page.setup = sheet.setup;
            first = false;
            page.runs.insert(page.runs.end(), sheet.runs.begin(), sheet.runs.end());
        }
        out.push_back(std::move(page));
        device.Forget();
    }
    PCL_DeleteAllMacros(S);
    const std::string tempFolder = S.tempFolder;
    state.reset();
    LF_RemoveTempFolder(tempFolder, false);
    return out;
}

} // namespace laserfold

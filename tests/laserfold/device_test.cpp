// The interpreter drives any device: run over a recording one, without the PDF writer, it hands over
// what a raster or a text device needs, in page space (points from the sheet's bottom-left corner).
// The default sheet is A4, 595.28 x 841.88 points; the first baseline of a reset page is 187.5 dots
// (150 + 0.75 x 50) down, y = 841.88 - 45 = 796.88; the logical page starts at x = 17.01.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "fixture_streams.h"
#include "laserfold/driver.h"
#include "laserfold/interpreter.h"
#include "recording_device.h"

using namespace laserfold;
using namespace lftest;

namespace {

// The state stays alive with the recording: runs and characters point into its font table.
struct Drawn {
    TempFolderSweep sweep;
    LfState S;
    RecordingDevice device;
    std::string log;
    ~Drawn() { sweep.folder = S.tempFolder; }
};

std::unique_ptr<Drawn> Interpret(const std::string& pcl, std::vector<std::string> args = {},
                                 bool everyCharacter = false) {
    auto d = std::make_unique<Drawn>();
    d->device.everyCharacter = everyCharacter;
    LfState& S = d->S;
    S.io.log = &d->log;
    for (const std::string& a : args)
        ProcessArgument(S, a);
    S.device = &d->device;
    PCL_Init(S);
    LfMemoryInput in(pcl.data(), pcl.size());
    PCL_ByteLoop(S, in);
    PCL_FinishRun(S);
    return d;
}

std::string Esc(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c == '~')
            c = '\x1b';
    return out;
}

// Every glyph of the character c the page showed, in the order drawn.
std::vector<laserfold::LfTextGlyph> GlyphsOf(const Drawn& d, char32_t c) {
    std::vector<laserfold::LfTextGlyph> found;
    for (const auto& run : d.device.runs)
        for (const auto& g : run.glyphs)
            if (g.unicode == c)
                found.push_back(g);
    return found;
}

} // namespace

// 600 x 300 dots at ESC*p300x600Y, 600 dots below the top margin (150): x = 17.01 + 72 = 89.01,
// 144 x 72 points, the bottom edge 1050 dots down: y = 841.88 - 252 = 589.88.
TEST(Device, AreaFillsArriveAsPclNamesThem) {
    struct Case {
        const char* pcl;
        LfFill::Kind kind;
        int value; // level or pattern id
        LfLayer layer;
        LfColour::Model colour;
    };
    const Case cases[] = {
        {"~*c0P", LfFill::Solid, 0, LfLayer::Underlay, LfColour::Black},
        {"~*r3U~*v1S~*c0P", LfFill::Solid, 0, LfLayer::Underlay, LfColour::Rgb},
        {"~*c1P", LfFill::White, 0, LfLayer::Page, LfColour::Black},
        {"~*c25G~*c2P", LfFill::Shade, 25, LfLayer::Underlay, LfColour::Black},
        {"~*c100G~*c2P", LfFill::Solid, 0, LfLayer::Underlay, LfColour::Black}, // 100% is black
        {"~*c4G~*c3P", LfFill::Hatch, 4, LfLayer::Underlay, LfColour::Black},
        {"~*c7G~*c4P", LfFill::UserPattern, 7, LfLayer::Underlay, LfColour::Black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcl);
        auto d = Interpret(Esc("~*p300x600Y~*c600a300b") + Esc(c.pcl));
        EXPECT_TRUE(d->device.faults.empty()) << d->device.faults.front();
        ASSERT_EQ(d->device.rects.size(), 1u);
        const auto& r = d->device.rects[0];
        EXPECT_NEAR(r.rect.x, 89.01, 1e-9);
        EXPECT_NEAR(r.rect.y, 589.88, 1e-9);
        EXPECT_NEAR(r.rect.width, 144, 1e-9);
        EXPECT_NEAR(r.rect.height, 72, 1e-9);
        EXPECT_EQ(r.fill.kind, c.kind);
        EXPECT_EQ(c.kind == LfFill::Shade ? r.fill.level : c.kind == LfFill::Solid ? 0 : r.fill.id, c.value);
        EXPECT_EQ(r.layer, c.layer);
        EXPECT_EQ(r.fill.colour.model, c.colour);
        EXPECT_TRUE(r.fill.patternTransparent);
    }
    // Red is RGB index 1; an opaque pattern (ESC*v1O) is carried along.
    auto red = Interpret(Esc("~*r3U~*v1S~*v1O~*c10a10b0P"));
    ASSERT_EQ(red->device.rects.size(), 1u);
    EXPECT_EQ(red->device.rects[0].fill.colour, (LfColour{LfColour::Rgb, 1}));
    EXPECT_FALSE(red->device.rects[0].fill.patternTransparent);
}

// Courier 12 point at 10 characters an inch: every glyph advances 0.1 inch, 7.2 points.
TEST(Device, TextRunCarriesItsFontPlacesAndUnicode) {
    // Roman-8 0xCE and 0xDE are o umlaut and sharp s; Windows Latin 1 (19U) 0x80 is the euro.
    auto d = Interpret(Esc("~(8UGr\xCE\xDE~(19U\x80"));
    const RecordingDevice& dev = d->device;
    EXPECT_TRUE(dev.faults.empty()) << dev.faults.front();
    ASSERT_EQ(dev.runs.size(), 2u); // selecting a symbol set ends the run
    EXPECT_EQ(dev.runs[0].Text() + dev.runs[1].Text(), U"Gr\u00F6\u00DF\u20AC");

    const RecordingDevice::Run& run = dev.runs[0];
    ASSERT_NE(run.start.font, nullptr);
    EXPECT_EQ(run.start.font->name.rfind("Courier", 0), 0u);
    EXPECT_EQ(run.start.fontIndex, 0);
    EXPECT_DOUBLE_EQ(run.start.size, 12);
    EXPECT_NEAR(run.start.x, 17.01, 1e-9);
    EXPECT_NEAR(run.start.y, 796.88, 1e-9);
    EXPECT_EQ(run.start.direction, 0);
    EXPECT_EQ(run.start.fill.kind, LfFill::Solid);
    ASSERT_EQ(run.glyphs.size(), 4u);
    const LfTextGlyph& umlaut = run.glyphs[2];
    EXPECT_EQ(umlaut.code, 0xCE);     // as sent
    EXPECT_EQ(umlaut.fontCode, 0xCE); // Courier is a Roman-8 font
    EXPECT_EQ(umlaut.ansi, 0xF6);     // shown as Windows ANSI
    EXPECT_NEAR(umlaut.x, 17.01 + 2 * 7.2, 1e-9);
    EXPECT_NEAR(umlaut.y, 796.88, 1e-9);
    EXPECT_NEAR(umlaut.advance, 7.2, 1e-9);
    EXPECT_NEAR(dev.runs[1].start.x, 17.01 + 4 * 7.2, 1e-9);

    // Printed at 90 degrees, the run climbs the sheet; a shaded one lies beneath the page.
    auto turned = Interpret(Esc("~&a90P~*v2T~*c30Gab"));
    ASSERT_EQ(turned->device.runs.size(), 1u);
    const RecordingDevice::Run& up = turned->device.runs[0];
    EXPECT_EQ(up.start.direction, 1);
    EXPECT_EQ(up.start.fill.kind, LfFill::Shade);
    EXPECT_EQ(up.start.fill.level, 30);
    EXPECT_EQ(up.start.layer, LfLayer::Underlay);
    ASSERT_EQ(up.glyphs.size(), 2u);
    EXPECT_NEAR(up.glyphs[1].x, up.glyphs[0].x, 1e-9);
    EXPECT_NEAR(up.glyphs[1].y - up.glyphs[0].y, 7.2, 1e-9);
}

// Two rows of 2 and 4 bytes at 75 dpi: 32 pixels by 2, 30.72 x 1.92 points, at ESC*p300x600Y:
// x = 89.01, top 750 dots down: y = 841.88 - 180 = 661.88. The short row ends in pixels without ink.
TEST(Device, RasterGraphicArrivesWholeRowByRow) {
    auto d = Interpret(Esc("~*p300x600Y~*r1A~*b2W\xF0\x0F~*b4W\xFF") + std::string("\x00", 1) + "\xAA\x55" +
                       Esc("~*rB"));
    const RecordingDevice& dev = d->device;
    EXPECT_TRUE(dev.faults.empty()) << dev.faults.front();
    ASSERT_EQ(dev.images.size(), 1u);
    const LfImage& image = dev.images[0].image;
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.rowBytes, 4u);
    EXPECT_FALSE(image.rgb);
    EXPECT_FALSE(image.turned);
    EXPECT_FALSE(image.clipped);
    EXPECT_NEAR(image.x, 89.01, 1e-9);
    EXPECT_NEAR(image.y, 661.88, 1e-9);
    EXPECT_NEAR(image.sheetWidth, 30.72, 1e-9);
    EXPECT_NEAR(image.sheetHeight, 1.92, 1e-9);
    const std::vector<std::vector<std::uint8_t>> rows = {{0xF0, 0x0F, 0x00, 0x00}, {0xFF, 0x00, 0xAA, 0x55}};
    EXPECT_EQ(dev.images[0].rows, rows);

    // Green (RGB index 2) raster, and a landscape page turns the picture.
    auto green = Interpret(Esc("~&l1O~*r3U~*v2S~*r1A~*b1W\xFF~*rB"));
    ASSERT_EQ(green->device.images.size(), 1u);
    EXPECT_EQ(green->device.images[0].image.colour, (LfColour{LfColour::Rgb, 2}));
    EXPECT_TRUE(green->device.images[0].image.turned);
}

// A one-inch HP-GL/2 line: user space is plotter units (72 / 1016 points each) from the frame's
// lower-left corner, 17.01 points in and 36 up (A4 less half an inch at top and bottom); the default
// pen, 0.35 mm, is 0.35 x 1016 / 25.4 = 14 plotter units wide.
TEST(Device, HpglLineIsAPathInPlotterUnits) {
    auto d = Interpret(Esc("~%0BIN;SP1;PA0,0;PD1016,0;PM0;PA0,0,100,0,100,100;PM2;FP;~%0A"));
    const RecordingDevice& dev = d->device;
    EXPECT_TRUE(dev.faults.empty()) << dev.faults.front();
    ASSERT_FALSE(dev.transforms.empty());
    const std::vector<double> scale = {72.0 / 1016, 72.0 / 1016, 17.01, 36.0};
    ASSERT_EQ(dev.transforms[0].size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(dev.transforms[0][size_t(i)], scale[size_t(i)], 1e-9) << i;
    ASSERT_FALSE(dev.lineWidths.empty());
    EXPECT_NEAR(dev.lineWidths[0], 14.0, 1e-9);

    std::vector<const RecordingDevice::PathCall*> strokes, fills;
    for (const auto& p : dev.paths) {
        if (p.call == "StrokePath")
            strokes.push_back(&p);
        if (p.call == "FillPathWith")
            fills.push_back(&p);
    }
    ASSERT_EQ(strokes.size(), 1u);
    const auto& line = strokes[0]->path.Elements();
    ASSERT_EQ(line.size(), 2u);
    EXPECT_EQ(line[0].op, LfPath::Move);
    EXPECT_EQ(line[1].op, LfPath::Line);
    EXPECT_EQ(line[1].v[0], 1016);
    EXPECT_EQ(line[1].v[1], 0);
    // The polygon starts at the pen (1016, 0) and is filled solid with its own fill.
    ASSERT_EQ(fills.size(), 1u);
    const auto& polygon = fills[0]->path.Elements();
    ASSERT_EQ(polygon.size(), 4u);
    EXPECT_EQ(polygon[0].op, LfPath::Move);
    EXPECT_EQ(polygon[0].v[0], 1016);
    EXPECT_EQ(polygon[3].v[0], 100);
    EXPECT_EQ(polygon[3].v[1], 100);
    EXPECT_EQ(fills[0]->fill.kind, LfFill::Solid);
    // The section's state is pushed first and popped last.
    EXPECT_EQ(dev.calls[1], "PushState");
    EXPECT_EQ(dev.calls[dev.calls.size() - 2], "PopState");
}

// IP0,0,7200,2880;SC0,10,0,4 makes a user unit 2880 / 4 plotter units = 720 x 72 / 1016 = 51.02
// points tall; the plot size is the frame's, so a 0.35 mm pen (0.35 x 2.8346 = 0.992 points) is
// 0.992 / 51.02 = 0.0194 units wide, not the floor of 0.12 units (6.1 points).
TEST(Device, HpglPenKeepsItsWidthInLargeUserUnits) {
    auto d = Interpret(Esc("~%0BIN;SP1;IP0,0,7200,2880;SC0,10,0,4;PA0,0;PD10,4;~%0A"));
    const RecordingDevice& dev = d->device;
    ASSERT_FALSE(dev.transforms.empty());
    ASSERT_FALSE(dev.lineWidths.empty());
    const double unitTall = dev.transforms.back()[1];
    EXPECT_NEAR(unitTall, 2880.0 / 4 * 72 / 1016, 1e-6);
    EXPECT_NEAR(dev.lineWidths.back() * unitTall, 0.35 * 2.834645669291339, 0.01);
}

// A filled wedge (WG) is a closed outline from the centre, filled solid; the pen stays put.
TEST(Device, HpglWedgeIsFilled) {
    auto d = Interpret(Esc("~%0BIN;SP1;PA500,500;WG100,0,90;PD600,500;~%0A"));
    const RecordingDevice& dev = d->device;
    std::vector<const RecordingDevice::PathCall*> fills, strokes;
    for (const auto& p : dev.paths) {
        if (p.call == "FillPathWith")
            fills.push_back(&p);
        if (p.call == "StrokePath")
            strokes.push_back(&p);
    }
    ASSERT_EQ(fills.size(), 1u);
    const auto& wedge = fills[0]->path.Elements();
    ASSERT_GE(wedge.size(), 4u);
    EXPECT_EQ(wedge.front().op, LfPath::Move);
    EXPECT_NEAR(wedge.front().v[0], 500, 1e-9);
    EXPECT_NEAR(wedge.front().v[1], 500, 1e-9);
    EXPECT_NEAR(wedge[1].v[0], 600, 1e-6); // the start radius at 0 degrees
    EXPECT_NEAR(wedge.back().v[0], 500, 1e-9);
    EXPECT_EQ(fills[0]->fill.kind, LfFill::Solid);
    // The line after it starts where the pen was.
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_NEAR(strokes[0]->path.Elements()[0].v[0], 500, 1e-9);
}

// Labels in HP-GL/2's own font are strokes of the stick font (9 characters an inch, 11.5 points:
// 8 points a character, capitals 2/3 x 11.5 = 7.667 high, the body 0.65 x 8 = 5.2 wide, the pen
// 7.667 / 11.5 = 0.667), their text kept invisible beneath; a face chosen by SD is text again.
TEST(Device, HpglLabelsInTheStickFontAreStrokes) {
    // Roman-8's 0xC5 (e acute) has no strokes: the face shows it, visibly.
    auto d = Interpret(Esc("~%1BIN;SP1;PA1016,1016;LBHI\xC5\x03;SD1,277,2,1,4,14,7,4148;LBX\x03~%0A"));
    const RecordingDevice& dev = d->device;
    std::vector<std::pair<char32_t, bool>> text;
    for (const auto& run : dev.runs)
        for (const auto& g : run.glyphs)
            text.push_back({g.unicode, run.start.invisible});
    const std::vector<std::pair<char32_t, bool>> expected = {{U'H', true},
                                                             {U'I', true},
                                                             {U'\u00E9', false},
                                                             {U'X', false}};
    EXPECT_EQ(text, expected);
    ASSERT_EQ(dev.figures.size(), 2u);
    const LfFigure& h = dev.figures[0];
    EXPECT_NEAR(h.penWidth, 7.667 / 11.5, 1e-3);
    ASSERT_EQ(h.parts.size(), 1u);
    const auto& e = h.parts[0].first.Elements();
    ASSERT_EQ(e.size(), 6u); // three strokes of two points
    EXPECT_EQ(e[0].op, LfPath::Move);
    EXPECT_NEAR(e[1].v[0], e[0].v[0], 1e-9);         // the left stem stands upright
    EXPECT_NEAR(e[1].v[1] - e[0].v[1], 7.667, 1e-3); // as high as the capitals
    EXPECT_NEAR(e[2].v[0] - e[0].v[0], 5.2, 1e-9);   // the right stem, a body's width on
    // The I starts one character on: its top bar from 2/8 of the body.
    const auto& i = dev.figures[1].parts[0].first.Elements();
    EXPECT_NEAR(i[0].v[0] - e[0].v[0], 8 + 5.2 * 2 / 8, 1e-9);
    EXPECT_NEAR(i[0].v[1] - e[0].v[1], 7.667, 1e-3);
}

// SI sizes the labels, not PCL's text: 12-point Courier comes back after the picture, and the
// next picture's labels keep the SI size (Courier's size follows its pitch there: 2.54 / (1.255
// x 0.4) = 5.06 characters an inch, 120 / 5.06 = 23.7 points).
TEST(Device, HpglLabelFontIsItsOwn) {
    auto d = Interpret(Esc("~(s0p10h12v0s0b4099TA~%1BIN;SI0.4,0.6;PA100,100;LBB\x03;~%0AC"
                           "~%1BPA100,500;LBD\x03;~%0AE"));
    const RecordingDevice& dev = d->device;
    std::vector<std::pair<char32_t, double>> sizes;
    for (const auto& run : dev.runs)
        for (const auto& g : run.glyphs)
            sizes.push_back({g.unicode, run.start.size});
    const std::vector<std::pair<char32_t, double>> expected = {
        {U'A', 12}, {U'B', 23.72}, {U'C', 12}, {U'D', 23.72}, {U'E', 12}};
    ASSERT_EQ(sizes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sizes[i].first, expected[i].first) << i;
        EXPECT_NEAR(sizes[i].second, expected[i].second, 0.05) << i;
    }
}

// Courier at 10 characters an inch: ESC&a5M puts the right margin at the right edge of column 5,
// 6 x 0.1 inch; with ESC&s0C the seventh character of "ABCDEFGH" would pass it and starts the
// next line at the left margin (x 17.01), 12 points down. ESC&s1C and ESC E stop the wrapping.
TEST(Device, EndOfLineWrapStartsTheNextLineAtTheRightMargin) {
    struct Case {
        const char* pcl;
        std::vector<std::pair<char32_t, std::pair<double, double>>> placed; // character: x, y
    };
    const double x0 = 17.01, y0 = 796.88, col = 7.2;
    const std::vector<Case> cases = {
        {"~&a5M~&s0CABCDEFGH",
         {{U'A', {x0, y0}}, {U'F', {x0 + 5 * col, y0}}, {U'G', {x0, y0 - 12}}, {U'H', {x0 + col, y0 - 12}}}},
        {"~&a5M~&s0C~&s1CABCDEFGH", {{U'G', {x0 + 6 * col, y0}}}},
        {"~&a5M~&s0C~EABCDEFGH", {{U'G', {x0 + 6 * col, y0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcl);
        auto d = Interpret(Esc(c.pcl));
        std::map<char32_t, std::pair<double, double>> at;
        for (const auto& run : d->device.runs)
            for (const auto& g : run.glyphs)
                at[g.unicode] = {g.x, g.y};
        for (const auto& [ch, xy] : c.placed) {
            ASSERT_TRUE(at.count(ch)) << char(ch);
            EXPECT_NEAR(at[ch].first, xy.first, 0.01) << char(ch);
            EXPECT_NEAR(at[ch].second, xy.second, 0.01) << char(ch);
        }
    }
}

// A form feed starts the next page's first line at the column it left (10 + 2 columns of 7.2
// points), as the printer does; a carriage return then goes back to the left margin.
TEST(Device, FormFeedKeepsTheColumn) {
    auto d = Interpret(Esc("~&a10CAB\fC\rD"));
    std::map<char32_t, std::pair<double, double>> at;
    for (const auto& run : d->device.runs)
        for (const auto& g : run.glyphs)
            at[g.unicode] = {g.x, g.y};
    ASSERT_EQ(at.size(), 4u);
    EXPECT_NEAR(at[U'C'].first, 17.01 + 12 * 7.2, 0.01);
    EXPECT_NEAR(at[U'C'].second, 796.88, 0.01);
    EXPECT_NEAR(at[U'D'].first, 17.01, 0.01);
    EXPECT_EQ(d->device.pages.size(), 2u);
}

// A4's logical page is 595.28 - 2 x 17.01 = 561.26 points (7.795 inches) wide. At 10 characters
// an inch, column 78 starts at 7.8 inches, within the 0.01-inch allowance, and is printed whole
// although it ends past the edge, as the printer prints it; column 79 starts past the edge and is
// not printed. The next line prints again.
TEST(Device, TextPastTheLogicalPageIsNotPrinted) {
    auto d = Interpret(Esc("~&a76CABCD\r\nE"));
    std::u32string printed;
    for (const auto& run : d->device.runs)
        printed += run.Text();
    EXPECT_EQ(printed, U"ABCE");
}

// ESC&l6E (top margin 1 inch, 72 points) moves a cursor still on the first line of a job that has
// printed nothing since the reset: "A" stands 150 dots (36 points) lower than on a fresh page.
// A cursor moved (300 dots below the 150-dot margin) or a job that printed keeps its place.
TEST(Device, TopMarginMovesTheCursorOnlyBeforePrinting) {
    struct Case {
        const char* pcl;
        double y; // of "A"
    };
    const std::vector<Case> cases = {
        {"~&l6EA", 796.88 - 36},
        {"~*p0x300Y~&l6EA", 841.88 - 72 - 36},
        {"X\r~&l6EA", 796.88},
        {"X\f~&l6EA", 796.88},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcl);
        auto d = Interpret(Esc(c.pcl));
        const auto glyphs = GlyphsOf(*d, U'A');
        EXPECT_FALSE(glyphs.empty());
        for (const auto& g : glyphs)
            EXPECT_NEAR(g.y, c.y, 0.01);
    }
}

// A landscape sheet is A4 turned, 841.88 x 595.28 points. The printer puts its logical page 60 dots
// (14.4 points) from the edge there, and sets the top margin afresh on every change of orientation:
// its first baseline is 187.5 dots (45 points) down, y = 595.28 - 45 = 550.28, whatever margin the
// page before had. Turned back, the portrait page has the same: x = 17.01, y = 796.88.
TEST(Device, LandscapeTakesThePrintersLogicalPageAndATopMarginOfItsOwn) {
    struct Case {
        const char* pcl;
        double x, y; // of "A"
    };
    const Case cases[] = {
        {"~&l1OA", 14.4, 550.28},
        {"~&l0E~&l1OA", 14.4, 550.28},       // the margin of 0 set on the blank portrait page goes
        {"X\f~&l0E~&l1OA", 14.4, 550.28},    // and after a printed one
        {"~&l1O~&l0E~&l0OA", 17.01, 796.88}, // and back to portrait
        {"~&l1O~&l0EA", 14.4, 595.28 - 9},   // a margin set in landscape holds: 37.5 dots down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcl);
        auto d = Interpret(Esc(c.pcl));
        const auto glyphs = GlyphsOf(*d, U'A');
        EXPECT_FALSE(glyphs.empty());
        for (const auto& g : glyphs) {
            EXPECT_NEAR(g.x, c.x, 0.01);
            EXPECT_NEAR(g.y, c.y, 0.01);
        }
    }
    // A rectangle 600 x 300 dots at ESC*p300x600Y: 72 + 14.4 points in, its bottom edge 1050 dots
    // (252 points) down.
    auto d = Interpret(Esc("~&l1O~*p300x600Y~*c600a300b0P"));
    ASSERT_EQ(d->device.rects.size(), 1u);
    EXPECT_NEAR(d->device.rects[0].rect.x, 86.4, 1e-9);
    EXPECT_NEAR(d->device.rects[0].rect.y, 595.28 - 252, 1e-9);
}

// A page turned landscape while blank is resized, not ended; a blank last page is dropped.
TEST(Device, PagesAreBegunResizedAndEnded) {
    auto d = Interpret(Esc("one\f~&l1Otwo\f"));
    const RecordingDevice& dev = d->device;
    EXPECT_TRUE(dev.faults.empty()) << dev.faults.front();
    ASSERT_EQ(dev.pages.size(), 3u);
    EXPECT_TRUE(dev.pages[0].keep);
    EXPECT_EQ(dev.pages[0].setup.orientation, 0);
    EXPECT_TRUE(dev.pages[1].keep);
    EXPECT_EQ(dev.pages[1].setup.orientation, 1);
    EXPECT_DOUBLE_EQ(dev.pages[1].setup.width, 841.88);
    EXPECT_DOUBLE_EQ(dev.pages[1].setup.height, 595.28);
    EXPECT_FALSE(dev.pages[2].keep);
    EXPECT_EQ(std::count(dev.calls.begin(), dev.calls.end(), "ResizePage"), 1);
}

// The order the devices rely on holds for every stream the tests convert, and for the corpus.
TEST(Device, EveryStreamKeepsTheOrderOfCalls) {
    int streams = 0;
    for (const auto& [name, pcl] : FixtureStreams()) {
        auto d = Interpret(pcl);
        EXPECT_TRUE(d->device.faults.empty()) << name << ": " << d->device.faults.front();
        ++streams;
    }
    const std::filesystem::path corpus = std::filesystem::path(FOLIO_SHARED_DIR) / "corpus";
    if (std::filesystem::is_directory(corpus)) {
        for (const auto& e : std::filesystem::directory_iterator(corpus)) {
            if (e.path().extension() != ".pcl")
                continue;
            std::ifstream in(e.path(), std::ios::binary);
            auto d = Interpret(std::string(std::istreambuf_iterator<char>(in), {}));
            EXPECT_TRUE(d->device.faults.empty()) << e.path() << ": " << d->device.faults.front();
            EXPECT_FALSE(d->device.pages.empty()) << e.path();
            ++streams;
        }
    }
    EXPECT_GT(streams, 200);
}

// An underline starts where it is switched on and goes on over moves to the right on its line, as
// the printer underlines the gap; a move back or to another line ends it there. Courier at 10
// characters an inch: two characters are 60 dots (14.4 points); dot X lies at 17.01 + X x 0.24.
TEST(Device, UnderlineSpansMovesAlongItsLine) {
    struct Case {
        const char* pcl;
        std::vector<std::pair<double, double>> rules; // x and width, points
    };
    const Case cases[] = {
        // from 360 (after AB) over the move to 900 and CD: 360..960 dots
        {"~*p300x300YAB~&d0D~*p900XCD~&d@", {{103.41, 144.0}}},
        // a move onto the same line (relative 0 down) keeps it: 300..660
        {"~*p300x300Y~&d0DAB~*p600x+0YCD~&d@", {{89.01, 86.4}}},
        // a move back ends the first at 360; the second runs 100..160
        {"~*p300x300Y~&d0DAB~*p100XCD~&d@", {{89.01, 14.4}, {41.01, 14.4}}},
        // another line: 300..360, then 360..420 a line lower
        {"~*p300x300Y~&d0DAB~*p+0x+100YCD~&d@", {{89.01, 14.4}, {103.41, 14.4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcl);
        auto d = Interpret(Esc(c.pcl));
        std::vector<std::pair<double, double>> rules;
        for (const auto& p : d->device.paths)
            for (const auto& e : p.path.Elements())
                if (p.call == "FillPath" && e.op == LfPath::Rectangle)
                    rules.emplace_back(e.v[0], e.v[2]);
        ASSERT_EQ(rules.size(), c.rules.size());
        for (std::size_t i = 0; i < rules.size(); ++i) {
            EXPECT_NEAR(rules[i].first, c.rules[i].first, 0.01) << i;
            EXPECT_NEAR(rules[i].second, c.rules[i].second, 0.01) << i;
        }
    }
}

// Math-8 0xA9 is the up-down arrow, which neither Courier's Windows ANSI nor the Symbol font has:
// no glyph of it reaches the PDF (which draws it as a figure), while a device that draws every
// character gets it in Courier's run. Math-8 "C", a capital gamma, comes from the Symbol font ("G" there) for both.
TEST(Device, CharactersBeyondThePdfFontsReachADeviceThatDrawsThem) {
    for (bool every : {false, true}) {
        SCOPED_TRACE(every);
        auto d = Interpret(Esc("~(8M1\xA9"
                               "C"),
                           {}, every);
        std::vector<LfTextGlyph> glyphs;
        std::vector<int> fonts;
        for (const auto& run : d->device.runs)
            for (const auto& g : run.glyphs) {
                glyphs.push_back(g);
                fonts.push_back(run.start.fontIndex);
            }
        ASSERT_EQ(glyphs.size(), every ? 3u : 2u);
        EXPECT_EQ(glyphs.back().unicode, U'\u0393');
        EXPECT_EQ(glyphs.back().ansi, 'G');
        EXPECT_NE(fonts.back(), 0); // the Symbol face
        EXPECT_NEAR(glyphs.back().x, 17.01 + 2 * 7.2, 1e-9);
        if (every) {
            EXPECT_EQ(glyphs[1].unicode, U'\u2195');
            EXPECT_EQ(glyphs[1].ansi, -1);
            EXPECT_EQ(fonts[1], 0);
            EXPECT_NEAR(glyphs[1].x, 17.01 + 7.2, 1e-9);
        }
    }
}

// Signs of the math and desktop sets that neither Courier's Windows ANSI nor the Symbol font has are
// drawn as figures in their cell when the device cannot show them; a device that draws every
// character gets them as glyphs, and a sign there is no figure of (Math-8's bet, U+2136) stays
// blank. After an "A" in 12-point Courier the cell is 17.01 + 7.2 to 17.01 + 14.4; the figure is
// 0.8 x 7.2 = 5.76 wide about the cell's middle and 0.62 x 12 = 7.44 high on the baseline, drawn
// with a pen of 12 / 22 = 0.545 points.
TEST(Device, SignsThePdfFontsLackAreDrawnAsFigures) {
    struct Case {
        const char* set;
        char code;
        char32_t sign;
        LfFigure::Paint paint; // of the first part
    };
    const Case cases[] = {
        {"8M", '\xB3', U'\u22A4', LfFigure::Stroke}, // down tack
        {"8M", '\xAD', U'\u21C4', LfFigure::Stroke}, // right arrow over left arrow
        {"8M", '\xCC', U'\u25CF', LfFigure::Fill},   // black circle
        {"7J", '\xB9', U'\u25A0', LfFigure::Fill},   // black square
        {"7J", '\xBB', U'\u25A1', LfFigure::Stroke}, // white square
        {"8M", '\xDA', U'\u2136', LfFigure::Stroke}, // bet: no figure
    };
    const double cellLeft = 17.01 + 7.2, cellRight = 17.01 + 14.4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set + std::string(" ") + std::to_string(int(static_cast<unsigned char>(c.code))));
        const std::string pcl = Esc("~(") + c.set + Esc("~(s0p10h12v0s0b4099TA") + c.code;
        auto pdf = Interpret(pcl);
        auto screen = Interpret(pcl, {}, true);
        EXPECT_TRUE(screen->device.figures.empty());
        ASSERT_EQ(GlyphsOf(*screen, c.sign).size(), 1u);
        EXPECT_TRUE(GlyphsOf(*pdf, c.sign).empty());
        const std::vector<LfTextGlyph> a = GlyphsOf(*pdf, U'A');
        ASSERT_EQ(a.size(), 1u);
        const double base = a[0].y;
        if (c.sign == U'\u2136') {
            EXPECT_TRUE(pdf->device.figures.empty());
            continue;
        }
        ASSERT_EQ(pdf->device.figures.size(), 1u);
        const LfFigure& figure = pdf->device.figures[0];
        EXPECT_NEAR(figure.penWidth, 12.0 / 22, 1e-9);
        ASSERT_FALSE(figure.parts.empty());
        EXPECT_EQ(figure.parts[0].second, c.paint);
        for (const auto& [path, paint] : figure.parts)
            for (const LfPath::Element& e : path.Elements()) {
                if (e.op == LfPath::Close)
                    continue;
                EXPECT_GE(e.v[0], cellLeft + 0.72 - 1e-9);
                EXPECT_LE(e.v[0], cellRight - 0.72 + 1e-9);
                EXPECT_GE(e.v[1], base - 1e-9);
                EXPECT_LE(e.v[1], base + 7.44 + 1e-9);
            }
        if (c.sign == U'\u22A4') { // the bar across the top, from 0.72 to 6.48 into the cell
            const auto& bar = figure.parts[0].first.Elements();
            EXPECT_NEAR(bar[0].v[0], cellLeft + 0.72, 1e-9);
            EXPECT_NEAR(bar[1].v[0], cellLeft + 6.48, 1e-9);
            EXPECT_NEAR(bar[1].v[1], base + 7.44, 1e-9);
        }
    }
}

// Text in Wingdings (579L) says what it prints: each glyph carries the picture's character, while
// its code stays the face's own, for the widths and for the PDF font that shows it. A device that
// cannot show the pictures (the PDF, whose font for Wingdings is a text face) gets those there is
// a figure of as figures: here the black square, with a pen of 14 / 14 = 1 point.
TEST(Device, WingdingsGlyphsCarryTheirPictures) {
    const std::string pcl = Esc("~(579L~(s1p14v0s0b31402TWin 0");
    auto d = Interpret(pcl, {}, true);
    ASSERT_EQ(d->device.runs.size(), 1u);
    const RecordingDevice::Run& run = d->device.runs[0];
    ASSERT_NE(run.start.font, nullptr);
    EXPECT_EQ(run.start.font->typeface, 31402);
    EXPECT_EQ(run.Text(), U"\U0001F548\u2653\u25A0 \U0001F5C0"); // celtic cross, Pisces, square, folder
    ASSERT_EQ(run.glyphs.size(), 5u);
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
        SCOPED_TRACE(i);
        const int code = "Win 0"[i];
        EXPECT_EQ(run.glyphs[i].code, code);
        EXPECT_EQ(run.glyphs[i].fontCode, code);
        EXPECT_EQ(run.glyphs[i].ansi, code);
    }
    EXPECT_TRUE(d->device.figures.empty());

    auto pdf = Interpret(pcl);
    std::u32string text;
    for (const auto& r : pdf->device.runs)
        text += r.Text();
    EXPECT_EQ(text, U"\U0001F548\u2653\U0001F5C0"); // the blank after a figure only moves the cursor
    ASSERT_EQ(pdf->device.figures.size(), 1u);
    const LfFigure& square = pdf->device.figures[0];
    EXPECT_NEAR(square.penWidth, 1.0, 1e-9);
    ASSERT_EQ(square.parts.size(), 1u);
    EXPECT_EQ(square.parts[0].second, LfFigure::Fill);
    EXPECT_EQ(square.parts[0].first.Elements()[0].op, LfPath::Rectangle);
}

// Wingdings' white arrows point where their pictures do: the tip of 0xF0 is its rightmost point,
// halfway up; the tip of 0xF1 its topmost, halfway across.
TEST(Device, WingdingsWhiteArrowsPointTheirWay) {
    auto d = Interpret(Esc("~(579L~(s1p14v0s0b31402T") + "\xF0\xF1");
    ASSERT_EQ(d->device.figures.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& e = d->device.figures[size_t(i)].parts.at(0).first.Elements();
        ASSERT_EQ(e.size(), 8u); // seven corners and the close
        double left = 1e9, right = -1e9, bottom = 1e9, top = -1e9;
        for (size_t k = 0; k < 7; ++k) {
            left = std::min(left, e[k].v[0]);
            right = std::max(right, e[k].v[0]);
            bottom = std::min(bottom, e[k].v[1]);
            top = std::max(top, e[k].v[1]);
        }
        const auto tip = std::max_element(e.begin(), e.begin() + 7, [i](const auto& a, const auto& b) {
            return i == 0 ? a.v[0] < b.v[0] : a.v[1] < b.v[1];
        });
        if (i == 0) {
            EXPECT_NEAR(tip->v[1], (bottom + top) / 2, 1e-9);
            EXPECT_EQ(std::count_if(e.begin(), e.begin() + 7, [&](const auto& p) { return p.v[0] == right; }), 1);
        } else {
            EXPECT_NEAR(tip->v[0], (left + right) / 2, 1e-9);
            EXPECT_EQ(std::count_if(e.begin(), e.begin() + 7, [&](const auto& p) { return p.v[1] == top; }), 1);
        }
    }
}

// Signs beyond Roman-8 move on by the printer's face's own width (data/laserfold-sign-widths.tsv,
// dots of a 250-point em, 1041.67), at 12 points: w / 1041.67 x 12. A sign only the Symbol font
// shows is drawn at Symbol's width, narrowed to the advance where wider; the text device reads
// its word breaks by the drawn width.
TEST(Device, SignsBeyondRoman8MoveOnByTheFacesOwnWidth) {
    struct Case {
        const char* pcl;
        double advance; // points
        double drawn;   // points
    };
    const Case cases[] = {
        // em dash, CG Times: 924 -> 10.644
        {"~(19U~(s1p12v0s0b4101T\x97"
         "A",
         10.644, 10.644},
        // dagger, CG Univers: 653 -> 7.523
        {"~(19U~(s1p12v0s0b4148T\x86"
         "A",
         7.523, 7.523},
        // circled dot operator of Math-8, CG Times: 1035 -> 11.923
        {"~(8M~(s1p12v0s0b4101T\xC1"
         "A",
         11.923, 11.923},
        // for all, PS Math in CG Times: 618 -> 7.119; Symbol's 0.713 em (8.556) is narrowed to it
        {"~(5M~(s1p12v0s0b4101T\x22"
         "A",
         7.119, 7.119},
        // asterisk operator, PS Math in CG Times: 1042 -> 12.004, drawn by Symbol's 0.5 em = 6.0
        {"~(5M~(s1p12v0s0b4101T*"
         "A",
         12.004, 6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcl);
        auto d = Interpret(Esc(c.pcl), {}, true);
        std::vector<LfTextGlyph> glyphs;
        for (const auto& run : d->device.runs)
            glyphs.insert(glyphs.end(), run.glyphs.begin(), run.glyphs.end());
        ASSERT_EQ(glyphs.size(), 2u);
        EXPECT_NEAR(glyphs[0].advance, c.advance, 0.01);
        EXPECT_NEAR(glyphs[1].x - glyphs[0].x, c.advance, 0.01);
        EXPECT_NEAR(glyphs[0].drawn, c.drawn, 0.01);
    }
}

// Windows Latin 2 (9E) in CG Univers, a Roman-8 face: L with stroke (0xA3) is as wide as L and the
// breve (0xA2) as the acute (0xB4), and each shows its own character.
TEST(Device, LetterWithAMarkIsAsWideAsTheLetter) {
    struct Case {
        const char* pcl;
        char32_t marked;
    };
    const Case cases[] = {{"~(9E~(s1p12v0s0b4148T\xA3L", U'\u0141'}, {"~(9E~(s1p12v0s0b4148T\xA2\xB4", U'\u02D8'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcl);
        auto d = Interpret(Esc(c.pcl), {}, true);
        std::vector<LfTextGlyph> glyphs;
        for (const auto& run : d->device.runs)
            glyphs.insert(glyphs.end(), run.glyphs.begin(), run.glyphs.end());
        ASSERT_EQ(glyphs.size(), 2u);
        EXPECT_EQ(glyphs[0].unicode, c.marked);
        EXPECT_GT(glyphs[1].advance, 2.0);
        EXPECT_NEAR(glyphs[0].advance, glyphs[1].advance, 1e-9);
    }
}

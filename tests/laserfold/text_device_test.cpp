// The text device: each page's text in reading order. Courier 12 point at 10 characters an inch
// advances 7.2 points a glyph (30 dots); a gap wider than a fifth of the size (2.4 points, 10 dots)
// parts words.
#include <gtest/gtest.h>

#include "convert.h"
#include "laserfold/text_device.h"

using namespace laserfold;
using lftest::Esc;

namespace {

std::string TextOf(const std::string& pcl, const std::string& before = {}) {
    std::string all;
    for (const LfTextPage& page : InterpretText(Esc(pcl), {}, Esc(before)))
        all += PageText(page) + "|";
    return all;
}

} // namespace

TEST(TextDevice, PagesReadInOrder) {
    struct Case {
        const char* pcl;
        const char* text; // pages ended by "|"
    };
    const Case cases[] = {
        {"Hello World", "Hello World\n|"},
        {"one\r\ntwo\fthree", "one\ntwo\n|three\n|"},
        // Printed bottom line first, and the right half of a line before its left half.
        {"~*p0x600Ysecond~*p0x300Yfirst", "first\nsecond\n|"},
        {"~*p600Xright~*p0Xleft", "left right\n|"},
        // 5 dots (1.2 points) joins, 30 dots (7.2 points) parts, a tab parts.
        {"ab~*p+5Xcd", "abcd\n|"},
        {"ab~*p+30Xcd", "ab cd\n|"},
        {"a\tb", "a b\n|"},
        // Bold by printing again over itself counts once.
        {"Bold\b\b\b\bBold", "Bold\n|"},
        // So does a shadow printed twice more, 7 dots right and 3 down each time; an underline printed
        // over the text is none of it.
        {"~*p300x600YAB~*p307x603YAB~*p314x606YAB", "AB\n|"},
        {"ab\b\b__", "ab\n|"},
        {"____", "____\n|"},
        // Nothing printed off the sheet; a control code shows nothing, its cell left blank; Roman-8 0xF6
        // is the minus sign (U+2212) of the printer's chart.
        {"~*p0x9000Ygone", "|"},
        {"a\x01"
         "b",
         "a b\n|"},
        {"a\xF6"
         "b",
         "a\xE2\x88\x92"
         "b\n|"},
        // Runs in other print directions follow the upright text, turned upright.
        {"~&a90Pup~&a0P~*p0x300Yflat", "flat\nup\n|"},
        {"~&a270Pdown~&a0P~*p0x300Yflat", "flat\ndown\n|"},
        // Roman-8 0xCE and 0xDE are o umlaut and sharp s, in UTF-8.
        {"Gr\xCE\xDE", "Gr\xC3\xB6\xC3\x9F\n|"},
        {"", "|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcl);
        EXPECT_EQ(TextOf(c.pcl), c.text);
    }
}

// What comes before counts for the interpreter (a macro defined there) but its text is not kept.
TEST(TextDevice, WhatComesBeforeLeavesItsMacrosNotItsText) {
    EXPECT_EQ(TextOf("kept", "gone\f"), "kept\n|");
    EXPECT_EQ(TextOf("kept", "gone"), "kept\n|");
    EXPECT_EQ(TextOf("~&f7y2X", "~&f7y0Xinside~&f1X"), "inside\n|");
}

TEST(TextDevice, RunsCarryFacePlaceAndSize) {
    const std::vector<LfTextPage> pages = InterpretText(Esc("~(s1p14v5T~*p300x600YTimes"), {"-LETTER"});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_DOUBLE_EQ(pages[0].setup.width, 612);
    ASSERT_EQ(pages[0].runs.size(), 1u);
    const LfPrintedRun& run = pages[0].runs[0];
    EXPECT_EQ(run.face, "TimesNewRoman");
    EXPECT_DOUBLE_EQ(run.size, 14);
    EXPECT_EQ(run.Text(), U"Times");
    // 300 dots right of the logical page's edge, 750 dots (180 points) below the sheet's top.
    EXPECT_NEAR(run.x, 17.01 + 72, 1e-9);
    EXPECT_NEAR(run.y, 792 - 180, 1e-9);
    ASSERT_EQ(run.glyphs.size(), 5u);
    EXPECT_NEAR(run.glyphs[1].x, run.glyphs[0].x + run.glyphs[0].advance, 1e-9);
}

// A form's pages one stream each: one page of text for every stream, whatever sheets it made, with
// the macros of the ones before; a glyph's box is its 30-dot cell from a fifth of the size below the
// baseline to four fifths above it (points: 7.2 wide, 2.4 below, 9.6 above).
TEST(TextDevice, PagesOfAFormOneForEachStream) {
    const std::vector<std::string> streams = {Esc("~&f7y0Xmacro text~&f1X\f"), Esc("plain\f"), "", Esc("~&f7y2X"),
                                              Esc("~*p0x0Yup\f~*p0x100Ydown\f")};
    std::vector<std::string> texts;
    for (const LfTextPage& page : InterpretTextPages(streams))
        texts.push_back(PageText(page));
    EXPECT_EQ(texts, (std::vector<std::string>{"", "plain\n", "", "macro text\n", "up\ndown\n"}));

    const std::vector<LfTextLine> lines = PageLines(InterpretTextPages({Esc("~*p300x400YAB")})[0]);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].boxes.size(), 2u);
    const LfTextBox& b = lines[0].boxes[1];
    EXPECT_NEAR(b.right - b.left, 7.2, 0.01);
    EXPECT_NEAR(b.top - b.bottom, 12.0, 0.01);
    EXPECT_NEAR(b.left - lines[0].boxes[0].left, 7.2, 0.01);
}

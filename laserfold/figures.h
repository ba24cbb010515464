// Signs the text faces have no glyphs for, drawn as small figures in their character cell: PC-8's
// pictures of the control codes, the geometric signs of the math and desktop sets (tacks, circles,
// squares, paired arrows) that no standard PDF font has, and Wingdings' boxes, check marks,
// circles and diamonds.
#pragma once

#include "laserfold/device.h"

namespace laserfold {

// A character's cell on the page, in points: it starts at x0 on the baseline `base` and is
// `width` wide (the character's advance); `size` is the font's size. A figure is about a capital
// high; `scale` makes it larger (a picture face's pictures are).
struct LfSignCell {
    double x0 = 0, base = 0, width = 0, size = 0;
    double scale = 1;
};

// The character PC-8 prints as a picture for a control code or 0x7F (code page 437's), 0 for a
// code without one.
char32_t Pc8PictureCharacter(int code);

// The figure of `sign` in its cell, drawn with a round pen `pen` points wide; false for a sign
// there is no figure of.
bool SignFigure(char32_t sign, const LfSignCell& cell, double pen, LfFigure& figure);

// Whether there is a figure of `sign`.
bool HasSignFigure(char32_t sign);

} // namespace laserfold

// The plotter's stick font (HP-GL/2 typeface 48), the printer's own font for labels: each
// character is a few strokes of one pen, drawn rather than set from a text face.
#pragma once

namespace laserfold {

// The strokes of a character, or null when the font has none. Points are two letters, x then y,
// on a grid where 'e' is 0 and each letter one more ('a' -4 to 'q' 12): the body is 8 wide, the
// capitals 12 high, the lower case 8 high with descenders to -4. Blanks separate the strokes.
const char* StickGlyph(char32_t c);

inline constexpr double kStickBodyUnits = 8; // x of the body's right edge
inline constexpr double kStickCapUnits = 12; // y of the capitals' top

} // namespace laserfold

#pragma once

// A shading level (percent of ink, ESC*c#G with fill type 2, or HP-GL/2 fill type 10) as the
// printer prints it: it has a pattern for each range of levels, and the level of a range's
// pattern is what the page shows.
//   1-2 -> 2, 3-10 -> 7, 11-20 -> 16, 21-40 -> 31, 41-60 -> 51, 61-80 -> 71, 81 and up -> 90.
int RoundShadingLevel(int level);

// The gray of that printed level on a 0 (black) to 255 (white) scale.
int ShadingGray(int level);

// The printer's screen for shades: round dots on a 45-degree grid, kShadingScreen dots apart at
// 300 dpi, each growing from its centre as the shade darkens, anchored to the sheet's top-left
// corner; at 300 dpi the dots stay dots on a 100-dpi screen as they do on paper. A fill of gray g
// (ShadingGray's scale) inks the sheet's dot (x, y) when g < ScreenThreshold(x, y).
constexpr int kShadingScreen = 24;
int ScreenThreshold(int x, int y);

// PCL's cross-hatch patterns 1 to 6 (ESC*c#G with ESC*c3P, HP-GL/2 fill type 21) as the printer
// prints them: a tile of kHatchTile dots at 300 dpi, grown with the resolution, whose lines run
// through the tile's centre, anchored to the logical page's top-left corner. 1 horizontal and 2
// vertical lines are 2 dots wide; 3 rising and 4 falling diagonals 3 dots across a row; 5 is 1 and 2,
// 6 is 3 and 4. Whether the dot (x, y), 300-dpi dots right of and below the anchor, is ink; any
// other id has none.
constexpr int kHatchTile = 16;
bool HatchInk(int id, int x, int y);

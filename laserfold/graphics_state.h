// State of raster graphics, HP-GL/2 and macros/overlays, held inside LfState.
// These three structs belong to the graphics code (raster.*, hpgl2.*, macros.*): add what
// you need here. The interpreter only reads the few members marked "interpreter reads".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/PclMacros.h"
#include "laserfold/device.h"

namespace laserfold {

struct LfStream;

struct LfRasterState {
    bool inProgress = false; // interpreter reads: CR is ignored while a graphic is open
    bool rgb = false;        // set by ESC*v6W 0,3,0,8,8,8
    int resolution = 75;
    int compression = 0;
    int presentation = 3;
    int sourceWidth = -1, sourceHeight = -1;
    // The graphic in progress: its rows go to a temporary stream, one row is held here.
    std::unique_ptr<LfStream> stream;
    std::vector<unsigned char> row; // the row buffer and delta-row seed
    long rowCount = 0;              // rows written
    std::size_t widest = 0;         // widest decoded row, bytes
    double startX = 0, startY = 0;  // cursor when the graphic started
    bool clipped = false;           // rows past the page edge were dropped
};

struct LfHpglState {
    // Picture frame anchor in PCL units (ESC*c0T); until it is set the frame hangs from the
    // default top margin at the left edge of the printable page.
    double anchorX = 0, anchorY = 0;
    bool anchorSet = false;
    // Picture frame (decipoints) and plot size (inches). Until ESC*c#X/#Y set them they
    // follow the page, so a page-size command after the reset still gets a matching frame:
    // the printable page's width and its length less the default margins (half an inch
    // above and below).
    double frameW = 0, frameH = 0;
    bool frameWSet = false, frameHSet = false;
    double plotW = 0, plotH = 0;               // 0: the frame's size
    double p1x = 0, p1y = 0, p2x = 0, p2y = 0; // plotter units
    bool pointsSet = false;                    // P1/P2 from IP/IR rather than the frame
    int scaleType = -1;                        // -1 off, 0 anisotropic, 1 isotropic, 2 point factor
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    double left = 50, bottom = 50; // isotropic percentages, stored only
    int rotation = 0;
    bool window = false;
    double wx1 = 0, wy1 = 0, wx2 = 0, wy2 = 0;
    double penX = 0, penY = 0; // user units
    bool penDown = false;
    int pen = 0;
    double penWidth[2] = {0.35, 0.35};
    int widthUnit = 0;
    double widthDivisor = 1.875;
    // The scaling in force (user units to the page before rotation) and the scale of the axis the
    // pen widths are measured on: with uneven scales lines are stroked on the page, so that a pen
    // is as wide across every line.
    double userSx = 1, userSy = 1, userTx = 0, userTy = 0, penAxisScale = 1;
    // LT: the line type (0 solid; 1 to 8 the printer's dash patterns, negative adaptive), the
    // pattern's length (percent of the P1-P2 diagonal, or millimetres in mode 1) and how far
    // into the pattern the pen is (plotter units; it starts afresh when the pen is lifted).
    int lineType = 0;
    double patternLength = 4;
    int patternMode = 0;
    double patternPhase = 0;
    bool frameClip = false; // the scaling cuts at the picture frame: x0, y0, x1, y1 in user units
    double frameX0 = 0, frameY0 = 0, frameX1 = 0, frameY1 = 0;
    bool relative = false;
    // Polygon mode: 0 off, 1 on, 2 on with the next point starting a subpath. The path is
    // kept so that FP and EP can both paint it.
    int polygon = 0;
    LfPath polygonPath;
    bool polygonOverflow = false;
    double savedX = 0, savedY = 0;
    bool savedDown = false;
    int fillType = 1;
    double fillP1 = 0, fillP2 = 0;
    int labelTerminator = 3;
    int labelMode = 1;            // 0 terminator printed, 1 not printed
    int labelOrigin = 1;          // LO: where the label stands on the pen (1-9, 11-19)
    int labelDirection = 0;       // DI/DR in quarter turns counter-clockwise (0-3)
    bool transparentData = false; // TD1: control codes in labels are printed as characters
    double extraSpace = 0;        // ES: spaces added between a label's characters
    double extraLines = 0;        // and lines added between its lines
    double cellHeight = 0;        // SI/SR: a label line's height in points (0: the font's size)
    // The label font that SD, SI or SR chose: HP-GL/2's own, kept from one picture to the next,
    // while PCL's font comes back when a picture ends. Unset: labels take PCL's font.
    struct LabelFont {
        int symbolSet = 0, spacing = 0, style = 0, strokeWeight = 0, typeface = 0;
        double pitch = 0, height = 0;
    } labelFont;
    bool labelFontSet = false;
    // Labels are drawn in the plotter's stick font: HP-GL/2's default, or SD's typefaces 48 and 49.
    bool stickFont = true;
    // A label in the stick font is being printed: its text is set invisibly, for search, under strokes.
    bool strokedLabel = false;
    bool scalingOpen = false; // a "q" of the scaling is still open
};

// Macro bodies are temporary files, closed between recording and plays.
using LfMacroTable = pclmacro::TMacroTable<std::unique_ptr<LfStream>>;
using LfMacro = LfMacroTable::TEntry;

struct LfMacroState {
    int currentId = 0;      // ESC&f#Y; not changed by a reset
    bool recording = false; // interpreter reads: bytes go to the macro body
    int automaticOverlay = -1;
    bool overlayPlaying = false; // interpreter reads: the -M page limit does not stop the loop
    LfMacroTable table;
    LfMacro* recordingInto = nullptr;
    // Macros may execute, call and overlay each other: at most 32 plays one inside the other.
    pclmacro::TNestingGuard nesting{32};
};

} // namespace laserfold

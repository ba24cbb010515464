// State of raster graphics, HP-GL/2 and macros/overlays, held inside LfState.
// These three structs belong to the graphics code (raster.*, hpgl2.*, macros.*): add what
// you need here. The interpreter only reads the few members marked "interpreter reads".
#pragma once

#include <memory>
#include <vector>

namespace laserfold {

struct LfRasterState {
    bool inProgress = false;   // interpreter reads: CR is ignored while a graphic is open
    bool rgb = false;          // set by ESC*v6W 0,3,0,8,8,8
    int resolution = 75;
    int compression = 0;
    int presentation = 3;
    int sourceWidth = -1, sourceHeight = -1;
};

struct LfHpglState {
    // Picture frame anchor in PCL units (ESC*c0T); the rest comes with HP-GL/2.
    double anchorX = 0, anchorY = 0;
};

struct LfMacroState {
    int currentId = 0;         // ESC&f#Y; not changed by a reset
    bool recording = false;    // interpreter reads: bytes go to the macro body
    int automaticOverlay = -1;
    bool overlayPlaying = false; // interpreter reads: the -M page limit does not stop the loop
    int depth = 0;             // nesting of macro playback
};

} // namespace laserfold

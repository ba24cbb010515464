// Entry points the interpreter calls for raster graphics, HP-GL/2 and macros/overlays.
// Implemented in raster.cpp, hpgl2.cpp and macros.cpp.
#pragma once

#include <string>

#include "laserfold/state.h"

namespace laserfold {

// --- Raster graphics ---------------------------------------------------------------------
void PCL_ResetRaster(LfState& S);                   // the reset values (ESC E, start)
void PCL_StartRaster(LfState& S, bool atLeftEdge);  // ESC*r#A (0: X = 0)
void PCL_EndRaster(LfState& S);                     // ESC*rB, FF, cursor moves, ESC*l#O
void PCL_EndRasterResetCompression(LfState& S);     // ESC*rC
void PCL_RasterPresentation(LfState& S, int mode);  // ESC*r#F
void PCL_RasterSourceWidth(LfState& S, int pixels); // ESC*r#S
void PCL_RasterSourceHeight(LfState& S, int rows);  // ESC*r#T
void PCL_RasterResolution(LfState& S, int dpi);     // ESC*t#R
void PCL_RasterCompression(LfState& S, int mode);   // ESC*b#M
void PCL_RasterData(LfState& S, long count);        // ESC*b#W: reads its count bytes
void PCL_RasterOffset(LfState& S, long rows);       // ESC*b#Y
// ESC*v6W: the six configuration bytes (already read).
void PCL_ConfigureImageData(LfState& S, const unsigned char bytes[6]);

// --- HP-GL/2 ---------------------------------------------------------------------------
void PCL_ResetHPGL2(LfState& S);                 // the reset values (ESC E, orientation change)
void PCL_EnterHPGL2(LfState& S, int value);      // ESC%#B, not called with -I2
void PCL_ReturnFromHPGL2(LfState& S, int value); // ESC%#A
// ESC*c#K, #L (plot size), #T (anchor), #X, #Y (picture frame).
void PCL_PictureFrame(LfState& S, int param, double value);

// --- Macros and overlays -----------------------------------------------------------------
void PCL_ResetMacros(LfState& S);           // reset: temporary macros deleted, recording off, overlay off
void PCL_ClearAutomaticOverlay(LfState& S); // page size / orientation change
void PCL_MacroId(LfState& S, int id);       // ESC&f#Y
void PCL_MacroControl(LfState& S, pclmacro::TMacroOp op); // ESC&f#X
// While recording: a parsed escape sequence (one command of a combined sequence) or a
// two-character sequence (group empty) goes here instead of being executed.
void PCL_RecordEscape(LfState& S, const std::string& group, const std::string& value, int param);
void PCL_RecordByte(LfState& S, int byte);   // a plain byte while recording
void PCL_AutomaticOverlay(LfState& S);       // at the end of every marked page
void PCL_ProcessOverlay(LfState& S, int id); // one command-line overlay
void PCL_DeleteAllMacros(LfState& S);        // end of the run

} // namespace laserfold

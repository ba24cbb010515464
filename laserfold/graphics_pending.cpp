// Placeholders until raster graphics, HP-GL/2 and macros arrive: each command is logged and
// its data consumed, so the byte loop stays in step with the input.
#include "laserfold/graphics.h"
#include "laserfold/interpreter.h"
#include "laserfold/log.h"

#include <cstdlib>

namespace laserfold {

namespace {
void Pending(LfState& S, const char* what) { LF_TECH(S, "%s not supported yet", what); }
} // namespace

void PCL_ResetRaster(LfState& S) { S.raster = LfRasterState{}; }
void PCL_StartRaster(LfState& S, bool) { Pending(S, "PCL_StartRaster"); }
void PCL_EndRaster(LfState&) {}
void PCL_EndRasterResetCompression(LfState& S) { S.raster.compression = 0; }
void PCL_RasterPresentation(LfState& S, int mode) { S.raster.presentation = mode; }
void PCL_RasterSourceWidth(LfState& S, int pixels) { if (pixels >= 0) S.raster.sourceWidth = pixels; }
void PCL_RasterSourceHeight(LfState& S, int rows) { if (rows >= 0) S.raster.sourceHeight = rows; }
void PCL_RasterResolution(LfState& S, int dpi) { S.raster.resolution = dpi; }
void PCL_RasterCompression(LfState& S, int mode) { if (mode >= 0 && mode <= 3) S.raster.compression = mode; }
void PCL_RasterData(LfState& S, long count)
{
    Pending(S, "PCL_RasterData");
    PCL_SkipData(S, count);
}
void PCL_RasterOffset(LfState& S, long) { Pending(S, "PCL_RasterOffset"); }
void PCL_ConfigureImageData(LfState& S, const unsigned char bytes[6])
{
    S.raster.rgb = bytes[0] == 0 && bytes[1] == 3 && bytes[2] == 0 && bytes[3] == 8 && bytes[4] == 8 && bytes[5] == 8;
}

void PCL_ResetHPGL2(LfState& S) { S.hpgl = LfHpglState{}; }
void PCL_EnterHPGL2(LfState& S, int)
{
    Pending(S, "PCL_EnterHPGL2");
    // Skip the HP-GL/2 bytes; the ESC that ends them is left for the byte loop.
    while (S.input) {
        int c = S.input->Peek();
        if (c < 0 || c == 27) break;
        S.input->Get();
    }
}
void PCL_ReturnFromHPGL2(LfState& S, int) { PCL_CloseTextRun(S); }
void PCL_PictureFrame(LfState& S, int param, double)
{
    if (param == 'T') {
        S.hpgl.anchorX = S.X;
        S.hpgl.anchorY = S.Y;
    }
}

void PCL_ResetMacros(LfState& S)
{
    S.macros.recording = false;
    S.macros.automaticOverlay = -1;
}
void PCL_ClearAutomaticOverlay(LfState& S) { S.macros.automaticOverlay = -1; }
void PCL_MacroId(LfState& S, int id) { S.macros.currentId = id; }
void PCL_MacroControl(LfState& S, int op)
{
    Pending(S, "PCL_MacroControl");
    if (op == 0 && S.input && !S.macros.recording) {
        // Swallow the macro body up to ESC&f1X so its bytes are not printed.
        S.macros.recording = true;
        PCL_ByteLoop(S, *S.input);
        S.macros.recording = false;
        S.stopLoop = false;
    }
}
void PCL_RecordEscape(LfState& S, const std::string& group, const std::string& value, int param)
{
    if (group == "&f" && param == 'X' && std::atoi(value.c_str()) == 1) {
        S.macros.recording = false;
        S.stopLoop = true;
    }
}
void PCL_RecordByte(LfState&, int) {}
void PCL_AutomaticOverlay(LfState&) {}
void PCL_ProcessOverlay(LfState& S, int id) { LF_TECH(S, "Overlay %i not supported yet", id); }
void PCL_DeleteAllMacros(LfState&) {}

} // namespace laserfold

// The PCL interpreter: byte loop, escape dispatch, cursor, pages, text. It draws on S.device.
#pragma once

#include <string>

#include "laserfold/state.h"

namespace laserfold {

// Sets the interpreter's state at start (built-in fonts, reset values).
void PCL_Init(LfState& S);
// Runs the byte loop over `in` until its end, the page limit, or S.stopLoop.
// Re-entrant: macro playback and recording run it nested over another input. Whoever sets
// S.stopLoop clears it once the loop it meant to end has returned.
void PCL_ByteLoop(LfState& S, LfInput& in);
// Ends the run: text, underline, raster, overlays, the last page.
void PCL_FinishRun(LfState& S);
void PCL_Reset(LfState& S);
// Escape sequence parsed into group, value text and parameter character.
void ProcessEscapeCode(LfState& S, const std::string& group, const std::string& value, int param);

void PDF_TextOut(LfState& S, int code);
// How far PDF_TextOut moves the cursor for a character, in PCL units; nothing is written.
double PCL_TextAdvance(LfState& S, int code);
void PCL_CloseTextRun(LfState& S);
void PCL_BeginPage(LfState& S, const LfPageSetup& setup);
void PCL_EndPage(LfState& S);       // the device keeps the page when it is marked or the first
void PCL_NewPage(LfState& S);       // overlays, end of page, next page of the same size
void PCL_EndMarkedPage(LfState& S); // new page only when the current one is marked
void PCL_FirstBaseline(LfState& S); // cursor on the first baseline
void PCL_CarriageReturn(LfState& S);
void PCL_LineFeed(LfState& S, double fraction);

// The colour of the active colour mode for one drawing (logs what it cannot honour).
LfColour PCL_ActiveColour(LfState& S);
// The fill with the transparency modes in force.
LfFill PCL_WithTransparency(const LfState& S, LfFill fill);

// The page-size table: width and height in points, portrait.
struct LfPageSize {
    double width, height;
};
extern const LfPageSize kPageSizes[13];
int PageSizeFromPcl(int value); // -1 when the value is not in the table
LfPageSetup PageSetupOf(int sizeIndex, int orientation);
// The open page takes another size or orientation.
void PCL_SetPage(LfState& S, int sizeIndex, int orientation);

// Page geometry of the current page, in points (landscape swapped).
double PageWidth(const LfState& S);
double PageHeight(const LfState& S);
double PdfX(const LfState& S, double x); // PCL units -> PDF x
double PdfY(const LfState& S, double y); // PCL units -> PDF y

// Reads exactly n data bytes of a command (fewer at the end of the input; endOfInput set).
std::string PCL_ReadData(LfState& S, long n);
void PCL_SkipData(LfState& S, long n);

} // namespace laserfold

// The PDF 1.2 writer: pages into two temporary streams, the file at the end. With pdf_device.h it
// is the PDF device the interpreter draws on.
#pragma once

#include "laserfold/state.h"

namespace laserfold {

// Opens the temporary streams and makes the run's device the PDF device.
bool PDF_InitEnvironment(LfState& S);
void PDF_AppendPage(LfState& S, const LfPageSetup& setup);
// Closes the open page's streams and writes its page object, or cuts the page away (keep false).
void PDF_EndPage(LfState& S, bool keep);
void PDF_AddObject(LfState& S, uint64_t position);
void PDF_ExitEnvironment(LfState& S);
// The width a proportional font's PDF font gives a Windows ANSI code, in thousandths of the size
// (0: none).
double PdfWidth(const LfState& S, const LfFont& f, int code);

} // namespace laserfold

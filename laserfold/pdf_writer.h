// The PDF 1.2 writer: pages into two temporary streams, the file at the end.
#pragma once

#include "laserfold/state.h"

namespace laserfold {

struct LfPageSize { double width, height; };
extern const LfPageSize kPageSizes[13];
int PageSizeFromPcl(int value); // -1 when the value is not in the table

bool PDF_InitEnvironment(LfState& S);
void PDF_AppendPage(LfState& S, bool useDefaults);
void PDF_EndPage(LfState& S);
void PDF_AddObject(LfState& S, uint64_t position);
void PDF_ExitEnvironment(LfState& S);
LfPage& CurrentPage(LfState& S);
// Where drawing goes: the underlay stream, or the main stream.
LfStream& UnderlayStream(LfState& S);

} // namespace laserfold

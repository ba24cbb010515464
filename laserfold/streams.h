// Output and temporary streams: files, RAM files, deflate and RC4 on the way out.
#pragma once

#include <cstdarg>
#include <string>

#include "laserfold/state.h"

namespace laserfold {

// Temporary file in a folder of the run's own (made on first use, readable by the user only)
// in $PDFTMP, else $TMPDIR, else /tmp; the name is prefix ("pdf", "bin", "mac") and a number.
// Created exclusively. Opened for reading and writing.
bool LF_OpenTemp(LfState& S, LfStream& st, const char* prefix, const char* purpose);
// A memory block of initialKB that grows when full (the underlay stream).
void LF_OpenRam(LfState& S, LfStream& st, size_t initialKB);
// Hands buffered bytes to the file and the file's own buffer to the system, so a failed write
// (a full disk) is seen here and recorded as the run's failure.
void LF_Flush(LfStream& st);
// Closes; a temporary file is deleted unless -NOUNLINK.
void LF_Close(LfState& S, LfStream& st);
// Reopens a temporary stream for reading from its start (copying, macro playback).
std::FILE* LF_Rewind(LfStream& st);

void PDF_Write(LfState& S, LfStream& st, const void* data, size_t length);
void PDF_WriteString(LfState& S, LfStream& st, const std::string& text);
void PDF_WriteText(LfState& S, LfStream& st, const char* text);
void PDF_WriteByte(LfState& S, LfStream& st, int byte);
void PDF_Printf(LfState& S, LfStream& st, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// One byte of a PDF string with the string escapes.
void PDF_WriteStringChar(LfState& S, LfStream& st, int byte);
void PDF_AppendStringChar(std::string& out, int byte);

// Deflate of a page's main stream.
void LF_StartDeflate(LfState& S, LfStream& st, int level);
void LF_FinishDeflate(LfState& S, LfStream& st);
void LF_AbandonDeflate(LfStream& st);

// Cuts a stream back to a position (discarding an unmarked page).
void LF_Truncate(LfState& S, LfStream& st, uint64_t position);

// Records a failed write of st (the first of the run counts).
void LF_WriteFailed(LfStream& st, int error);
// Removes the run's folder of temporary files once they are closed (unless -NOUNLINK).
void LF_RemoveTempFolder(const std::string& folder, bool keep);

// Ctrl+C and termination: the program's main arms this once; the one run it starts then removes
// its temporary files and its partial output when stopped by SIGINT, SIGTERM or SIGHUP.
// In-process runs (tests, fuzzing) never arm it.
void LF_InstallInterruptCleanup();
// The output file a signal must remove (a regular file the run made), or none.
void LF_InterruptRemovesOutput(const char* path);

} // namespace laserfold

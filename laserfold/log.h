// The converter's log: warnings, technical lines (only with -DEBUG) and plain lines.
#pragma once

#include "laserfold/state.h"

namespace laserfold {

enum LfLogLevel { logPlain, logWarning, logTech };

void LogLine(LfState& S, LfLogLevel level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
#define LF_WARN(S, ...) ::laserfold::LogLine((S), ::laserfold::logWarning, __VA_ARGS__)
#define LF_TECH(S, ...)                                                   \
    do {                                                                  \
        if ((S).opt.debug)                                                \
            ::laserfold::LogLine((S), ::laserfold::logTech, __VA_ARGS__); \
    } while (0)
// A technical message logged at most once per run.
void LogTechOnce(LfState& S, LfOnce which, const char* text);

} // namespace laserfold

/*
 * Formats one log line, tags warnings and technical lines, adds the main input's hex offset under
 * debug, and writes it to the in-memory log or the log file; technical lines are dropped without
 * debug.
 */
#include "laserfold/log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace laserfold {

void LogLine(LfState& S, LfLogLevel level, const char* fmt, ...) {
    if (!S.logFile && !S.io.log)
        return;
    if (level == logTech && !S.opt.debug)
        return;
    char buffer[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    va_end(ap);
    std::string line;
    if (level == logWarning)
        line = "WARNING: ";
    else if (level == logTech)
        line = "TECH: ";
    if (S.opt.debug) {
        char offset[32];
        std::snprintf(offset, sizeof offset, "[%lX] ",
                      static_cast<unsigned long>(S.mainInput ? S.mainInput->Offset() : 0));
        line += offset;
    }
    // vsnprintf returns the full length; a 1500-character message is formatted again into 1501
    // bytes, then trimmed.
    if (n >= 0 && static_cast<size_t>(n) >= sizeof buffer) {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        va_start(ap, fmt);
        std::vsnprintf(big.data(), big.size(), fmt, ap);
        va_end(ap);
        big.resize(static_cast<size_t>(n));
        line += big;
    } else if (n > 0) {
        line += buffer;
    }
    line += '\n';
    // The in-memory log wins unless logOwned is set.
    if (S.io.log && !S.logOwned)
        S.io.log->append(line);
    else if (S.logFile)
        std::fwrite(line.data(), 1, line.size(), S.logFile);
}

void LogTechOnce(LfState& S, LfOnce which, const char* text) {
    if (S.once[which])
        return;
    // The flag is set even when debug suppresses the line, so later calls stay silent.
    S.once[which] = true;
    LogLine(S, logTech, "%s", text);
}

} // namespace laserfold

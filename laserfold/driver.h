// The converter's entry: command line, the order of a run, exit codes.
#pragma once

#include <string>
#include <vector>

#include "laserfold/state.h"

namespace laserfold {

// Converts as the command line says; returns the exit code (0 written, 1 input, 2 output).
// args excludes the program name.
int LaserfoldRun(const std::vector<std::string>& args, const LfRunIO& io = {});
void ProcessArgument(LfState& S, const std::string& arg);

} // namespace laserfold

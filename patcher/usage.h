#pragma once

#include <string>

#include "patcher/platform/std_handles.h"
#include "patcher/text/text_output.h"

namespace clipgrant {

// "clipgrant 1.0.0 (64-bit)": the program, its version and its word size.
std::string ProgramTitle();

// --help: what the program does and how to call it, on `out`.
void WriteHelp(TextOutput& out);

// "clipgrant: " and `reason` as a line on standard error; returns the line.
std::string ReportError(StdHandles& handles, const std::string& reason);

// A command line that makes no sense: the reason and the usage on standard
// error. Returns the exit code for it.
int ReportUsageError(StdHandles& handles, const std::string& reason);

}  // namespace clipgrant

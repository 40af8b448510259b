#pragma once

#include "patcher/platform/std_handles.h"

namespace clipgrant {

// Reads standard input up to and including the next line end and discards
// it. Returns at once at the end of the input, a closed pipe included;
// any other failed read raises an I/O error.
void SkipInputLine(StdHandles& handles);

}  // namespace clipgrant

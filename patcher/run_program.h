#pragma once

#include "patcher/run.h"

namespace clipgrant {

// The whole run, from clearing the screen to the closing prompt and the
// line read after it. Returns the exit code: 0 when the run reached its
// end, 1 after a failure, which is reported on standard error.
int RunProgram(Run& run);

}  // namespace clipgrant

#pragma once

#include <string>
#include <vector>

#include "patcher/run.h"

namespace clipgrant {

// The whole program for its command line (the arguments after its name).
// Without options: the interactive run, from clearing the screen to the
// closing prompt and the line read after it. Returns the exit code: 0 when
// the run reached its end, 1 after a failure, which is reported on standard
// error; the unattended modes have codes of their own.
int RunProgram(Run& run, const std::vector<std::string>& arguments = {});

}  // namespace clipgrant

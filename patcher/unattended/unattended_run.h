#pragma once

#include "patcher/command_line.h"
#include "patcher/run.h"

namespace clipgrant {

// --check, --ensure or --remove over every registered Java Plug-in version
// in both registry views: one line per version, a summary, no waiting.
// Returns the exit code; a failure that escapes is raised.
int RunUnattended(Run& run, const Options& options);

}  // namespace clipgrant

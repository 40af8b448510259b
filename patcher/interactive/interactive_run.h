#pragma once

#include "patcher/run.h"

namespace clipgrant {

// The run without options: clears the screen, patches every installed
// plug-in version with a line for each, tells the user to restart the
// browser when a policy file was patched, and waits for a line on standard
// input after the closing prompt. Returns the exit code; a failure that
// escapes is raised.
int RunToThePrompt(Run& run);

}  // namespace clipgrant

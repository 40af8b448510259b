#pragma once

#include <string>

#include "patcher/run.h"

namespace clipgrant {

// Appends the clipboard grant block to the policy file at `path`, all or
// nothing, reports the success on standard output and sets the run's
// PermissionsAdded.
void AddAppletPermissions(Run& run, const std::string& path);

}  // namespace clipgrant

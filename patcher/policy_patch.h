#pragma once

#include <string>

#include "patcher/context.h"

namespace clipgrant {

// Set once a policy file has received the grant block; the run clears it
// before the walk and reads it after.
extern bool PermissionsAdded;

// Appends the clipboard grant block to the policy file at `path`, reports
// the success on standard output and sets PermissionsAdded. Every failure
// is raised, and leaves the file as it was.
void AddAppletPermissions(const Context& context, const std::string& path);

}  // namespace clipgrant

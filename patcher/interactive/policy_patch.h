#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "patcher/run.h"

namespace clipgrant {

// Appends `block` to the existing policy file at `path`, all or nothing.
// `announce` runs once the file holds the whole block and is closed; should
// it raise, the append is undone. Every failure is raised, and leaves the
// file as it was.
void AppendGrantBlock(Run& run, const std::string& path, std::string_view block,
                      const std::function<void()>& announce);

// Appends the clipboard grant block to the policy file at `path`, reports
// the success on standard output and sets the run's PermissionsAdded.
void AddAppletPermissions(Run& run, const std::string& path);

}  // namespace clipgrant

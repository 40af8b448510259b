#pragma once

#include <string>

#include "patcher/platform/file_system.h"
#include "patcher/text/text_output.h"

namespace clipgrant {

// Appends the clipboard grant block to the policy file at `path`, all or
// nothing, and reports the success on `out`. Every failure is raised, and
// leaves the file as it was.
void AddAppletPermissions(FileSystem& files, TextOutput& out,
                          const std::string& path);

}  // namespace clipgrant

#pragma once

#include "patcher/run.h"

namespace clipgrant {

// Patches the policy file of every Java Plug-in version the registry
// records, one console line per version (a version whose name the registry
// fails to give is passed over). False, with the error colour left in
// force, when the plug-in's key cannot be opened. A non-string "JavaHome"
// or a console line that cannot be written is raised.
bool PatchInstalledPlugins(Run& run);

}  // namespace clipgrant

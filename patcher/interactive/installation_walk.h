#pragma once

#include "patcher/run.h"

namespace clipgrant {

// What the walk over the installed plug-in versions came to.
struct PatchOutcome {
  // False when the plug-in's key cannot be opened; the error colour is then
  // left in force.
  bool plugin_key_opened = false;
  // A policy file kept the grant block (an append that was undone does not
  // count): the run tells the user to restart the browser.
  bool PermissionsAdded = false;
};

// Patches the policy file of every Java Plug-in version the registry
// records, one console line per version (a version whose name the registry
// fails to give is passed over). A non-string "JavaHome" or a console line
// that cannot be written is raised.
PatchOutcome PatchInstalledPlugins(Run& run);

}  // namespace clipgrant

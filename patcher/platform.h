#pragma once

#include "console/console.h"
#include "patcher/file_system.h"
#include "patcher/locale.h"
#include "patcher/module_lookup.h"
#include "patcher/registry.h"
#include "patcher/std_handles.h"

namespace clipgrant {

// Every operation the program needs from Windows.
struct Platform {
  Console& console;
  Registry& registry;
  FileSystem& files;
  StdHandles& std_handles;
  Locale& locale;
  ModuleLookup& modules;
};

}  // namespace clipgrant

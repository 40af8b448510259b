#pragma once

#include "console/console.h"
#include "patcher/platform/file_system.h"
#include "patcher/platform/locale.h"
#include "patcher/platform/module_lookup.h"
#include "patcher/platform/registry.h"
#include "patcher/platform/std_handles.h"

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

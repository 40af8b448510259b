#pragma once

#include "console/color_crt.h"
#include "patcher/platform/file_system.h"
#include "patcher/platform/locale.h"
#include "patcher/platform/registry.h"
#include "patcher/text/text_output.h"

namespace clipgrant {

// What the walk and the patch work with during one run.
struct Context {
  Registry& registry;
  FileSystem& files;
  Locale& locale;
  ColorCRT& crt;
  TextOutput& out;  // standard output
};

}  // namespace clipgrant

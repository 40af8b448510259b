#pragma once

#include <cstdint>

#include "console/color_crt.h"
#include "console/console.h"
#include "patcher/platform/file_system.h"
#include "patcher/platform/locale.h"
#include "patcher/platform/module_lookup.h"
#include "patcher/platform/registry.h"
#include "patcher/platform/std_handles.h"
#include "patcher/platform/system_info.h"
#include "patcher/text/text_output.h"

namespace clipgrant {

// How much of a policy file the unattended modes read at once: large enough
// that a big file takes few reads, small enough to stay beside everything
// else in a 32-bit process.
constexpr uint32_t kReadPiece = 1 << 20;

// One run of the program: the Windows services it works with and the
// console and standard output it reports on. Made once the services exist,
// and given to the two walks, interactive and unattended, and to the
// failure report; the steps below them take only the services they use.
struct Run {
  // Asks whether standard output is a console, and so must come after the
  // console took its handle.
  Run(Console& console, Registry& registry, FileSystem& files,
      StdHandles& std_handles, Locale& locale, ModuleLookup& modules,
      SystemInfo& system);
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  Registry& registry;
  FileSystem& files;
  StdHandles& std_handles;
  Locale& locale;
  ModuleLookup& modules;
  SystemInfo& system;
  ColorCRT crt;
  StdStreamWriter stdout_writer;
  // Standard output: on a console every statement goes out at once, in its
  // own colour; a file or a pipe gets whole buffers.
  TextOutput out;

  // How much of a policy file --check, --ensure and --remove read at once:
  // kReadPiece, which tests make small so that blocks fall across pieces.
  uint32_t read_piece = kReadPiece;
};

}  // namespace clipgrant

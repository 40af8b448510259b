/*
 * The Windows entry point: it builds the Win32 implementation of each platform service, bundles
 * them in one Run and hands that to RunProgram, whose result is the exit code.
 */
#include <string>
#include <vector>

#include "console/win32/win32_console.h"
#include "patcher/run_program.h"
#include "patcher/win32/win32_event_log.h"
#include "patcher/win32/win32_file_system.h"
#include "patcher/win32/win32_locale.h"
#include "patcher/win32/win32_module_lookup.h"
#include "patcher/win32/win32_registry.h"
#include "patcher/win32/win32_std_handles.h"
#include "patcher/win32/win32_system_info.h"

int main(int argc, char** argv) {
  clipgrant::Win32Registry registry;
  clipgrant::Win32FileSystem files;
  clipgrant::Win32StdHandles std_handles;
  clipgrant::Win32Locale locale;
  clipgrant::Win32ModuleLookup modules;
  clipgrant::Win32SystemInfo system;
  clipgrant::Win32EventLog events;
  // The console's output handle is taken last, just before the run.
  clipgrant::Win32Console console;
  clipgrant::Run run(console, registry, files, std_handles, locale, modules,
                     system, events);
  // argv + 1 skips the program's own name; with argc 1 the vector is empty.
  return clipgrant::RunProgram(run,
                               std::vector<std::string>(argv + 1, argv + argc));
}

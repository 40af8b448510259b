#include "console/win32/win32_console.h"
#include "patcher/run_program.h"
#include "patcher/win32/win32_file_system.h"
#include "patcher/win32/win32_locale.h"
#include "patcher/win32/win32_module_lookup.h"
#include "patcher/win32/win32_registry.h"
#include "patcher/win32/win32_std_handles.h"

// The command line is ignored.
int main() {
  clipgrant::Win32Registry registry;
  clipgrant::Win32FileSystem files;
  clipgrant::Win32StdHandles std_handles;
  clipgrant::Win32Locale locale;
  clipgrant::Win32ModuleLookup modules;
  // The console's output handle is taken last, just before the run.
  clipgrant::Win32Console console;
  clipgrant::Run run(console, registry, files, std_handles, locale, modules);
  return clipgrant::RunProgram(run);
}

/*
 * Wires one run to the services it was given and builds its standard output.
 */
#include "patcher/run.h"

namespace clipgrant {

// Members initialize in declaration order, so stdout_writer must stay declared before out, which
// writes over it.
Run::Run(Console& console, Registry& registry, FileSystem& files,
         StdHandles& std_handles, Locale& locale, ModuleLookup& modules,
         SystemInfo& system, EventLog& events)
    : registry(registry),
      files(files),
      std_handles(std_handles),
      locale(locale),
      modules(modules),
      system(system),
      events(events),
      crt(console),
      stdout_writer(std_handles, StdStream::kOutput),
      out(stdout_writer, std_handles.IsCharacterDevice(StdStream::kOutput)) {}

}  // namespace clipgrant

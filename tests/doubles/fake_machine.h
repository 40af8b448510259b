#pragma once

#include "patcher/run_program.h"
#include "tests/doubles/fake_console.h"
#include "tests/doubles/fake_event_log.h"
#include "tests/doubles/fake_file_system.h"
#include "tests/doubles/fake_locale.h"
#include "tests/doubles/fake_module_lookup.h"
#include "tests/doubles/fake_registry.h"
#include "tests/doubles/fake_std_handles.h"
#include "tests/doubles/fake_system_info.h"
#include "tests/doubles/fault_plan.h"

namespace clipgrant {

// A whole Windows machine: an 80 by 25 console in light grey on black, an
// empty registry and an empty drive.
struct FakeMachine {
  static constexpr int16_t kConsoleWidth = 80;
  static constexpr int16_t kConsoleHeight = 25;
  static constexpr uint16_t kConsoleColour = 0x07;

  FaultPlan faults;
  FakeConsole console{faults, kConsoleWidth, kConsoleHeight, kConsoleColour};
  FakeRegistry registry{faults};
  FakeFileSystem files{faults};
  FakeStdHandles std_handles{console, faults};
  FakeLocale locale;
  FakeModuleLookup modules;
  FakeSystemInfo system{faults};
  FakeEventLog events{faults};

  // A run on this machine as it is now: whether standard output is a
  // console is asked when the run is made.
  Run NewRun() {
    return Run(console, registry, files, std_handles, locale, modules, system,
               events);
  }
  // The whole program, in a run of its own.
  int RunProgram(const std::vector<std::string>& arguments = {}) {
    Run run = NewRun();
    return clipgrant::RunProgram(run, arguments);
  }
};

}  // namespace clipgrant

#pragma once

#include <string>

#include "patcher/platform.h"
#include "patcher/run.h"
#include "tests/doubles/fake_console.h"
#include "tests/doubles/fake_file_system.h"
#include "tests/doubles/fake_registry.h"
#include "tests/doubles/fake_std_handles.h"
#include "tests/doubles/fault_plan.h"
#include "tests/doubles/text_case.h"

namespace clipgrant {

// ASCII case folding; the OEM conversion turns the ANSI 'ä' (0xE4) into
// the OEM one (0x84), so that a test can see the conversion happen.
class FakeLocale : public Locale {
 public:
  bool EqualIgnoringCase(const std::string& a, const std::string& b) override {
    return Lower(a) == Lower(b);
  }
  std::string ConvertToOem(const std::string& text) override {
    std::string oem = text;
    for (char& c : oem) {
      if (c == '\xE4') c = '\x84';
    }
    return oem;
  }
};

// Every address lies `offset` bytes into the module at `path`.
class FakeModuleLookup : public ModuleLookup {
 public:
  bool Find(const void* address, std::string* module_path,
            uintptr_t* base) override {
    if (!found) return false;
    *module_path = path;
    *base = reinterpret_cast<uintptr_t>(address) - offset;
    return true;
  }

  bool found = true;
  std::string path = "C:\\Tools\\clipgrant.exe";
  uintptr_t offset = 0x1A2B;
};

// A whole Windows machine for one run: an 80 by 25 console in light grey
// on black, an empty registry and an empty drive.
struct FakePlatform {
  FaultPlan faults;
  FakeConsole console{80, 25, 0x07};
  FakeRegistry registry{faults};
  FakeFileSystem files{faults};
  FakeStdHandles std_handles{console, faults};
  FakeLocale locale;
  FakeModuleLookup modules;

  Platform platform() {
    return Platform{console, registry, files, std_handles, locale, modules};
  }
  int Run() { return RunProgram(platform()); }
};

}  // namespace clipgrant

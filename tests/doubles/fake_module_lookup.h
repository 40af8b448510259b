#pragma once

#include <cstdint>
#include <string>

#include "patcher/platform/module_lookup.h"

namespace clipgrant {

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

}  // namespace clipgrant

#pragma once

#include <cstdint>
#include <string>

#include "patcher/platform/module_lookup.h"

namespace clipgrant {

// One module, `path`, loaded at `base` and `size` bytes long; an address
// outside it is in no module. By default it spans every address from
// 64 KiB up, so that it holds all of the test program, while a null address
// lies in no module, as on Windows, which maps nothing in the lowest 64 KiB.
class FakeModuleLookup : public ModuleLookup {
 public:
  bool Find(const void* address, std::string* module_path,
            uintptr_t* module_base) override {
    const uintptr_t place = reinterpret_cast<uintptr_t>(address);
    if (place < base || place - base >= size) return false;
    *module_path = path;
    *module_base = base;
    return true;
  }

  std::string path = "C:\\Tools\\clipgrant.exe";
  uintptr_t base = 0x10000;
  uintptr_t size = UINTPTR_MAX - 0x10000;
};

}  // namespace clipgrant

#pragma once

#include <cstdint>
#include <string>

namespace clipgrant {

class ModuleLookup {
 public:
  virtual ~ModuleLookup() = default;

  // The file path and load address of the module that holds `address`.
  virtual bool Find(const void* address, std::string* path,
                    uintptr_t* base) = 0;
};

}  // namespace clipgrant

/*
 * Declares the Windows lookup of the module and its base address that contain a given address.
 */
#pragma once

#include "patcher/platform/module_lookup.h"

namespace clipgrant {

class Win32ModuleLookup : public ModuleLookup {
 public:
  bool Find(const void* address, std::string* path, uintptr_t* base) override;
};

}  // namespace clipgrant

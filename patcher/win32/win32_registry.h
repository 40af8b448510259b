/*
 * Declares the Windows registry: it opens keys under HKEY_LOCAL_MACHINE and returns the key, or
 * null with the Windows error code written through error.
 */
#pragma once

#include "patcher/platform/registry.h"

namespace clipgrant {

class Win32Registry : public Registry {
 public:
  std::unique_ptr<RegistryKey> OpenLocalMachineKey(const std::string& path,
                                                   uint32_t access,
                                                   uint32_t* error) override;
};

}  // namespace clipgrant

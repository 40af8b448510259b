/*
 * Names the module holding an address. VirtualQuery gives the allocation base of the address's
 * region, and GetModuleFileNameA is asked to name that base as a module handle; either call
 * failing returns false.
 */
#include "patcher/win32/win32_module_lookup.h"

#include <windows.h>

namespace clipgrant {

bool Win32ModuleLookup::Find(const void* address, std::string* path,
                             uintptr_t* base) {
  MEMORY_BASIC_INFORMATION region;
  if (VirtualQuery(address, &region, sizeof region) == 0) return false;
  char name[MAX_PATH];
  const DWORD length = GetModuleFileNameA(
      static_cast<HMODULE>(region.AllocationBase), name, MAX_PATH);
  if (length == 0) return false;
  path->assign(name, length);
  *base = reinterpret_cast<uintptr_t>(region.AllocationBase);
  return true;
}

}  // namespace clipgrant

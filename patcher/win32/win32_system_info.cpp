#include "patcher/win32/win32_system_info.h"

#include <windows.h>

namespace clipgrant {

std::string Win32SystemInfo::ComputerName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD length = sizeof name;
  if (!GetComputerNameA(name, &length)) return {};
  return std::string(name, length);
}

uint64_t Win32SystemInfo::Now() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
}

bool Win32SystemInfo::HasTwoRegistryViews() {
#if defined(_WIN64)
  return true;
#else
  // A 32-bit program on 64-bit Windows runs under WOW64.
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
}

}  // namespace clipgrant

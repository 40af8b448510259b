#include "patcher/win32/win32_system_info.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "patcher/win32/file_time.h"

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
  return FromFileTime(now);
}

bool Win32SystemInfo::ToLocalFileTime(uint64_t utc, uint64_t* local) {
  const FILETIME utc_time = ToFileTime(utc);
  FILETIME local_time;
  if (!FileTimeToLocalFileTime(&utc_time, &local_time)) return false;
  *local = FromFileTime(local_time);
  return true;
}

bool Win32SystemInfo::FitsDosDateTime(uint64_t local) {
  const FILETIME time = ToFileTime(local);
  WORD date = 0, clock = 0;
  return FileTimeToDosDateTime(&time, &date, &clock) != FALSE;
}

uint32_t Win32SystemInfo::ExpandVariables(const std::string& text,
                                          std::string* expanded) {
  // The ANSI call wants one byte more than the size it is told, and says
  // how many the whole text takes when they do not fit. A path expanded
  // seldom passes the first size, so one call does; Wine 10 asks for more
  // than the text takes, which a buffer only as large as the text would
  // give a second call every time.
  constexpr size_t kFirstSize = 1024;
  std::vector<char> buffer(std::max(text.size() + 2, kFirstSize));
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size() - 1);
    const DWORD needed =
        ExpandEnvironmentStringsA(text.c_str(), buffer.data(), size);
    if (needed == 0) return GetLastError();
    if (needed <= size) break;
    buffer.resize(size_t{needed} + 1);
  }
  expanded->assign(buffer.data());
  return 0;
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

#pragma once

#include <windows.h>

#include <cstdint>

namespace clipgrant {

// A FILETIME and the 64-bit count of 100 ns ticks the logic works with.
inline FILETIME ToFileTime(uint64_t ticks) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

inline uint64_t FromFileTime(const FILETIME& time) {
  return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

}  // namespace clipgrant

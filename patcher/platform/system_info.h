#pragma once

#include <cstdint>
#include <string>

namespace clipgrant {

// The machine the program runs on: its name, its clock and time zone, its
// environment and its registry views. Times are FILETIMEs (100 ns ticks
// since 1601).
class SystemInfo {
 public:
  virtual ~SystemInfo() = default;

  // The computer's NetBIOS name; empty when Windows cannot tell it.
  virtual std::string ComputerName() = 0;
  // The current time, in UTC.
  virtual uint64_t Now() = 0;
  // The same moment in the machine's local time.
  virtual bool ToLocalFileTime(uint64_t utc, uint64_t* local) = 0;
  // Whether a local time can be given as an MS-DOS date and time (1980 to
  // 2107); the converted value itself is of no use to the program.
  virtual bool FitsDosDateTime(uint64_t local) = 0;
  // `text` with each %NAME% of an environment variable replaced by its
  // value, as Windows expands a REG_EXPAND_SZ value; a name that is not set
  // stays as it is. Returns the Windows error code, 0 on success.
  virtual uint32_t ExpandVariables(const std::string& text,
                                   std::string* expanded) = 0;
  // Whether Windows keeps a 64-bit and a 32-bit view of the registry.
  virtual bool HasTwoRegistryViews() = 0;
};

}  // namespace clipgrant

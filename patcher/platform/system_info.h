#pragma once

#include <cstdint>
#include <string>

namespace clipgrant {

// What a log line says about where and when it was written.
class SystemInfo {
 public:
  virtual ~SystemInfo() = default;

  // The computer's NetBIOS name; empty when Windows cannot tell it.
  virtual std::string ComputerName() = 0;
  // The current time as a FILETIME, in UTC.
  virtual uint64_t Now() = 0;
  // Whether Windows keeps a 64-bit and a 32-bit view of the registry.
  virtual bool HasTwoRegistryViews() = 0;
};

}  // namespace clipgrant

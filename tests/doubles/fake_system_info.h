#pragma once

#include <string>

#include "patcher/platform/system_info.h"
#include "tests/doubles/fake_file_system.h"

namespace clipgrant {

// A 64-bit Windows named WS0042 whose clock stands at 2020-01-01 00:00 UTC.
class FakeSystemInfo : public SystemInfo {
 public:
  std::string ComputerName() override { return name; }
  uint64_t Now() override { return now; }
  bool HasTwoRegistryViews() override { return two_views; }

  std::string name = "WS0042";
  uint64_t now = kJanuary2020;
  bool two_views = true;
};

}  // namespace clipgrant

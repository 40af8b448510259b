#pragma once

#include <string>

#include "patcher/platform/system_info.h"
#include "tests/doubles/fault_plan.h"
#include "tests/doubles/file_times.h"

namespace clipgrant {

// A 64-bit Windows named WS0042 whose clock stands at 2020-01-01 00:00 UTC.
// Local time is UTC plus `local_offset`; either conversion fails where the
// fault plan says.
class FakeSystemInfo : public SystemInfo {
 public:
  explicit FakeSystemInfo(FaultPlan& faults) : faults_(faults) {}

  std::string ComputerName() override { return name; }
  uint64_t Now() override { return now; }
  bool ToLocalFileTime(uint64_t utc, uint64_t* local) override {
    if (faults_.Next(Call::kToLocalFileTime).error != 0) return false;
    *local = utc + static_cast<uint64_t>(local_offset);
    return true;
  }
  bool FitsDosDateTime(uint64_t local) override {
    if (faults_.Next(Call::kFitsDosDateTime).error != 0) return false;
    return local >= kJanuary1980 && local < kJanuary2108;
  }
  bool HasTwoRegistryViews() override { return two_views; }

  std::string name = "WS0042";
  uint64_t now = kJanuary2020;
  // In FILETIME units; negative west of UTC.
  int64_t local_offset = 0;
  bool two_views = true;

 private:
  FaultPlan& faults_;
};

}  // namespace clipgrant

#pragma once

#include <map>
#include <string>

#include "patcher/ascii_case.h"
#include "patcher/platform/system_info.h"
#include "tests/doubles/fault_plan.h"
#include "tests/doubles/file_times.h"

namespace clipgrant {

// A 64-bit Windows named WS0042 whose clock stands at 2020-01-01 00:00 UTC.
// Local time is UTC plus `local_offset`; either conversion, and the
// expansion of variables, fails where the fault plan says.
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
  uint32_t ExpandVariables(const std::string& text,
                           std::string* expanded) override {
    if (const uint32_t error = faults_.Next(Call::kExpandVariables).error) {
      return error;
    }
    *expanded = Expanded(text);
    return 0;
  }
  bool HasTwoRegistryViews() override { return two_views; }

  // What ExpandVariables gives for `text` when it does not fail.
  std::string Expanded(const std::string& text) const {
    std::string expanded;
    size_t at = 0;
    for (size_t open; (open = text.find('%', at)) != std::string::npos;) {
      const size_t close = text.find('%', open + 1);
      if (close == std::string::npos) break;
      const auto value =
          variables.find(AsciiLower(text.substr(open + 1, close - open - 1)));
      if (value == variables.end()) {
        // Left as it is; its closing % may open the next name.
        expanded.append(text, at, close - at);
        at = close;
        continue;
      }
      expanded.append(text, at, open - at).append(value->second);
      at = close + 1;
    }
    return expanded.append(text, at, std::string::npos);
  }

  std::string name = "WS0042";
  uint64_t now = kJanuary2020;
  // In FILETIME units; negative west of UTC.
  int64_t local_offset = 0;
  bool two_views = true;
  // The environment variables by their names in lower case, which is how
  // ExpandVariables finds them: in any letter case.
  std::map<std::string, std::string> variables;

 private:
  FaultPlan& faults_;
};

}  // namespace clipgrant

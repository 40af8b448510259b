#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace clipgrant {

// Every platform call the doubles can make fail.
enum class Call {
  kRegOpen,
  kRegQueryInfo,
  kRegEnumKey,
  kRegEnumValue,
  kRegQueryValueSize,
  kRegQueryValueData,
  kGetAttributes,
  kFindFirst,
  kToLocalFileTime,
  kFitsDosDateTime,
  kFileOpen,
  kFileGetSize,
  kFileSetPosition,
  kFileWrite,
  kFileTruncate,
  kFileClose,
  kFileRead,
  kFileIdentity,
  kFileReplace,
  kFileRename,
  kFileDelete,
  kSetAttributes,
  kStdOutWrite,
  kStdErrWrite,
  kStdRead,
  kConsoleGetInfo,
  kExpandVariables,
};
constexpr Call kLastCall = Call::kExpandVariables;

// ERROR_GEN_FAILURE: a Windows error the program has no name of its own
// for, to inject where any error may come.
constexpr uint32_t kErrorGenFailure = 31;

// What happens to one call: it fails with `error`, or, for a write, it
// takes at most `limit` bytes and still reports success.
struct Fault {
  uint32_t error = 0;
  std::optional<uint32_t> limit;
};

// Which calls fail, by their number (0 for the first call of that kind).
class FaultPlan {
 public:
  void Fail(Call call, int nth, uint32_t error) {
    faults_[{call, nth}].error = error;
  }
  void Shorten(Call call, int nth, uint32_t limit) {
    faults_[{call, nth}].limit = limit;
  }
  // Every call of this kind from now on fails.
  void FailAlways(Call call, uint32_t error) { always_[call] = error; }

  // Counts the call and tells its fate.
  Fault Next(Call call) {
    const int nth = counts_[call]++;
    Fault fate;
    const auto always = always_.find(call);
    const auto fault = faults_.find({call, nth});
    if (always != always_.end()) {
      fate.error = always->second;
    } else if (fault != faults_.end()) {
      fate = fault->second;
    }
    if (fate.error != 0 || fate.limit) ++fired_[call];
    return fate;
  }

  // How many calls of this kind an injected fault hit.
  int Fired(Call call) const {
    const auto fired = fired_.find(call);
    return fired == fired_.end() ? 0 : fired->second;
  }
  bool AnyFired() const { return !fired_.empty(); }
  // Forgets what fired so far; calls keep their numbers.
  void ClearFired() { fired_.clear(); }

 private:
  std::map<std::pair<Call, int>, Fault> faults_;
  std::map<Call, uint32_t> always_;
  std::map<Call, int> counts_;
  std::map<Call, int> fired_;
};

}  // namespace clipgrant

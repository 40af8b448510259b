#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "patcher/ascii_case.h"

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
  kReportEvent,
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

// Which calls fail: aimed by name at a file or a registry key, or by their
// number among all calls of their kind.
//
// By name, a fault stays on its target however many calls of that kind a
// change of the program adds elsewhere. A name without a backslash is
// matched against the last part of a path, a name with one against the
// whole path, either way without regard to ASCII case, as the fake drive
// and registry match paths; a fault on a file hits the calls on its path
// and on every handle opened from it, a fault on a key the calls on the
// key. `nth` counts only the calls that the name hits, from the moment the
// fault is planned: FailOn("java.policy", Call::kFileWrite, 1, e) fails the
// second write to java.policy, whatever else was written meanwhile. The
// standard streams have no name: their Call says which stream.
//
// By number, the fuzzer draws faults from its input; a unit test aims by
// name wherever there is one.
class FaultPlan {
 public:
  void FailOn(std::string_view name, Call call, uint32_t error) {
    FailOn(name, call, 0, error);
  }
  void FailOn(std::string_view name, Call call, int nth, uint32_t error) {
    Aim(name, call, nth).fault.error = error;
  }
  void ShortenOn(std::string_view name, Call call, uint32_t limit) {
    ShortenOn(name, call, 0, limit);
  }
  void ShortenOn(std::string_view name, Call call, int nth, uint32_t limit) {
    Aim(name, call, nth).fault.limit = limit;
  }

  // The nth call of this kind (0 for the first), whatever it is made on.
  void Fail(Call call, int nth, uint32_t error) {
    faults_[{call, nth}].error = error;
  }
  void Shorten(Call call, int nth, uint32_t limit) {
    faults_[{call, nth}].limit = limit;
  }
  // Every call of this kind from now on fails.
  void FailAlways(Call call, uint32_t error) { always_[call] = error; }

  // Counts the call and tells its fate. `paths` are what the call is made
  // on, each lower case with '\\' between its parts: a file's (for a
  // handle, the one it was opened from; for a replace or a rename, each
  // file it names) or a registry key's.
  Fault Next(Call call, std::initializer_list<std::string_view> paths = {}) {
    const int nth = counts_[call]++;
    Fault fate;
    const auto always = always_.find(call);
    const auto fault = faults_.find({call, nth});
    if (always != always_.end()) {
      fate.error = always->second;
    } else if (fault != faults_.end()) {
      fate = fault->second;
    }
    for (Aimed& aimed : aimed_) {
      if (aimed.call != call || !HitsAny(aimed.name, paths)) continue;
      if (aimed.seen++ == aimed.nth && fate.error == 0 && !fate.limit) {
        fate = aimed.fault;
      }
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
  struct Aimed {
    std::string name;  // lower case
    Call call;
    int nth;
    Fault fault;
    int seen = 0;  // calls of this kind on the name so far
  };

  Aimed& Aim(std::string_view name, Call call, int nth) {
    const std::string lower = AsciiLower(name);
    for (Aimed& aimed : aimed_) {
      if (aimed.name == lower && aimed.call == call && aimed.nth == nth) {
        return aimed;
      }
    }
    return aimed_.emplace_back(Aimed{lower, call, nth, Fault{}});
  }

  static bool HitsAny(const std::string& name,
                      std::initializer_list<std::string_view> paths) {
    const bool whole = name.find('\\') != std::string::npos;
    for (const std::string_view path : paths) {
      const std::string_view last = path.substr(path.rfind('\\') + 1);
      if ((whole ? path : last) == name) return true;
    }
    return false;
  }

  std::map<std::pair<Call, int>, Fault> faults_;
  std::map<Call, uint32_t> always_;
  std::map<Call, int> counts_;
  std::vector<Aimed> aimed_;
  std::map<Call, int> fired_;
};

}  // namespace clipgrant

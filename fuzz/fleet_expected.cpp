#include "fuzz/fleet_expected.h"

#include <map>

#include "fuzz/fleet_lines.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/grant_reference.h"
#include "patcher/java_installation.h"
#include "patcher/platform/windows_numbers.h"
#include "patcher/windows_errors.h"

namespace clipgrant {

namespace {

class Expectation {
 public:
  Expectation(Fleet& fleet, const Command& command, const DriveState& before)
      : fleet_(fleet), m_(fleet.machine), command_(command), before_(before) {}

  // The line of the version key `key` after "WHO: ".
  std::string Of(const std::string& key, const std::string& who) {
    if (m_.registry.FindKey(key)->refuses_reading) {
      return kCannotOpenVersion + DescribeWindowsError(kErrorAccessDenied);
    }
    const FakeValue* java_home = JavaHomeOf(m_.registry, key);
    if (java_home == nullptr) {
      return kNoJavaHome;
    }
    if (!java_home->data.empty() && java_home->type != kRegSz &&
        java_home->type != kRegExpandSz) {
      return kJavaHomeType;
    }
    const std::string home = HomeOf(*java_home);
    bool found = false;
    const std::string path = PolicyPathOf(m_.files, home, &found);
    if (path.empty()) return NoSecurityFolder(home);
    if (!found) return path + ": " + kNotFound;
    const int policy = PolicyAt(fleet_, path);
    CHECK(policy >= 0);
    const FileState& old = before_.policies[policy];
    if (old.locked) {
      return path + ": " + kCannotRead +
             DescribeWindowsError(kErrorSharingViolation);
    }
    // One line acts on a file; a later one that leads to it, even after
    // --remove swapped a new file in, finds it done.
    const auto first = first_.emplace(policy, who);
    if (!first.second) {
      return path + ": " + kSameFile + first.first->second + kLeftAlone;
    }
    return path + ": " + Outcome(path, old);
  }

 private:
  // What the mode does with the file at `path`.
  std::string Outcome(const std::string& path, const FileState& old) const {
    const uint32_t refusal = old.read_only ? kErrorAccessDenied
                             : old.held    ? kErrorSharingViolation
                                           : 0;
    const bool holds = HoldsBlock(old.content, command_.codebase);
    const Blocks blocks = FindBlocks(old.content);
    switch (command_.action) {
      case Action::kCheck:
        return holds ? kGrantPresent : kGrantMissing;
      case Action::kEnsure:
        if (holds) return kGrantAlreadyPresent;
        // Checked before the file is opened.
        if (path.size() >= kMaxPath) {
          return kCannotAppend + DescribeWindowsError(kErrorFilenameTooLong);
        }
        if (refusal != 0) {
          return kCannotAppend + DescribeWindowsError(refusal);
        }
        return kGrantAdded;
      case Action::kRemove:
        if (blocks.count == 0) return kNoGrantToRemove;
        if (refusal != 0) {
          return kCannotRewrite + DescribeWindowsError(refusal);
        }
        return blocks.count == 1
                   ? kGrantRemoved
                   : std::to_string(blocks.count) + " grants removed";
    }
    CHECK(!"an action of the program's");
    return "";
  }

  Fleet& fleet_;
  FakeMachine& m_;
  const Command& command_;
  const DriveState& before_;
  std::map<int, std::string> first_;  // who read each policy file first
};

}  // namespace

std::vector<std::string> ExpectedLines(Fleet& fleet, const Command& command,
                                       const DriveState& before) {
  Expectation expectation(fleet, command, before);
  std::vector<std::string> lines;
  for (const View& view : fleet.views) {
    const FakeKey* plugins = fleet.machine.registry.FindKey(view.plugin_key);
    const std::string none = view.label + " " + kNoVersions;
    if (plugins == nullptr) {
      lines.push_back(none);
      continue;
    }
    if (plugins->refuses_reading) {
      lines.push_back(view.label + " " + CannotOpenPlugins() +
                      DescribeWindowsError(kErrorAccessDenied));
      continue;
    }
    if (plugins->subkeys.empty()) lines.push_back(none);
    for (const std::string& key : plugins->subkeys) {
      const std::string who = view.label + " " + key;
      lines.push_back(Shown(who + ": " +
                            expectation.Of(view.plugin_key + "\\" + key, who)));
    }
  }
  return lines;
}

}  // namespace clipgrant

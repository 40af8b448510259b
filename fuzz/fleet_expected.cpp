/*
 * Predicts every line that an unattended run prints between its first line and the summary, from
 * the fake machine as it stood before a run without injected failures. ExpectedLines walks each
 * view's plug-in key and then its version keys in order. Expectation::Of turns one version key
 * into its lines, and Outcomes gives one line per grant for that key's policy file. A single
 * Expectation serves every view, and it records which version read each policy file first, so a
 * later version that shares that file, in any view, gets a "same file" line.
 */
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
      : fleet_(fleet),
        m_(fleet.machine),
        command_(command),
        grants_(command.Grants()),
        before_(before) {}

  // The lines of the version key `key`, each after "WHO: ".
  std::vector<std::string> Of(const std::string& key, const std::string& who) {
    if (m_.registry.FindKey(key)->refuses_reading) {
      return {kCannotOpenVersion + DescribeWindowsError(kErrorAccessDenied)};
    }
    const FakeValue* java_home = JavaHomeOf(m_.registry, key);
    if (java_home == nullptr) return {kLeftover + kNoJavaHome};
    // Empty data passes whatever its type; only non-empty data of a type other than REG_SZ or
    // REG_EXPAND_SZ gives the type error.
    if (!java_home->data.empty() && java_home->type != kRegSz &&
        java_home->type != kRegExpandSz) {
      return {kJavaHomeType};
    }
    const std::string home = ModesHomeOf(m_.system, *java_home);
    bool found = false;
    const std::string path = PolicyPathOf(m_.files, Joined(home), &found);
    // An empty path means that no security folder was found under the home.
    if (path.empty()) {
      // Only a folder that Windows does not find at all is a leftover.
      return {m_.files.Find(home) == nullptr ? LeftoverGone(home)
                                             : NoSecurityFolder(home)};
    }
    if (!found) return {path + ": " + kNotFound};
    const int policy = PolicyAt(fleet_, path);
    CHECK(policy >= 0);
    const FileState& old = before_.policies[policy];
    // A file locked by another process cannot even be read, so no per-grant outcome follows.
    if (old.locked) {
      return {path + ": " + kCannotRead +
              DescribeWindowsError(kErrorSharingViolation)};
    }
    // One line acts on a file; a later one that leads to it, even after
    // --remove swapped a new file in, finds it done.
    const auto first = first_.emplace(policy, who);
    if (!first.second) {
      return {path + ": " + kSameFile + first.first->second + kLeftAlone};
    }
    std::vector<std::string> lines;
    for (const std::string& outcome : Outcomes(path, old)) {
      lines.push_back(path + ": " + outcome);
    }
    return lines;
  }

 private:
  // What the mode does with the file at `path`: one outcome for each grant
  // the run is about, or one for --remove alone.
  std::vector<std::string> Outcomes(const std::string& path,
                                    const FileState& old) const {
    // Read-only wins over held, so a file that is both fails with access denied.
    const uint32_t refusal = old.read_only ? kErrorAccessDenied
                             : old.held    ? kErrorSharingViolation
                                           : 0;
    std::vector<std::string> outcomes;
    if (grants_.empty()) {  // --remove alone: every block
      const int blocks = FindBlocks(old.content).count;
      if (blocks == 0) return {kNoGrantToRemove};
      if (refusal != 0) return {kCannotRewrite + DescribeWindowsError(refusal)};
      return {RemovedText(blocks)};
    }
    const Blocks named = FindBlocks(old.content, grants_);
    // A grant needs a change under --ensure when its block is missing, and under --remove when a
    // block naming it exists. --check never writes, so for --check the value goes unused.
    bool changes = false;  // whether the file needs a change
    for (const std::string& grant : grants_) {
      changes = changes || (command_.action == Action::kEnsure
                                ? !HoldsBlock(old.content, grant)
                                : named.by_codebase.count(grant) != 0);
    }
    // An append checks the path's length before it opens the file.
    const uint32_t failure =
        !changes ? 0
        : command_.action == Action::kEnsure && path.size() >= kMaxPath
            ? kErrorFilenameTooLong
            : refusal;
    // Example: --ensure of grants A and B on a read-only file that holds only A gives "grant
    // already present for A" and "cannot append: access denied ... for B". A path of kMaxPath
    // characters or more turns any needed --ensure change into filename too long instead.
    for (const std::string& grant : grants_) {
      const bool holds = HoldsBlock(old.content, grant);
      const auto blocks = named.by_codebase.find(grant);
      std::string outcome;
      switch (command_.action) {
        case Action::kCheck:
          outcome = holds ? kGrantPresent : kGrantMissing;
          break;
        case Action::kEnsure:
          outcome = holds ? kGrantAlreadyPresent
                    : failure != 0
                        ? kCannotAppend + DescribeWindowsError(failure)
                        : kGrantAdded;
          break;
        case Action::kRemove:
          outcome = blocks == named.by_codebase.end() ? kNoGrantToRemove
                    : failure != 0
                        ? kCannotRewrite + DescribeWindowsError(failure)
                        : RemovedText(blocks->second);
          break;
      }
      // The " for ..." suffix appears only when the run names more than one grant.
      outcomes.push_back(outcome + (grants_.size() > 1 ? ForGrant(grant) : ""));
    }
    return outcomes;
  }

  static std::string RemovedText(int blocks) {
    // This matches RemovedCount: 1 gives kGrantRemoved and 3 gives "3 grants removed".
    return blocks == 1 ? kGrantRemoved
                       : std::to_string(blocks) + " grants removed";
  }

  Fleet& fleet_;
  FakeMachine& m_;
  const Command& command_;
  // A copy of command.Grants(); it is empty for --remove alone.
  const std::vector<std::string> grants_;
  const DriveState& before_;
  std::map<int, std::string> first_;  // who read each policy file first
};

}  // namespace

std::vector<std::string> ExpectedLines(Fleet& fleet, const Command& command,
                                       const DriveState& before) {
  Expectation expectation(fleet, command, before);
  std::vector<std::string> lines;
  // Views come in fleet order. A missing plug-in key and a plug-in key with no subkeys both give
  // the "no versions" line; a refused one gives the cannot-open line.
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
      for (const std::string& said :
           expectation.Of(view.plugin_key + "\\" + key, who)) {
        // Shown escapes control characters across the whole line, including the version name and
        // the home.
        lines.push_back(Shown(who + ": " + said));
      }
    }
  }
  return lines;
}

}  // namespace clipgrant

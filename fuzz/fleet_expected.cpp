#include "fuzz/fleet_expected.h"

#include <map>

#include "fuzz/fuzz_checks.h"
#include "fuzz/grant_reference.h"
#include "patcher/java_installation.h"
#include "patcher/platform/windows_numbers.h"
#include "patcher/unattended/unattended_log.h"

namespace clipgrant {

namespace {

// The versions of the run so far that led to one policy file.
struct Visits {
  std::vector<std::string> by;  // those a "same file" line may name
  bool rewritten = false;
  std::string text;  // the file's text for the next one that reads it
};

class Expectation {
 public:
  Expectation(Fleet& fleet, const Command& command, const DriveState& before)
      : fleet_(fleet), m_(fleet.machine), command_(command), before_(before) {}

  // The line of the version key `key` after "WHO: ". `said` is what the
  // run wrote there.
  std::string Of(const std::string& key, const std::string& who,
                 const std::string& said) {
    if (m_.registry.FindKey(key)->refuses_reading) {
      return "error: cannot open the version key: " +
             DescribeWindowsError(kErrorAccessDenied);
    }
    const FakeValue* java_home = JavaHomeOf(m_.registry, key);
    if (java_home == nullptr) {
      return "error: not correctly installed: no JavaHome value";
    }
    if (!java_home->data.empty() && java_home->type != kRegSz &&
        java_home->type != kRegExpandSz) {
      return "error: Invalid data type for 'JavaHome'";
    }
    const std::string home = HomeOf(*java_home);
    bool found = false;
    const std::string path = PolicyPathOf(m_.files, home, &found);
    if (path.empty()) return NoSecurityFolder(home);
    if (!found) return path + ": error: not found";
    const int policy = PolicyAt(fleet_, path);
    CHECK(policy >= 0);
    const FileState& old = before_.policies[policy];
    if (old.locked) {
      return path + ": error: cannot read: " +
             DescribeWindowsError(kErrorSharingViolation);
    }
    Visits& visits = visits_[policy];
    if (visits.by.empty()) {
      visits.text = old.content;
    } else if (!StartsWith(said, path + ": ") ||
               !ReadsRewrittenFile(said.substr(path.size() + 2),
                                   visits.rewritten)) {
      for (const std::string& by : visits.by) {
        if (said == path + ": " + kSameFile + by + kLeftAlone) return said;
      }
      return path + ": " + kSameFile + visits.by.front() + kLeftAlone;
    }
    visits.by.push_back(who);
    return path + ": " + Outcome(old, &visits);
  }

 private:
  // What the mode does with a file it reads, as `visits` left its text.
  std::string Outcome(const FileState& old, Visits* visits) const {
    const uint32_t refusal = old.read_only ? kErrorAccessDenied
                             : old.held    ? kErrorSharingViolation
                                           : 0;
    const bool holds = HoldsBlock(visits->text, command_.codebase);
    const Blocks blocks = FindBlocks(visits->text);
    switch (command_.mode) {
      case Mode::kCheck:
        return holds ? "grant present" : "grant missing";
      case Mode::kEnsure:
        if (holds) return "grant already present";
        if (refusal != 0) {
          return "error: cannot append: " + DescribeWindowsError(refusal);
        }
        return "grant added";
      default:
        if (blocks.count == 0) return "no grant to remove";
        if (refusal != 0) {
          return "error: cannot rewrite: " + DescribeWindowsError(refusal);
        }
        visits->rewritten = true;
        visits->text = blocks.rest;
        return blocks.count == 1
                   ? "grant removed"
                   : std::to_string(blocks.count) + " grants removed";
    }
  }

  Fleet& fleet_;
  FakeMachine& m_;
  const Command& command_;
  const DriveState& before_;
  std::map<int, Visits> visits_;  // by policy file
};

}  // namespace

std::vector<std::string> ExpectedLines(Fleet& fleet, const Command& command,
                                       const DriveState& before,
                                       const std::vector<Line>& said) {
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
      lines.push_back(view.label + " error: cannot open " + kPluginKey + ": " +
                      DescribeWindowsError(kErrorAccessDenied));
      continue;
    }
    if (plugins->subkeys.empty()) lines.push_back(none);
    for (const std::string& key : plugins->subkeys) {
      const std::string who = view.label + " " + key;
      const size_t at = lines.size();
      const std::string written = at < said.size() && said[at].Who(fleet) == who
                                      ? said[at].text.substr(who.size() + 2)
                                      : "";
      lines.push_back(
          who + ": " +
          expectation.Of(view.plugin_key + "\\" + key, who, written));
    }
  }
  return lines;
}

bool ReadsRewrittenFile(const std::string& outcome, bool rewritten) {
  return rewritten && !StartsWith(outcome, kSameFile);
}

}  // namespace clipgrant

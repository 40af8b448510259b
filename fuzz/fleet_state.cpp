/*
 * Reads a fleet machine's fake drive and registry back into plain values for the fuzzer's checks.
 * StateOf copies one file's node, and Look does so for each policy file and for the replacement
 * and backup names beside it, in Fleet::policies' order. PolicyAt maps a path back to a policy's
 * index by comparing folder nodes rather than text. The JavaHome helpers lead from a version key's
 * value to its folder, and PolicyPathOf leads from that folder to the policy file the modes would
 * pick.
 */
#include "fuzz/fleet_state.h"

#include "patcher/ascii_case.h"
#include "patcher/platform/windows_numbers.h"

namespace clipgrant {

// A missing path and a folder both give the default state, with exists false.
FileState StateOf(FakeFileSystem& files, const std::string& path) {
  FileState state;
  const FakeNode* node = files.Find(path);
  if (node == nullptr || node->directory) return state;
  state.exists = true;
  state.content = node->content;
  state.marks = node->marks;
  state.security = node->security;
  state.read_only = node->read_only;
  state.held = node->held_by_other_process;
  state.locked = node->locked_by_other_process;
  return state;
}

DriveState Look(Fleet& fleet) {
  DriveState state;
  for (const std::string& path : fleet.policies) {
    state.policies.push_back(StateOf(fleet.machine.files, path));
    state.replacements.push_back(
        StateOf(fleet.machine.files, Beside(path, kReplacementName)));
    state.backups.push_back(
        StateOf(fleet.machine.files, Beside(path, kBackupName)));
  }
  return state;
}

int PolicyAt(Fleet& fleet, const std::string& path, const std::string& name) {
  FakeFileSystem& files = fleet.machine.files;
  const size_t slash = path.rfind('\\');
  // A path without a backslash has no folder to compare, so it names no policy.
  if (slash == std::string::npos) return -1;
  // Folders match by the node Find returns, so two spellings of one folder meet, while names match
  // only in ASCII letter case.
  const FakeNode* folder = files.Find(path.substr(0, slash));
  const std::string named = AsciiLower(path.substr(slash + 1));
  for (size_t i = 0; i < fleet.policies.size(); ++i) {
    const std::string& policy = fleet.policies[i];
    const size_t end = policy.rfind('\\');
    if (folder != nullptr && folder == files.Find(policy.substr(0, end)) &&
        named == AsciiLower(name.empty() ? policy.substr(end + 1) : name)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::string Beside(const std::string& path, const std::string& name) {
  // Without a backslash, npos plus one is 0 and the result is `name` alone; C:\a\java.policy with
  // x gives C:\a\x.
  return path.substr(0, path.rfind('\\') + 1) + name;
}

FakeValue* JavaHomeOf(FakeRegistry& registry, const std::string& key) {
  FakeKey* version = registry.FindKey(key);
  if (version == nullptr) return nullptr;
  for (FakeValue& value : version->values) {
    if (AsciiLower(value.name) == "javahome") return &value;
  }
  return nullptr;
}

std::string HomeOf(const FakeValue& java_home) {
  // With no NUL, find gives npos and the whole data is kept.
  return java_home.data.substr(0, java_home.data.find('\0'));
}

std::string ModesHomeOf(const FakeSystemInfo& system,
                        const FakeValue& java_home) {
  const std::string home = HomeOf(java_home);
  return java_home.type == kRegExpandSz ? system.Expanded(home) : home;
}

std::string Joined(std::string home) {
  // C:\jdk\/ becomes C:\jdk, and a home made only of separators becomes empty.
  while (!home.empty() && (home.back() == '\\' || home.back() == '/')) {
    home.pop_back();
  }
  return home;
}

std::string PolicyPathOf(FakeFileSystem& files, const std::string& home,
                         bool* found) {
  const auto is = [&](const std::string& path, bool directory) {
    const FakeNode* node = files.Find(path);
    return node != nullptr && node->directory == directory;
  };
  *found = true;
  const std::string lib = home + "\\lib\\security\\java.policy";
  const std::string conf = home + "\\conf\\security\\java.policy";
  const std::string jre = home + "\\jre\\lib\\security\\java.policy";
  // Once lib\security exists it decides the layout: a missing file there never sends the search on
  // to jre.
  if (is(home + "\\lib\\security", true)) {
    if (is(lib, false)) return lib;
    if (is(conf, false)) return conf;
    *found = false;
    return lib;
  }
  if (is(home + "\\jre\\lib\\security", true)) {
    *found = is(jre, false);
    return jre;
  }
  return "";
}

}  // namespace clipgrant

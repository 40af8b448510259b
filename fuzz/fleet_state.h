// A fleet machine as the checks look at it: its policy files and what
// stands beside them, which file a path leads to, the version keys'
// JavaHome.
#pragma once

#include <string>
#include <vector>

#include "fuzz/fleet_machine.h"
#include "tests/harness.h"

namespace clipgrant {

struct FileState {
  bool exists = false;
  std::string content;
  uint32_t marks = 0;
  std::string security;
  bool read_only = false;
  bool held = false;
  bool locked = false;
};

FileState StateOf(FakeFileSystem& files, const std::string& path);

// The policy files and what may stand beside them, in the order of
// Fleet::policies.
struct DriveState {
  std::vector<FileState> policies;
  std::vector<FileState> replacements;
  std::vector<FileState> backups;
};

DriveState Look(Fleet& fleet);

// Which policy file `path` names, by its folder, however spelled, and its
// name (`name` instead where given: a file beside it); -1 for none.
int PolicyAt(Fleet& fleet, const std::string& path,
             const std::string& name = "");

// The file called `name` in the folder of the policy file at `path`.
std::string Beside(const std::string& path, const std::string& name);

// The version key's JavaHome as the program reads it: the first value of
// that name in any letter case.
FakeValue* JavaHomeOf(FakeRegistry& registry, const std::string& key);
// Its text, up to the first NUL.
std::string HomeOf(const FakeValue& java_home);
// The folder as the modes take it: with its variables expanded when it is
// a REG_EXPAND_SZ value.
std::string ModesHomeOf(const FakeSystemInfo& system,
                        const FakeValue& java_home);
// The folder as the modes start a path with it: without the separators it
// may end in.
std::string Joined(std::string home);

// The policy file of the Java at `home` as the modes look for it: in
// lib\security, else in jre\lib\security; a lib\security without one leads
// on to conf\security. Empty when neither folder is there; `found` says
// whether the file is there.
std::string PolicyPathOf(FakeFileSystem& files, const std::string& home,
                         bool* found);

}  // namespace clipgrant

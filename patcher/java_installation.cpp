#include "patcher/java_installation.h"

#include "patcher/platform/windows_numbers.h"

namespace clipgrant {

const std::string kPluginKey = "SOFTWARE\\JavaSoft\\Java Plug-in";
const std::string kJavaHome = "JavaHome";

namespace {

const std::string kPolicyFileName = "java.policy";

bool IsDirectory(FileSystem& files, const std::string& path) {
  uint32_t attributes = 0;
  return files.GetAttributes(path, &attributes) == 0 &&
         (attributes & kFileAttributeDirectory) != 0;
}

// A file, not a directory, whose time stamp, in local time, an MS-DOS date
// can express.
bool IsFile(FileSystem& files, SystemInfo& system, const std::string& path) {
  FoundFile found{};
  if (!files.FindFirst(path, &found)) return false;
  if ((found.attributes & kFileAttributeDirectory) != 0) return false;
  uint64_t local = 0;
  return system.ToLocalFileTime(found.last_write_time, &local) &&
         system.FitsDosDateTime(local);
}

}  // namespace

bool HasJavaHome(Locale& locale, const std::vector<std::string>& value_names) {
  for (const std::string& name : value_names) {
    if (locale.EqualIgnoringCase(name, kJavaHome)) return true;
  }
  return false;
}

PolicyFileLocation LocatePolicyFile(FileSystem& files, SystemInfo& system,
                                    const std::string& home, bool java9_conf) {
  using Kind = PolicyFileLocation::Kind;
  struct Folder {
    const char* security;
    bool java9;  // Java 9 and 10 have a lib\security, but the file in conf
  };
  for (const Folder folder : {Folder{"\\lib\\security\\", true},
                              Folder{"\\jre\\lib\\security\\", false}}) {
    const std::string security_folder = home + folder.security;
    if (!IsDirectory(files, security_folder)) continue;
    // The policy file is looked for only in the first folder that exists;
    // a missing file is reported, not searched for elsewhere.
    const std::string path = security_folder + kPolicyFileName;
    if (IsFile(files, system, path)) return {Kind::kFound, path};
    const std::string conf = home + "\\conf\\security\\" + kPolicyFileName;
    if (java9_conf && folder.java9 && IsFile(files, system, conf)) {
      return {Kind::kFound, conf};
    }
    return {Kind::kMissing, path};
  }
  return {Kind::kNoSecurityFolder, ""};
}

bool IsGone(FileSystem& files, const std::string& home) {
  uint32_t attributes = 0;
  const uint32_t error = files.GetAttributes(home, &attributes);
  return error == kErrorFileNotFound || error == kErrorPathNotFound;
}

}  // namespace clipgrant

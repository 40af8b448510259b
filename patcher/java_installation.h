#pragma once

#include <string>
#include <vector>

#include "patcher/platform/file_system.h"
#include "patcher/platform/locale.h"
#include "patcher/platform/system_info.h"

namespace clipgrant {

// Where the registry records the installed Java Plug-in versions, one
// subkey each, under HKEY_LOCAL_MACHINE.
extern const std::string kPluginKey;
extern const std::string kJavaHome;

// Whether a version key's value names hold "JavaHome", in any letter case.
bool HasJavaHome(Locale& locale, const std::vector<std::string>& value_names);

struct PolicyFileLocation {
  enum class Kind {
    kFound,
    kMissing,           // the security folder holds no policy file
    kNoSecurityFolder,  // neither lib\security nor jre\lib\security exists
  };
  Kind kind;
  std::string path;  // the policy file found or looked for
};

// Finds the policy file of the Java installed at `home`: in lib\security,
// or in jre\lib\security (a JDK) when lib\security is missing. With
// `java9_conf`, a lib\security without one leads on to conf\security,
// where Java 9 and 10 keep it. Paths are used exactly as built from the
// registry's text: nothing is expanded, trimmed or normalised.
PolicyFileLocation LocatePolicyFile(FileSystem& files, SystemInfo& system,
                                    const std::string& home, bool java9_conf);

// Whether Windows finds nothing at all at `home`: the Java that was
// installed there is gone. False whenever it cannot tell.
bool IsGone(FileSystem& files, const std::string& home);

}  // namespace clipgrant

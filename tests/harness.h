#pragma once

#include <sstream>
#include <string>

#include "patcher/java_installation.h"
#include "patcher/platform/windows_numbers.h"
#include "patcher/run.h"
#include "tests/doubles/fake_machine.h"
#include "tests/doubles/test_windows_numbers.h"

namespace clipgrant {

// The block as it must reach a policy file, put together from its parts
// byte by byte: 142 bytes in all.
inline const std::string kBlock =
    std::string("\r\n") +
    "// added for the QX: applet permissions to work with system clipboard" +
    "\r\n" + "\r\n" + "grant {" + "\n" + "\t" +
    "permission java.awt.AWTPermission " + "\"" + "accessClipboard" + "\"" +
    ";" + "\r\n" + "};" + "\r\n";

// The interactive run's lines about one version, without their line break.
inline const std::string kSuccessTail =
    " - Applet permissions successfully added.";
inline const std::string kNotFoundTail = " is not found.";
inline const std::string kDeniedTail = " access permission denied.";
inline const std::string kInstallationError =
    "> Error: JRE is not correctly installed. Please, install JRE 1.3 or "
    "higher.";

inline std::string SuccessLine(const std::string& path) {
  return "> " + path + kSuccessTail + "\r\n";
}
inline std::string NotFoundLine(const std::string& path) {
  return "> Error: " + path + kNotFoundTail + "\r\n";
}
inline std::string DeniedLine(const std::string& path) {
  return "> Error: " + path + kDeniedTail + "\r\n";
}
inline const std::string kInstallationErrorLine = kInstallationError + "\r\n";

// The last line of --check, --ensure and --remove, without its line break.
inline std::string Summary(int seen, int added, int present, int removed,
                           int missing, int leftover, int failed,
                           int exit_code) {
  std::ostringstream line;
  line << "summary: " << seen << (seen == 1 ? " version" : " versions")
       << " seen, " << added << " added, " << present << " already present, "
       << removed << " removed, " << missing << " missing, " << leftover
       << " leftover, " << failed << " failed; exit code " << exit_code;
  return line.str();
}

// The plug-in key in the 32-bit view on 64-bit Windows.
inline const std::string kPluginKey32 =
    "SOFTWARE\\Wow6432Node\\JavaSoft\\Java Plug-in";

inline const std::string kPolicyName = "java.policy";

// What --remove puts in a policy file's folder while it rewrites it: the
// new text, and the old file while the new one takes its place.
inline const std::string kReplacementName = "jpolicy.new";
inline const std::string kBackupName = "jpolicy.old";

// A fake machine and a run on it for the walk and the patch, standard
// output on the console.
struct Harness : FakeMachine {
  Run run = NewRun();

  // A plug-in version whose JavaHome is `home`, as REG_SZ.
  void AddVersion(const std::string& version, const std::string& home,
                  const std::string& plugin_key = kPluginKey) {
    registry.SetValue(plugin_key + "\\" + version, "JavaHome", kRegSz,
                      home + '\0');
  }
  // A runtime at `home` with a policy file under lib\security.
  std::string AddRuntime(const std::string& home,
                         const std::string& policy = "grant {\r\n};\r\n") {
    const std::string path = home + "\\lib\\security\\" + kPolicyName;
    files.AddFile(path, policy);
    return path;
  }
  std::string Content(const std::string& path) {
    FakeNode* node = files.Find(path);
    return node == nullptr ? "<none>" : node->content;
  }
};

}  // namespace clipgrant

#include "patcher/interactive/installation_walk.h"

#include <string>

#include "patcher/interactive/policy_patch.h"
#include "patcher/java_installation.h"
#include "patcher/platform/windows_numbers.h"
#include "patcher/registry_reader.h"

namespace clipgrant {

namespace {

const std::string kInstallationError =
    "> Error: JRE is not correctly installed. Please, install JRE 1.3 or "
    "higher.";

void ReportError(Run& run, const std::string& line) {
  run.crt.SetTextAttribute(kBrightRed);
  run.out.WriteLine(line);
  run.crt.SetTextAttribute(kBrightGreen);
}

// Whether the file received the block.
bool PatchPolicyFile(Run& run, const std::string& path) {
  try {
    AddAppletPermissions(run.files, run.out, path);
    return true;
  } catch (...) {
    ReportError(run, "> Error: " + path + " access permission denied.");
    return false;
  }
}

// Whether the version's policy file received the block.
bool VisitVersion(Run& run, const std::string& version) {
  RegistryReader reader(run.registry, kKeyAllAccess);
  // A key that cannot be opened lists no values and so has no JavaHome.
  reader.OpenKey(kPluginKey + "\\" + version);
  if (!HasJavaHome(run.locale, reader.ListNames(NameKind::kValue))) {
    ReportError(run, kInstallationError);
    return false;
  }
  const PolicyFileLocation location =
      LocatePolicyFile(run.files, run.system, reader.ReadString(kJavaHome),
                       /*java9_conf=*/false);
  switch (location.kind) {
    case PolicyFileLocation::Kind::kFound:
      return PatchPolicyFile(run, location.path);
    case PolicyFileLocation::Kind::kMissing:
      ReportError(run, "> Error: " + location.path + " is not found.");
      break;
    case PolicyFileLocation::Kind::kNoSecurityFolder:
      ReportError(run, kInstallationError);
      break;
  }
  return false;
}

}  // namespace

PatchOutcome PatchInstalledPlugins(Run& run) {
  // Every key is opened with full access, in the registry view of the
  // build's bitness: a user who may not write to the keys sees no plug-in.
  PatchOutcome outcome;
  RegistryReader plugins(run.registry, kKeyAllAccess);
  if (!plugins.OpenKey(kPluginKey)) {
    run.crt.SetTextAttribute(kBrightRed);
    return outcome;
  }
  outcome.plugin_key_opened = true;
  run.crt.SetTextAttribute(kBrightGreen);
  for (const std::string& version : plugins.ListNames(NameKind::kSubkey)) {
    if (VisitVersion(run, version)) outcome.PermissionsAdded = true;
  }
  return outcome;
}

}  // namespace clipgrant

#include "patcher/unattended/unattended_run.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "patcher/failures.h"
#include "patcher/grant_block.h"
#include "patcher/java_installation.h"
#include "patcher/platform/windows_numbers.h"
#include "patcher/registry_reader.h"
#include "patcher/text/appending_text_file.h"
#include "patcher/unattended/log_time.h"
#include "patcher/unattended/policy_grants.h"
#include "patcher/unattended/run_event.h"
#include "patcher/unattended/unattended_log.h"
#include "patcher/usage.h"
#include "patcher/windows_errors.h"

namespace clipgrant {

namespace {

struct View {
  const char* label;
  uint32_t access;  // read only: --check works for a standard user
};

constexpr View k64BitView = {"[64-bit]", kKeyRead | kKeyWow64_64Key};
constexpr View k32BitView = {"[32-bit]", kKeyRead | kKeyWow64_32Key};
// 32-bit Windows has one view and knows no view bits.
constexpr View kOnlyView = {"[32-bit]", kKeyRead};

class UnattendedWalk {
 public:
  UnattendedWalk(Run& run, const Options& options, UnattendedLog& log)
      : run_(run), options_(options), log_(log) {}

  void WalkView(const View& view) {
    RegistryReader plugins(run_.registry, view.access);
    uint32_t error = 0;
    const std::string none =
        std::string(view.label) + " no Java Plug-in version registered";
    if (!plugins.OpenKey(kPluginKey, &error)) {
      if (error == kErrorFileNotFound) {
        log_.Note(none);
      } else {
        log_.ViewFailed(std::string(view.label) + " error: cannot open " +
                        kPluginKey + ": " + DescribeWindowsError(error));
      }
      return;
    }
    const std::vector<std::string> versions =
        plugins.ListNames(NameKind::kSubkey, &error);
    if (error != 0) {
      log_.ViewFailed(
          std::string(view.label) +
          " error: cannot list the versions: " + DescribeWindowsError(error));
    } else if (versions.empty()) {
      log_.Note(none);
    }
    for (const std::string& version : versions) VisitVersion(view, version);
  }

 private:
  void VisitVersion(const View& view, const std::string& version) {
    const std::string who = std::string(view.label) + " " + version;
    const std::string head = who + ": ";
    RegistryReader reader(run_.registry, view.access);
    uint32_t error = 0;
    if (!reader.OpenKey(kPluginKey + "\\" + version, &error)) {
      Failed(head + "error: cannot open the version key: " +
             DescribeWindowsError(error));
      return;
    }
    const std::vector<std::string> values =
        reader.ListNames(NameKind::kValue, &error);
    if (error != 0) {
      Failed(head + "error: cannot read the version key: " +
             DescribeWindowsError(error));
      return;
    }
    if (!HasJavaHome(run_.locale, values)) {
      Failed(head + "error: not correctly installed: no JavaHome value");
      return;
    }
    std::string home;
    try {
      home = reader.ReadString(kJavaHome);
    } catch (const ERegistryException& failure) {
      Failed(head + "error: " + failure.message());
      return;
    }
    const PolicyFileLocation location =
        LocatePolicyFile(run_.files, run_.system, home, /*java9_conf=*/true);
    switch (location.kind) {
      case PolicyFileLocation::Kind::kFound:
        VisitPolicyFile(who, location.path);
        break;
      case PolicyFileLocation::Kind::kMissing:
        Failed(head + location.path + ": error: not found");
        break;
      case PolicyFileLocation::Kind::kNoSecurityFolder:
        Failed(head +
               "error: not correctly installed: no lib\\security or "
               "jre\\lib\\security folder in \"" +
               home + "\"");
        break;
    }
  }

  void VisitPolicyFile(const std::string& who, const std::string& path) {
    const std::string head = who + ": " + path + ": ";
    // Opened for reading only, also where it is changed later: a file that
    // needs no change is never opened for writing.
    uint32_t error = 0;
    std::unique_ptr<File> file =
        run_.files.Open(path, FileAccess::kRead, &error);
    FileIdentity identity{};
    if (file) error = file->GetIdentity(&identity);
    if (error != 0) {
      Failed(head + "error: cannot read: " + DescribeWindowsError(error));
      return;
    }
    // Two version keys, or both views, may lead to one file by different
    // paths; its identity tells.
    const auto first = visited_.emplace(identity, who);
    if (!first.second) {
      log_.Version(
          Outcome::kSameFile,
          head + "same file as " + first.first->second + ", left alone");
      return;
    }
    bool holds = false;
    int blocks = 0;
    try {
      if (options_.action == Action::kRemove) {
        blocks = CountGrants(*file, run_.read_piece);
      } else {
        holds = HoldsGrant(*file, options_.codebase, run_.read_piece);
      }
      file.reset();
    } catch (const EInOutError& failure) {
      Failed(head +
             "error: cannot read: " + DescribeWindowsError(failure.code()));
      return;
    }
    switch (options_.action) {
      case Action::kCheck:
        log_.Version(holds ? Outcome::kPresent : Outcome::kMissing,
                     head + (holds ? "grant present" : "grant missing"));
        break;
      case Action::kEnsure:
        if (holds) {
          log_.Version(Outcome::kPresent, head + "grant already present");
        } else {
          Ensure(head, path);
        }
        break;
      case Action::kRemove:
        if (blocks == 0) {
          log_.Version(Outcome::kNothingToRemove, head + "no grant to remove");
        } else {
          Remove(who, head, path);
        }
        break;
    }
  }

  void Ensure(const std::string& head, const std::string& path) {
    try {
      AppendAllOrNothing(run_.files, path, GrantBlock(options_.codebase), [&] {
        log_.Version(Outcome::kAdded, head + "grant added");
      });
    } catch (const ELogLineError&) {
      // The line undid the append, and is no failure of the file's: it ends
      // the run, as any other line that cannot be written.
      throw;
    } catch (const EInOutError& failure) {
      Failed(head +
             "error: cannot append: " + DescribeWindowsError(failure.code()));
    }
  }

  void Remove(const std::string& who, const std::string& head,
              const std::string& path) {
    RemovedGrants removed;
    try {
      removed = RemoveGrants(run_.files, path, run_.read_piece);
    } catch (const EInOutError& failure) {
      Failed(head +
             "error: cannot rewrite: " + DescribeWindowsError(failure.code()));
      return;
    }
    // The rewritten file is another file to Windows: a later version that
    // leads to it must still find it done.
    visited_.emplace(removed.file, who);
    log_.Version(Outcome::kRemoved,
                 head + (removed.blocks == 1 ? std::string("grant removed")
                                             : std::to_string(removed.blocks) +
                                                   " grants removed"));
  }

  void Failed(const std::string& line) { log_.Version(Outcome::kFailed, line); }

  Run& run_;
  const Options& options_;
  UnattendedLog& log_;
  std::map<FileIdentity, std::string> visited_;  // and who came first
};

std::string FirstLine(SystemInfo& system, const Options& options) {
  std::string line = ProgramTitle() + " " + ActionOption(options.action);
  if (!options.codebase.empty()) line += " --codebase " + options.codebase;
  const uint64_t now = system.Now();
  uint64_t local = now;
  system.ToLocalFileTime(now, &local);
  return line + " on " + system.ComputerName() + " at " +
         FormatLogTime(now, local);
}

}  // namespace

int RunUnattended(Run& run, const Options& options) {
  UnattendedLog log(run.crt, run.out);
  log.Note(FirstLine(run.system, options));
  UnattendedWalk walk(run, options, log);
  if (run.system.HasTwoRegistryViews()) {
    walk.WalkView(k64BitView);
    walk.WalkView(k32BitView);
  } else {
    walk.WalkView(kOnlyView);
  }
  ReportRun(run.events, log);
  log.Summary();
  return log.ExitCode();
}

}  // namespace clipgrant

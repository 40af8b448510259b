#include "patcher/unattended/unattended_run.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "patcher/exit_codes.h"
#include "patcher/failures.h"
#include "patcher/grant_block.h"
#include "patcher/java_installation.h"
#include "patcher/platform/windows_numbers.h"
#include "patcher/registry_reader.h"
#include "patcher/text/appending_text_file.h"
#include "patcher/unattended/log_file.h"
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

constexpr char kLeftover[] = "leftover registration, skipped: ";

// The folder as the policy file's path starts with it: without the
// separators a JavaHome may end in, which the path adds again.
std::string WithoutTrailingSeparators(std::string home) {
  while (!home.empty() && (home.back() == '\\' || home.back() == '/')) {
    home.pop_back();
  }
  return home;
}

std::string RemovedText(int blocks) {
  return blocks == 1 ? std::string("grant removed")
                     : std::to_string(blocks) + " grants removed";
}

class UnattendedWalk {
 public:
  UnattendedWalk(Run& run, const Options& options, UnattendedLog& log)
      : run_(run), options_(options), log_(log), grants_(options.codebases) {
    // --check and --ensure without a grant named mean the unrestricted one.
    if (grants_.empty() && options.action != Action::kRemove) {
      grants_.emplace_back();
    }
  }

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
      log_.Version(Outcome::kLeftover, head + kLeftover + "no JavaHome value");
      return;
    }
    std::string home;
    if (!ReadJavaHome(reader, head, &home)) return;
    const PolicyFileLocation location =
        LocatePolicyFile(run_.files, run_.system,
                         WithoutTrailingSeparators(home), /*java9_conf=*/true);
    switch (location.kind) {
      case PolicyFileLocation::Kind::kFound:
        VisitPolicyFile(who, location.path);
        break;
      case PolicyFileLocation::Kind::kMissing:
        Failed(head + location.path + ": error: not found");
        break;
      case PolicyFileLocation::Kind::kNoSecurityFolder:
        // Asked only now, so that an installed Java costs no call for it.
        if (IsGone(run_.files, home)) {
          log_.Version(Outcome::kLeftover,
                       head + kLeftover + "\"" + home + "\" does not exist");
        } else {
          Failed(head +
                 "error: not correctly installed: no lib\\security or "
                 "jre\\lib\\security folder in \"" +
                 home + "\"");
        }
        break;
    }
  }

  // The folder that JavaHome names, its variables expanded where it is a
  // REG_EXPAND_SZ; false once a failure is the version's line.
  bool ReadJavaHome(const RegistryReader& reader, const std::string& head,
                    std::string* home) {
    uint32_t type = 0;
    try {
      *home = reader.ReadString(kJavaHome, &type);
    } catch (const ERegistryException& failure) {
      Failed(head + "error: " + failure.message());
      return false;
    }
    if (type != kRegExpandSz) return true;
    std::string expanded;
    if (const uint32_t error = run_.system.ExpandVariables(*home, &expanded)) {
      Failed(head +
             "error: cannot expand JavaHome: " + DescribeWindowsError(error));
      return false;
    }
    *home = expanded;
    return true;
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
    std::vector<bool> holds;
    GrantCounts blocks;
    try {
      if (options_.action == Action::kRemove) {
        blocks = CountGrants(*file, run_.read_piece);
      } else {
        holds = HoldsGrants(*file, grants_, run_.read_piece);
      }
      file.reset();
    } catch (const EInOutError& failure) {
      Failed(head +
             "error: cannot read: " + DescribeWindowsError(failure.code()));
      return;
    }
    switch (options_.action) {
      case Action::kCheck:
        log_.Version(Lines(head, holds, {Outcome::kPresent, "grant present"},
                           {Outcome::kMissing, "grant missing"}));
        break;
      case Action::kEnsure:
        Ensure(head, path, holds);
        break;
      case Action::kRemove:
        Remove(who, head, path, identity, blocks);
        break;
    }
  }

  // One line for each grant, in the order named: `held`'s for those the
  // file holds, `lacking`'s for the others.
  std::vector<VersionLine> Lines(const std::string& head,
                                 const std::vector<bool>& holds,
                                 const VersionLine& held,
                                 const VersionLine& lacking) const {
    std::vector<VersionLine> lines;
    for (size_t i = 0; i < holds.size(); ++i) {
      const VersionLine& said = holds[i] ? held : lacking;
      lines.push_back({said.outcome, head + said.text + For(i)});
    }
    return lines;
  }

  // Whom the line of grant `i` is about, where more than one grant is in
  // play; with one, the first line names it.
  std::string For(size_t i) const {
    if (grants_.size() < 2) return "";
    return grants_[i].empty() ? " for all code" : " for " + grants_[i];
  }

  // The blocks the file lacks, in one append: all of them or none.
  void Ensure(const std::string& head, const std::string& path,
              const std::vector<bool>& holds) {
    const VersionLine present = {Outcome::kPresent, "grant already present"};
    std::string blocks;
    for (size_t i = 0; i < grants_.size(); ++i) {
      if (!holds[i]) blocks += GrantBlock(grants_[i]);
    }
    if (blocks.empty()) {
      log_.Version(Lines(head, holds, present, present));
      return;
    }
    try {
      AppendAllOrNothing(run_.files, path, blocks, [&] {
        log_.Version(
            Lines(head, holds, present, {Outcome::kAdded, "grant added"}));
      });
    } catch (const ELogLineError&) {
      // The lines undid the append, and are no failure of the file's: they
      // end the run, as any other line that cannot be written.
      throw;
    } catch (const EInOutError& failure) {
      log_.Version(Lines(
          head, holds, present,
          {Outcome::kFailed,
           "error: cannot append: " + DescribeWindowsError(failure.code())}));
    }
  }

  // How many blocks each line of --remove is about: every block in one
  // line when no grant is named, else those of each grant named.
  std::vector<int> PerLine(const GrantCounts& blocks) const {
    std::vector<int> counts;
    if (grants_.empty()) {
      int every = 0;
      for (const auto& [codebase, count] : blocks) every += count;
      return {every};
    }
    for (const std::string& codebase : grants_) {
      const auto found = blocks.find(codebase);
      counts.push_back(found == blocks.end() ? 0 : found->second);
    }
    return counts;
  }

  // Takes out the blocks the lines are about, in one rewrite, if any.
  void Remove(const std::string& who, const std::string& head,
              const std::string& path, const FileIdentity& identity,
              const GrantCounts& counted) {
    const std::vector<int> found = PerLine(counted);
    std::vector<bool> holds;
    for (const int count : found) holds.push_back(count > 0);
    const VersionLine none = {Outcome::kNothingToRemove, "no grant to remove"};
    if (std::find(holds.begin(), holds.end(), true) == holds.end()) {
      log_.Version(Lines(head, holds, none, none));
      return;
    }
    GrantCounts removed;
    if (const uint32_t error = Rewrite(who, path, identity, &removed)) {
      log_.Version(Lines(head, holds,
                         {Outcome::kFailed, "error: cannot rewrite: " +
                                                DescribeWindowsError(error)},
                         none));
      return;
    }
    const std::vector<int> gone = PerLine(removed);
    std::vector<VersionLine> lines;
    for (size_t i = 0; i < gone.size(); ++i) {
      lines.push_back(gone[i] == 0
                          ? VersionLine{none.outcome, head + none.text + For(i)}
                          : VersionLine{Outcome::kRemoved,
                                        head + RemovedText(gone[i]) + For(i)});
    }
    log_.Version(lines);
  }

  // Rewrites the file without the grants named (every one when none is).
  // Returns the Windows error of a failure, 0 on success.
  uint32_t Rewrite(const std::string& who, const std::string& path,
                   const FileIdentity& identity, GrantCounts* removed) {
    RemovedGrants rewritten;
    try {
      rewritten = RemoveGrants(run_.files, path, grants_, run_.read_piece);
    } catch (const EInOutError& failure) {
      return failure.code();
    }
    // The rewritten file is another file to Windows: a later version that
    // leads to it must still find it done. The old one is gone, and Windows
    // may give its number to a file made later.
    visited_.erase(identity);
    visited_[rewritten.file] = who;
    *removed = rewritten.blocks;
    return 0;
  }

  void Failed(const std::string& line) { log_.Version(Outcome::kFailed, line); }

  Run& run_;
  const Options& options_;
  UnattendedLog& log_;
  // The grants the run is about, as Options names them.
  std::vector<std::string> grants_;
  std::map<FileIdentity, std::string> visited_;  // and who came first
};

std::string FirstLine(SystemInfo& system, const Options& options) {
  std::string line = ProgramTitle() + " " + ActionOption(options.action);
  if (!options.codebases.empty()) {
    line += " " + GrantOptions(options.codebases);
  }
  const uint64_t now = system.Now();
  uint64_t local = now;
  system.ToLocalFileTime(now, &local);
  return line + " on " + system.ComputerName() + " at " +
         FormatLogTime(now, local);
}

}  // namespace

int RunUnattended(Run& run, const Options& options) {
  // The log is opened before anything is read: a run that cannot keep its
  // record changes nothing.
  LogFile log_file;
  std::optional<TextOutput> file_lines;
  if (!options.log_file.empty()) {
    log_file = OpenLogFile(run.files, run.system, options.log_file);
    if (!log_file.file) {
      ReportStopped(
          run.events,
          ReportError(run.std_handles,
                      "cannot open the log file \"" + log_file.path +
                          "\": " + DescribeWindowsError(log_file.error)));
      return kExitNoLog;
    }
    file_lines.emplace(*log_file.file, /*write_through=*/true);
  }
  // A program that Windows started without standard handles has nowhere to
  // write its lines; its work is no less to be done.
  const bool lines_out = run.std_handles.Exists(StdStream::kOutput);
  UnattendedLog log(run.crt, lines_out ? &run.out : nullptr,
                    file_lines ? &*file_lines : nullptr, options.no_java_ok);
  log.Note(FirstLine(run.system, options));
  if (log_file.rotation_error != 0) {
    log.Note("warning: cannot rotate the log file: " +
             DescribeWindowsError(log_file.rotation_error));
  }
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

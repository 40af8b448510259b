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
#include "patcher/unattended/run_report.h"
#include "patcher/unattended/unattended_log.h"
#include "patcher/usage.h"
#include "patcher/windows_errors.h"

namespace clipgrant {

namespace {

struct View {
  const char* name;
  uint32_t access;  // read only: --check works for a standard user

  // How its lines start.
  std::string Label() const { return std::string("[") + name + "]"; }
};

constexpr View k64BitView = {"64-bit", kKeyRead | kKeyWow64_64Key};
constexpr View k32BitView = {"32-bit", kKeyRead | kKeyWow64_32Key};
// 32-bit Windows has one view and knows no view bits.
constexpr View kOnlyView = {"32-bit", kKeyRead};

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

// The grants a run is about, "" the unrestricted one: those named, or
// without a name, for --check and --ensure the unrestricted one, for
// --remove none, which means every block this program wrote.
std::vector<std::string> GrantsOf(const Options& options) {
  if (!options.codebases.empty() || options.action == Action::kRemove) {
    return options.codebases;
  }
  return {""};
}

class UnattendedWalk {
 public:
  UnattendedWalk(Run& run, const Options& options, UnattendedLog& log)
      : run_(run), options_(options), log_(log), grants_(GrantsOf(options)) {}

  void WalkView(const View& view) {
    RegistryReader plugins(run_.registry, view.access);
    uint32_t error = 0;
    const std::string none =
        view.Label() + " no Java Plug-in version registered";
    if (!plugins.OpenKey(kPluginKey, &error)) {
      if (error == kErrorFileNotFound) {
        log_.View(view.name, ViewState::kNone, none);
      } else {
        log_.View(view.name, ViewState::kFailed,
                  view.Label() + " error: cannot open " + kPluginKey + ": " +
                      DescribeWindowsError(error),
                  error);
      }
      return;
    }
    const std::vector<std::string> versions =
        plugins.ListNames(NameKind::kSubkey, &error);
    if (error != 0) {
      log_.View(view.name, ViewState::kFailed,
                view.Label() + " error: cannot list the versions: " +
                    DescribeWindowsError(error),
                error);
    } else if (versions.empty()) {
      log_.View(view.name, ViewState::kNone, none);
    } else {
      log_.View(view.name, ViewState::kRead, "");
    }
    for (const std::string& version : versions) VisitVersion(view, version);
  }

 private:
  void VisitVersion(const View& view, const std::string& version) {
    facts_ = VersionFacts{view.name, version, std::nullopt, std::nullopt};
    const std::string who = view.Label() + " " + version;
    const std::string head = who + ": ";
    RegistryReader reader(run_.registry, view.access);
    uint32_t error = 0;
    if (!reader.OpenKey(kPluginKey + "\\" + version, &error)) {
      Failed(head + "error: cannot open the version key: " +
                 DescribeWindowsError(error),
             error);
      return;
    }
    const std::vector<std::string> values =
        reader.ListNames(NameKind::kValue, &error);
    if (error != 0) {
      Failed(head + "error: cannot read the version key: " +
                 DescribeWindowsError(error),
             error);
      return;
    }
    if (!HasJavaHome(run_.locale, values)) {
      One(Outcome::kLeftover, head + kLeftover + "no JavaHome value");
      return;
    }
    std::string home;
    if (!ReadJavaHome(reader, head, &home)) return;
    facts_.java_home = home;
    const PolicyFileLocation location =
        LocatePolicyFile(run_.files, run_.system,
                         WithoutTrailingSeparators(home), /*java9_conf=*/true);
    if (location.kind != PolicyFileLocation::Kind::kNoSecurityFolder) {
      facts_.policy_file = location.path;
    }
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
          One(Outcome::kLeftover,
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
      Failed(head + "error: cannot expand JavaHome: " +
                 DescribeWindowsError(error),
             error);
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
      Failed(head + "error: cannot read: " + DescribeWindowsError(error),
             error);
      return;
    }
    // Two version keys, or both views, may lead to one file by different
    // paths; its identity tells.
    const auto first = visited_.emplace(identity, who);
    if (!first.second) {
      One(Outcome::kSameFile,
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
      Failed(
          head + "error: cannot read: " + DescribeWindowsError(failure.code()),
          failure.code());
      return;
    }
    switch (options_.action) {
      case Action::kCheck:
        log_.Version(facts_,
                     Lines(head, holds, {Outcome::kPresent, "grant present"},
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
      lines.push_back(
          {said.outcome, head + said.text + For(i), said.error, Grant(i)});
    }
    return lines;
  }

  // Whom the line of grant `i` is about, where more than one grant is in
  // play; with one, the first line names it.
  std::string For(size_t i) const {
    if (grants_.size() < 2) return "";
    return grants_[i].empty() ? " for all code" : " for " + grants_[i];
  }

  // The grant line `i` is about; none where the lines are about every
  // grant (--remove with none named).
  std::optional<std::string> Grant(size_t i) const {
    if (i >= grants_.size()) return std::nullopt;
    return grants_[i];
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
      log_.Version(facts_, Lines(head, holds, present, present));
      return;
    }
    try {
      AppendAllOrNothing(run_.files, path, blocks, [&] {
        log_.Version(facts_, Lines(head, holds, present,
                                   {Outcome::kAdded, "grant added"}));
      });
    } catch (const ELogLineError&) {
      // The lines undid the append, and are no failure of the file's: they
      // end the run, as any other line that cannot be written.
      throw;
    } catch (const EInOutError& failure) {
      log_.Version(facts_, Lines(head, holds, present,
                                 {Outcome::kFailed,
                                  "error: cannot append: " +
                                      DescribeWindowsError(failure.code()),
                                  failure.code()}));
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
      log_.Version(facts_, Lines(head, holds, none, none));
      return;
    }
    GrantCounts removed;
    if (const uint32_t error = Rewrite(who, path, identity, &removed)) {
      log_.Version(
          facts_,
          Lines(
              head, holds,
              {Outcome::kFailed,
               "error: cannot rewrite: " + DescribeWindowsError(error), error},
              none));
      return;
    }
    const std::vector<int> gone = PerLine(removed);
    std::vector<VersionLine> lines;
    for (size_t i = 0; i < gone.size(); ++i) {
      lines.push_back(gone[i] == 0
                          ? VersionLine{none.outcome, head + none.text + For(i),
                                        0, Grant(i)}
                          : VersionLine{Outcome::kRemoved,
                                        head + RemovedText(gone[i]) + For(i), 0,
                                        Grant(i)});
    }
    log_.Version(facts_, lines);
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

  // The one line of a version that ends before its grants.
  void One(Outcome outcome, const std::string& line, uint32_t error = 0) {
    log_.Version(facts_, {{outcome, line, error}});
  }
  void Failed(const std::string& line, uint32_t error = 0) {
    One(Outcome::kFailed, line, error);
  }

  Run& run_;
  const Options& options_;
  UnattendedLog& log_;
  // The grants the run is about, as GrantsOf gives them.
  std::vector<std::string> grants_;
  std::map<FileIdentity, std::string> visited_;  // and who came first
  VersionFacts facts_;                           // of the version being visited
};

// What ran, where and when.
struct RunHead {
  std::string computer;
  uint64_t utc;
  uint64_t local;
};

RunHead HeadOf(SystemInfo& system) {
  RunHead head{system.ComputerName(), system.Now(), 0};
  head.local = head.utc;
  system.ToLocalFileTime(head.utc, &head.local);
  return head;
}

std::string FirstLine(const RunHead& head, const Options& options) {
  std::string line = ProgramTitle() + " " + ActionOption(options.action);
  if (!options.codebases.empty()) {
    line += " " + GrantOptions(options.codebases);
  }
  return line + " on " + head.computer + " at " +
         FormatLogTime(head.utc, head.local);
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
  const RunHead head = HeadOf(run.system);
  std::optional<RunReport> report;
  if (options.json) {
    report.emplace(run.locale,
                   ReportHead{options.action, GrantsOf(options), head.computer,
                              FormatIsoTime(head.utc, head.local)});
  }
  // A program that Windows started without standard handles has nowhere to
  // write its lines; its work is no less to be done. With --json, standard
  // output gets the report instead.
  const bool has_output = run.std_handles.Exists(StdStream::kOutput);
  UnattendedLog log(run.crt, has_output ? &run.out : nullptr,
                    file_lines ? &*file_lines : nullptr,
                    report ? &*report : nullptr, options.no_java_ok);
  log.Note(FirstLine(head, options));
  if (log_file.rotation_error != 0) {
    log.Warning("warning: cannot rotate the log file: " +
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
  if (report) log.Report(report->Document(log));
  return log.ExitCode();
}

}  // namespace clipgrant

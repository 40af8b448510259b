// Runs --check, --ensure and --remove, a few in a row, on a machine decoded
// from the input (see fleet_machine.h). After every run, whatever failed:
//  - standard output is the first line (what ran, where and when), lines
//    about one view or one version each, every one of the program's own in
//    its colour, and the summary, which counts those lines and gives the
//    exit code they imply (0, 3 or 4); or, cut short, exit code 1 and the
//    failure report; every line went out in one write of its own as soon
//    as it was made, however long, with any control character in it shown
//    as \xHH;
//  - a version key has at most one line, in the registry's order, and
//    exactly one when the registry was read whole; a line that finds a file
//    reached before, rewritten by --remove or not, names a line that
//    reached it; no file is read by two lines or acted on twice;
//  - what a line says of a file is what its old text holds: the exact block
//    anywhere in it for --check and --ensure, the blocks as a plain search
//    finds them for --remove;
//  - every policy file is as it was or exactly in the wanted state (its old
//    text and one block after --ensure, without its blocks after --remove):
//    in the wanted state where a line says so, as it was where none does
//    (--ensure undoes an append whose line cannot be written); part of a
//    block stays only where the undo of an append was refused; it
//    keeps its security, and its hidden and system marks unless its
//    attributes could not be read or set;
//  - nothing is left beside a policy file unless a delete failed;
//  - --check opens nothing for writing; --ensure only a file that lacks the
//    block, --remove only a file that holds blocks and the new text beside
//    it, each file once;
//  - a usage error touches no file and prints only on standard error;
//  - no registry key or file is left open; the console gets its colour back;
//  - a run that reached its summary reported one event, whose ID and type
//    follow from the summary's tallies and whose text starts with the
//    summary, or, when the report failed, a warning line just before the
//    summary says so; a run cut short reported its stop last.
// When no injected failure fired in a run, every line follows from the
// machine as the input built it. When none fired in any run so far, a
// --remove gives every policy file that held no block of this program's at
// the start its original bytes back, whatever --ensure runs came before.
#include "fuzz/unattended_fuzz.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz/file_system_spy.h"
#include "fuzz/fleet_expected.h"
#include "fuzz/fleet_lines.h"
#include "fuzz/fleet_machine.h"
#include "fuzz/fleet_state.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/grant_reference.h"
#include "patcher/exit_codes.h"
#include "patcher/failures.h"
#include "patcher/java_installation.h"
#include "patcher/run_program.h"
#include "patcher/unattended/run_event.h"
#include "patcher/unattended/unattended_log.h"
#include "patcher/usage.h"

namespace clipgrant {
namespace {

class RunCheck {
 public:
  RunCheck(Fleet& fleet, const Command& command, const DriveState& before,
           const FileSystemSpy& spy, int exit_code, uint16_t own_colour)
      : fleet_(fleet),
        m_(fleet.machine),
        command_(command),
        before_(before),
        faults_(m_.faults),
        spy_(spy),
        exit_code_(exit_code),
        own_colour_(own_colour),
        coloured_(m_.console.attached) {}

  void All() {
    CheckWrites();
    ReadLines();
    CheckFirstLine();
    CheckOrder();
    CheckEnd();
    CheckEvent();
    CheckFilesNamed();
    CheckFiles();
    CheckChanges();
    if (!faults_.AnyFired()) CheckExpected();
    if (OwnColourKnown()) CHECK(m_.console.attribute() == own_colour_);
  }

 private:
  // Every line went out in one write of its own, as soon as it was made,
  // however long: each write is a line and its end, with no other control
  // character. Standard output that takes part of a write ends the run.
  void CheckWrites() {
    const std::vector<std::string>& writes = m_.std_handles.output_writes;
    for (size_t i = 0; i < writes.size(); ++i) {
      const std::string& write = writes[i];
      const size_t control =
          std::find_if(write.begin(), write.end(), IsControl) - write.begin();
      if (control + 2 == write.size() && EndsWith(write, "\r\n")) continue;
      CHECK(i + 1 == writes.size() && exit_code_ == kExitFailure);
      CHECK(control == write.size() ||
            (control + 1 == write.size() && write.back() == '\r'));
    }
  }

  void ReadLines() {
    std::string rest;
    for (const OutputLine& printed :
         OutputLines(m_.std_handles, coloured_, &rest)) {
      Line line;
      line.text = printed.text;
      line.colour = printed.colour;
      lines_.push_back(line);
    }
    // Only a run cut short leaves a line without its end.
    if (!rest.empty()) CHECK(exit_code_ == kExitFailure);
    summary_ = !lines_.empty() && StartsWith(lines_.back().text, "summary: ");
    for (size_t i = 1; i + (summary_ ? 1 : 0) < lines_.size(); ++i) {
      // The event's warning comes last before the summary, or is the last
      // line of a run cut short by the summary.
      if (StartsWith(lines_[i].text, kEventWarning)) {
        CHECK(i + (summary_ ? 2 : 1) == lines_.size());
        warned_ = true;
        continue;
      }
      ReadLine(lines_[i]);
      middle_.push_back(lines_[i]);
    }
  }

  void ReadLine(Line& line) {
    for (size_t v = 0; v < fleet_.views.size(); ++v) {
      if (StartsWith(line.text, fleet_.views[v].label + " ")) {
        line.view = static_cast<int>(v);
      }
    }
    CHECK(line.view >= 0);
    const View& view = fleet_.views[line.view];
    const std::string rest = line.text.substr(view.label.size() + 1);
    if (rest == kNoVersions) {
      line.own_colour = line.lists_none = true;
      return;
    }
    for (const std::string& head :
         {CannotOpenPlugins(),
          std::string("error: cannot list the versions: ")}) {
      if (StartsWith(rest, head)) {
        CHECK(IsReason(rest.substr(head.size())));
        line.tally = Tally::kFailed;
        line.lists_none = head == CannotOpenPlugins();
        return;
      }
    }
    const size_t colon = rest.find(": ");
    CHECK(colon != std::string::npos);
    line.key = rest.substr(0, colon);
    const FakeKey* plugins = m_.registry.FindKey(view.plugin_key);
    CHECK(plugins != nullptr);
    CHECK(std::count(plugins->subkeys.begin(), plugins->subkeys.end(),
                     line.key) == 1);
    const FakeValue* java_home =
        JavaHomeOf(m_.registry, view.plugin_key + "\\" + line.key);
    const std::string said = rest.substr(colon + 2);
    if (StartsWith(said, "error: ")) {
      CHECK(IsKeyFailure(said, java_home,
                         faults_.Fired(Call::kRegQueryValueSize) > 0));
      line.tally = Tally::kFailed;
      return;
    }
    CHECK(java_home != nullptr);
    const std::string home = HomeOf(*java_home) + "\\";
    const std::string shown = Shown(home);
    CHECK(StartsWith(said, shown));
    for (const std::string file : kPolicyFiles) {
      if (StartsWith(said.substr(shown.size()), file + ": ")) {
        line.path = home + file;
        line.outcome = said.substr(shown.size() + file.size() + 2);
      }
    }
    CHECK(!line.path.empty());
    line.tally = OutcomeOf(line.outcome, command_.action);
    line.own_colour = StartsWith(line.outcome, kSameFile);
  }

  bool OwnColourKnown() const {
    return coloured_ && faults_.Fired(Call::kConsoleGetInfo) == 0;
  }

  void CheckFirstLine() {
    if (lines_.empty()) return;
    // The program, its version as the build gives it, and its word size.
    std::string head = std::string("clipgrant ") + CLIPGRANT_VERSION + " (" +
                       std::to_string(sizeof(void*) * 8) + "-bit) " +
                       command_.option;
    if (!command_.codebase.empty()) head += " --codebase " + command_.codebase;
    head += " on " + m_.system.name + " at ";
    const std::string& first = lines_.front().text;
    CHECK(first == head + fleet_.local_time ||
          (faults_.Fired(Call::kToLocalFileTime) > 0 &&
           first == head + kUtcTime));
    if (OwnColourKnown()) CHECK(lines_.front().colour == own_colour_);
  }

  // Views in order, each with at most one line of its own before its
  // versions, and versions in the registry's order, each once; all of
  // them when the registry was read whole.
  void CheckOrder() {
    std::vector<int> view_lines(fleet_.views.size());
    std::vector<int> version_lines(fleet_.views.size());
    int view = 0;
    std::ptrdiff_t last_key = -1;
    for (const Line& line : middle_) {
      CHECK(line.view >= view);
      if (line.view != view) last_key = -1;
      view = line.view;
      if (OwnColourKnown() || (coloured_ && !line.own_colour)) {
        const uint16_t colour = line.own_colour                 ? own_colour_
                                : line.tally == Tally::kFailed  ? kBrightRed
                                : line.tally == Tally::kMissing ? kYellow
                                                                : kBrightGreen;
        CHECK(line.colour == colour);
      }
      if (line.key.empty()) {
        CHECK(view_lines[view]++ == 0 && version_lines[view] == 0);
        continue;
      }
      ++version_lines[view];
      const std::vector<std::string>& keys =
          m_.registry.FindKey(fleet_.views[view].plugin_key)->subkeys;
      const std::ptrdiff_t at =
          std::find(keys.begin(), keys.end(), line.key) - keys.begin();
      CHECK(at > last_key);
      last_key = at;
    }
    // A view that cannot be opened or has no versions lists none.
    for (const Line& line : middle_) {
      if (line.lists_none) CHECK(version_lines[line.view] == 0);
    }
    const bool whole = faults_.Fired(Call::kRegOpen) == 0 &&
                       faults_.Fired(Call::kRegQueryInfo) == 0 &&
                       faults_.Fired(Call::kRegEnumKey) == 0;
    if (!whole || !summary_) return;
    for (size_t v = 0; v < fleet_.views.size(); ++v) {
      const FakeKey* plugins = m_.registry.FindKey(fleet_.views[v].plugin_key);
      const bool listed = plugins != nullptr && !plugins->refuses_reading &&
                          !plugins->subkeys.empty();
      CHECK(view_lines[v] == (listed ? 0 : 1));
      CHECK(version_lines[v] ==
            (listed ? static_cast<int>(plugins->subkeys.size()) : 0));
    }
  }

  // The summary counts the lines and gives the exit code they imply; a run
  // without one was cut short by standard output and reported its failure.
  void CheckEnd() {
    if (!summary_) {
      CHECK(exit_code_ == kExitFailure);
      CHECK(faults_.Fired(Call::kStdOutWrite) > 0);
      if (faults_.Fired(Call::kStdErrWrite) == 0)
        CheckReport(m_.std_handles.error);
      return;
    }
    int implied = 0;
    CHECK(lines_.back().text == SummaryOf(middle_, &implied));
    CHECK(exit_code_ == implied);
    CHECK(m_.std_handles.error.empty());
    if (OwnColourKnown()) CHECK(lines_.back().colour == own_colour_);
  }

  void CheckEvent() {
    const std::vector<Event>& events = m_.events.events;
    const bool refused = faults_.Fired(Call::kReportEvent) > 0;
    if (!summary_) {
      CHECK(events.size() <= 2);
      if (!events.empty() && !refused) {
        CHECK(events.back().id == kEventStopped);
        CHECK(events.back().type == EventType::kError);
      }
      return;
    }
    CHECK(warned_ == refused);
    if (refused) {
      CHECK(events.empty());
      return;
    }
    CHECK(events.size() == 1);
    const Event& event = events.front();
    CHECK(StartsWith(event.text, lines_.back().text));
    CHECK(event.text.size() <= kEventTextCap);
    bool changed = false;
    bool failed = false;
    for (const Line& line : middle_) {
      changed = changed || line.tally == Tally::kAdded ||
                line.tally == Tally::kRemoved;
      failed = failed || line.tally == Tally::kFailed;
    }
    uint32_t id = kEventNoPlugin;
    if (exit_code_ == kExitDone) {
      id = changed ? kEventChanged : kEventInWantedState;
    } else if (exit_code_ == kExitNotDone) {
      id = failed ? kEventFailed : kEventGrantMissing;
    }
    CHECK(event.id == id);
    const EventType type = id == kEventFailed ? EventType::kError
                           : id == kEventGrantMissing || id == kEventNoPlugin
                               ? EventType::kWarning
                               : EventType::kInformation;
    CHECK(event.type == type);
  }

  // Each line about a file agrees with the file's old text; a file reached
  // again, even one that --remove rewrote, names a line that reached it; no
  // file is read by two lines.
  void CheckFilesNamed() {
    std::set<int> read;
    for (size_t i = 0; i < middle_.size(); ++i) {
      const Line& line = middle_[i];
      if (line.path.empty() || line.outcome == kNotFound) continue;
      const int policy = PolicyAt(fleet_, line.path);
      CHECK(policy >= 0);
      if (StartsWith(line.outcome, kCannotRead)) continue;
      if (StartsWith(line.outcome, kSameFile)) {
        const std::string who = line.outcome.substr(
            kSameFile.size(),
            line.outcome.size() - kSameFile.size() - kLeftAlone.size());
        bool named = false;
        for (size_t j = 0; j < i; ++j) {
          named = named ||
                  (middle_[j].Who(fleet_) == who && !middle_[j].path.empty() &&
                   PolicyAt(fleet_, middle_[j].path) == policy &&
                   middle_[j].outcome != kNotFound &&
                   !StartsWith(middle_[j].outcome, kSameFile));
        }
        CHECK(named);
        continue;
      }
      const FileState& old = before_.policies[policy];
      CHECK(old.exists);
      CHECK(read.insert(policy).second);
      CheckAgainstText(line, old.content);
      if (line.tally == Tally::kAdded) {
        wanted_[policy] = old.content + BlockFor(command_.codebase);
      } else if (line.tally == Tally::kRemoved) {
        wanted_[policy] = FindBlocks(old.content).rest;
      }
    }
  }

  // With no failure injected, every line follows from the machine.
  void CheckExpected() {
    CHECK(summary_);
    const std::vector<std::string> expected =
        ExpectedLines(fleet_, command_, before_);
    CHECK(middle_.size() == expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      CHECK(middle_[i].text == expected[i]);
    }
  }

  // What a line says of a file against the text it read.
  void CheckAgainstText(const Line& line, const std::string& text) {
    const bool holds = HoldsBlock(text, command_.codebase);
    const int blocks = FindBlocks(text).count;
    switch (line.tally) {
      case Tally::kPresent:
        CHECK(holds);
        break;
      case Tally::kMissing:
      case Tally::kAdded:
        CHECK(!holds);
        break;
      case Tally::kRemoved:
        CHECK(RemovedCount(line.outcome) == blocks);
        break;
      case Tally::kNothing:  // nothing to remove
        CHECK(blocks == 0);
        break;
      case Tally::kFailed:  // an append or a rewrite that was needed
        CHECK(command_.action == Action::kEnsure ? !holds : blocks > 0);
        break;
    }
  }

  std::string Wanted(const std::string& old) const {
    switch (command_.action) {
      case Action::kEnsure:
        return HoldsBlock(old, command_.codebase)
                   ? old
                   : old + BlockFor(command_.codebase);
      case Action::kRemove:
        return FindBlocks(old).rest;
      case Action::kCheck:
        break;
    }
    return old;
  }

  void CheckFiles() {
    // A failed append is undone; where Windows refuses the cut, or the
    // file cannot be opened again for it, part of the block or all of it
    // stays.
    const bool undo_refused = command_.action == Action::kEnsure &&
                              (faults_.Fired(Call::kFileTruncate) > 0 ||
                               faults_.Fired(Call::kFileOpen) > 0);
    // The swap left the old file at the backup's name and it could not be
    // given its own back.
    const bool swap_stranded = faults_.Fired(Call::kFileReplace) > 0 &&
                               faults_.Fired(Call::kFileRename) > 0;
    for (size_t i = 0; i < fleet_.policies.size(); ++i) {
      const std::string& path = fleet_.policies[i];
      const FileState& old = before_.policies[i];
      const FileState now = StateOf(m_.files, path);
      const FileState backup = StateOf(m_.files, Beside(path, kBackupName));
      if (!now.exists) {
        CHECK(!old.exists || (swap_stranded && backup.content == old.content));
        continue;
      }
      CHECK(old.exists);
      const auto claimed = wanted_.find(static_cast<int>(i));
      if (claimed != wanted_.end()) {
        CHECK(now.content == claimed->second);
      } else {
        // A rewrite whose line could not be written stands; an append whose
        // line could not be written is undone.
        const std::string wanted = Wanted(old.content);
        CHECK(now.content == old.content ||
              (exit_code_ == kExitFailure &&
               command_.action == Action::kRemove && now.content == wanted) ||
              (undo_refused && StartsWith(now.content, old.content) &&
               StartsWith(wanted, now.content)));
      }
      CHECK(now.security == old.security && now.read_only == old.read_only &&
            now.held == old.held && now.locked == old.locked);
      if (faults_.Fired(Call::kGetAttributes) == 0 &&
          faults_.Fired(Call::kSetAttributes) == 0) {
        CHECK(now.marks == old.marks);
      }
      // Nothing new beside it, unless a delete failed.
      if (faults_.Fired(Call::kFileDelete) == 0) {
        CHECK(!StateOf(m_.files, Beside(path, kReplacementName)).exists ||
              before_.replacements[i].exists);
        CHECK(!backup.exists || before_.backups[i].exists || swap_stranded);
      }
    }
  }

  // What the run asked to change: nothing in --check; in --ensure only a
  // file that lacks the block, opened once (twice when a failure after
  // the close had it opened again for the undo); in --remove only a file
  // that holds blocks, with one replacement and one swap.
  void CheckChanges() {
    std::map<int, int> appends, creates, swaps;
    for (const ChangeMade& made : spy_.changes) {
      CHECK(command_.action != Action::kCheck);
      CHECK((made.change == Change::kAppend) ==
            (command_.action == Action::kEnsure));
      int policy = PolicyAt(fleet_, made.path);
      switch (made.change) {
        case Change::kAppend:
          ++appends[policy];
          break;
        case Change::kCreate:
          policy = PolicyAt(fleet_, made.path, kReplacementName);
          ++creates[policy];
          break;
        case Change::kReplace:
          ++swaps[policy];
          break;
        case Change::kRename:
          CHECK(faults_.Fired(Call::kFileReplace) > 0);
          break;
        case Change::kDelete:
          policy = std::max(PolicyAt(fleet_, made.path, kReplacementName),
                            PolicyAt(fleet_, made.path, kBackupName));
          break;
        case Change::kAttributes:
          break;
      }
      CHECK(policy >= 0);
      const std::string& old = before_.policies[policy].content;
      if (command_.action == Action::kEnsure) {
        CHECK(!HoldsBlock(old, command_.codebase));
      } else {
        CHECK(FindBlocks(old).count > 0);
      }
    }
    const bool reopened = faults_.Fired(Call::kFileClose) > 0 ||
                          faults_.Fired(Call::kStdOutWrite) > 0;
    for (const auto& [policy, count] : appends) {
      CHECK(count <= (reopened ? 2 : 1));
    }
    for (const auto& [policy, count] : creates) CHECK(count == 1);
    for (const auto& [policy, count] : swaps) CHECK(count == 1);
  }

  Fleet& fleet_;
  FakeMachine& m_;
  const Command& command_;
  const DriveState& before_;
  const FaultPlan& faults_;
  const FileSystemSpy& spy_;
  const int exit_code_;
  const uint16_t own_colour_;
  const bool coloured_;
  std::vector<Line> lines_;   // every whole line
  std::vector<Line> middle_;  // those between the first and the summary
  bool summary_ = false;
  bool warned_ = false;  // the event could not be reported
  // Policy files a line says were changed, and how they must be now.
  std::map<int, std::string> wanted_;
};

// Whatever --ensure runs came before, a --remove gives every policy file
// that held no block at the start its own bytes back, as long as no failure
// was injected in any run.
class RoundTrip {
 public:
  explicit RoundTrip(Fleet& fleet) : fleet_(fleet), start_(Look(fleet)) {}

  // Also a file that ends in a block cut short before its last line break,
  // as an editor leaves it, which the block --ensure appends makes whole
  // again: that one is text, and only the appended block goes.
  void After(const Command& command, bool fired) {
    failed_ = failed_ || fired;
    if (failed_ || command.action != Action::kRemove) return;
    const DriveState now = Look(fleet_);
    for (size_t i = 0; i < fleet_.policies.size(); ++i) {
      const FileState& start = start_.policies[i];
      if (start.exists && FindBlocks(start.content).count == 0) {
        CHECK(now.policies[i].content == start.content);
      }
    }
  }

 private:
  Fleet& fleet_;
  const DriveState start_;
  bool failed_ = false;
};

void CheckUsageError(FakeMachine& m, int exit_code, int file_calls,
                     const FileSystemSpy& spy) {
  CHECK(m.std_handles.output.empty());
  CHECK(m.files.calls() == file_calls && spy.changes.empty());
  CHECK(m.events.events.empty());
  // Standard error that cannot take the usage makes a failure of its own.
  if (m.faults.Fired(Call::kStdErrWrite) > 0) {
    CHECK(exit_code == kExitUsage || exit_code == kExitFailure);
  } else {
    CHECK(exit_code == kExitUsage);
    CHECK(StartsWith(m.std_handles.error, "clipgrant: "));
    CHECK(m.std_handles.error.find("\r\nUsage: clipgrant [--check") !=
          std::string::npos);
  }
}

}  // namespace

void FuzzUnattended(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Fleet fleet;
  DecodeFleet(in, fleet);
  FakeMachine& m = fleet.machine;
  RoundTrip round_trip(fleet);
  for (const Command& command : fleet.commands) {
    const DriveState before = Look(fleet);
    m.faults.ClearFired();  // each run is judged by its own failures
    const int file_calls = m.files.calls();
    const uint16_t own_colour = m.console.attribute();
    m.std_handles.output.clear();
    m.std_handles.output_writes.clear();
    m.std_handles.segments.clear();
    m.std_handles.error.clear();
    m.events.events.clear();
    FileSystemSpy spy(m.files);
    int exit_code = 0;
    {
      Run run(m.console, m.registry, spy, m.std_handles, m.locale, m.modules,
              m.system, m.events);
      run.read_piece = fleet.read_piece;
      exit_code = RunProgram(run, command.arguments);
    }
    CHECK(m.registry.open_keys() == 0);
    CHECK(m.files.open_files() == 0);
    if (command.usage_error) {
      CheckUsageError(m, exit_code, file_calls, spy);
      continue;
    }
    RunCheck(fleet, command, before, spy, exit_code, own_colour).All();
    round_trip.After(command, m.faults.AnyFired());
  }
}

}  // namespace clipgrant

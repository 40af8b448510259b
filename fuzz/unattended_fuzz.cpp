// Runs --check, --ensure and --remove, a few in a row, on a machine decoded
// from the input (see fleet_machine.h), each naming one grant, several or
// none. After every run, whatever failed:
//  - standard output is the first line (what ran, where and when, and the
//    grants named in their order), lines about one view or one version
//    each, every one of the program's own in its colour, and the summary,
//    which counts those lines and gives the exit code they imply (0, 3 or
//    4); or, cut short, exit code 1 and the failure report; every line
//    went out as soon as it was made, in a write of whole lines, however
//    long, with any control character in it shown as \xHH;
//  - a version key has its lines together, in the registry's order: one,
//    or, once its file was read with several grants in play, one for each
//    grant in the order named; exactly that when the registry was read
//    whole; a leftover key (no JavaHome, or a folder that is gone) is no
//    failure, and only leftovers make exit code 4; a line that finds a
//    file reached before, rewritten by --remove or not, names a line that
//    reached it; no file is read by two versions or acted on twice;
//  - what a line says of a file is what its old text holds: the exact block
//    of its grant anywhere in it for --check and --ensure, the blocks of
//    its grant, or every block, as a plain search finds them for --remove;
//  - every policy file is as it was or exactly in the wanted state (its old
//    text and the blocks it lacked, in the order named, after --ensure;
//    without the blocks taken out after --remove): in the wanted state
//    where a line says so, as it was where none does (--ensure undoes an
//    append whose lines cannot be written); part of a block stays only
//    where the undo of an append was refused; it keeps its security, and
//    its hidden and system marks unless its attributes could not be read
//    or set;
//  - nothing is left beside a policy file unless a delete failed;
//  - --check opens nothing for writing; --ensure only a file that lacks a
//    block, --remove only a file that holds blocks it takes out and the new
//    text beside it, each file once;
//  - a usage error, a mistyped option among them, touches no file and
//    prints only on standard error;
//  - without standard output at all nothing is printed and the work is
//    done, with the exit code the lines would have implied;
//  - no registry key or file is left open; the console gets its colour back;
//  - a run that reached its summary reported one event, whose ID and type
//    follow from the summary's tallies and whose text starts with the
//    summary, or, when the report failed, a warning line just before the
//    summary says so; a run cut short reported its stop last.
// When no injected failure fired in a run, every line follows from the
// machine as the input built it. When none fired in any run so far, every
// policy file that held no block of this program's at the start is its
// original bytes and whole blocks, a --remove takes out every block of the
// grants it names, and one that names none gives back the original bytes.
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
        coloured_(m_.console.attached),
        grants_(command.Grants()),
        // Without the handle, or with one that Windows calls invalid from
        // the first line on, which takes no line and does not end the run.
        silent_(m_.std_handles.output_missing ||
                (m_.std_handles.output.empty() &&
                 faults_.Fired(Call::kStdOutWrite) > 0 &&
                 exit_code != kExitFailure)) {}

  void All() {
    if (silent_) {
      Silent();
      return;
    }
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
  // A run without standard output at all prints nothing and does its
  // work. With no failure injected, its lines, had they gone out, are
  // those the machine implies, and they hold as if printed.
  void Silent() {
    CHECK(m_.std_handles.output.empty());
    CHECK(m_.std_handles.error.empty());
    CHECK(exit_code_ != kExitFailure && exit_code_ != kExitUsage);
    if (!faults_.AnyFired()) {
      for (const std::string& text : ExpectedLines(fleet_, command_, before_)) {
        Line line;
        line.text = text;
        ReadLine(line);
        middle_.push_back(line);
      }
      summary_ = true;
      int implied = 0;
      SummaryOf(middle_, &implied);
      CHECK(exit_code_ == implied);
      Group();
      CheckOrder();
      CheckFilesNamed();
    }
    CheckFiles();
    CheckChanges();
  }

  // Every line went out at once, however long: each write is whole lines,
  // those of one version in one colour together, each with its end and no
  // other control character. Standard output that takes part of a write
  // ends the run.
  void CheckWrites() {
    const std::vector<std::string>& writes = m_.std_handles.output_writes;
    for (size_t i = 0; i < writes.size(); ++i) {
      std::string rest = writes[i];
      for (size_t end; (end = rest.find("\r\n")) != std::string::npos;
           rest.erase(0, end + 2)) {
        CHECK(std::none_of(rest.begin(), rest.begin() + end, IsControl));
      }
      if (rest.empty()) continue;
      CHECK(i + 1 == writes.size() && exit_code_ == kExitFailure);
      const size_t control =
          std::find_if(rest.begin(), rest.end(), IsControl) - rest.begin();
      CHECK(control == rest.size() ||
            (control + 1 == rest.size() && rest.back() == '\r'));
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
    // Which write each whole line came in: the one that holds its end.
    size_t line = 0;
    const std::vector<std::string>& writes = m_.std_handles.output_writes;
    for (size_t write = 0; write < writes.size(); ++write) {
      for (size_t end = 0;
           (end = writes[write].find("\r\n", end)) != std::string::npos;
           end += 2) {
        if (line < lines_.size())
          lines_[line++].write = static_cast<int>(write);
      }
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
    Group();
  }

  // The lines about one version stand together: one, or, once its file
  // was read, one for each grant in the order named, all about one file.
  // Called once the summary is known to be there or not.
  void Group() {
    for (size_t i = 0; i < middle_.size();) {
      size_t end = i + 1;
      while (end < middle_.size() && !middle_[i].key.empty() &&
             middle_[end].view == middle_[i].view &&
             middle_[end].key == middle_[i].key) {
        ++end;
      }
      const size_t count = end - i;
      // Lines of one version in one colour go out together: the lines
      // that announce an append are in the log all or none.
      for (size_t j = i; j + 1 < end; ++j) {
        if (ColourOf(middle_[j]) == ColourOf(middle_[j + 1])) {
          CHECK(middle_[j].write == middle_[j + 1].write);
        }
      }
      if (count > 1 || middle_[i].grant) {
        // A run cut short may have written part of the last version's.
        const bool cut = !summary_ && end == middle_.size();
        CHECK(grants_.size() > 1 &&
              (count == grants_.size() || (cut && count < grants_.size())));
        for (size_t j = i; j < end; ++j) {
          CHECK(middle_[j].grant == grants_[j - i]);
          CHECK(middle_[j].path == middle_[i].path);
        }
      }
      versions_.push_back({i, end});
      i = end;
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
    const std::string home =
        java_home == nullptr ? "" : ModesHomeOf(m_.system, *java_home);
    const std::string said = rest.substr(colon + 2);
    if (StartsWith(said, "error: ") || StartsWith(said, kLeftover)) {
      CHECK(IsKeyLine(said, java_home, home,
                      faults_.Fired(Call::kRegQueryValueSize) > 0,
                      &line.tally));
      line.own_colour = line.tally == Tally::kLeftover;
      return;
    }
    CHECK(java_home != nullptr);
    const std::string folder = Joined(home) + "\\";
    const std::string shown = Shown(folder);
    CHECK(StartsWith(said, shown));
    for (const std::string file : kPolicyFiles) {
      if (StartsWith(said.substr(shown.size()), file + ": ")) {
        line.path = folder + file;
        line.outcome = said.substr(shown.size() + file.size() + 2);
      }
    }
    CHECK(!line.path.empty());
    // A line of several grants names its own.
    for (const std::string& grant : grants_) {
      if (grants_.size() > 1 && EndsWith(line.outcome, ForGrant(grant))) {
        line.outcome.resize(line.outcome.size() - ForGrant(grant).size());
        line.grant = grant;
      }
    }
    line.tally = OutcomeOf(line.outcome, command_.action);
    line.own_colour = StartsWith(line.outcome, kSameFile);
  }

  // The colour a line is written in; the console's own unknown as 0.
  uint16_t ColourOf(const Line& line) const {
    return line.own_colour                 ? own_colour_
           : line.tally == Tally::kFailed  ? kBrightRed
           : line.tally == Tally::kMissing ? kYellow
                                           : kBrightGreen;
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
    for (const std::string& codebase : command_.codebases) {
      head += codebase.empty() ? " --unrestricted" : " --codebase " + codebase;
    }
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
      if (OwnColourKnown() || (coloured_ && !line.own_colour)) {
        CHECK(line.colour == ColourOf(line));
      }
    }
    for (const auto& [first, end] : versions_) {
      const Line& line = middle_[first];
      CHECK(line.view >= view);
      if (line.view != view) last_key = -1;
      view = line.view;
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
  // file is read by two versions.
  void CheckFilesNamed() {
    std::set<int> read;
    for (const auto& [i, end] : versions_) {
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
      std::string added;
      bool removed = false;
      for (size_t j = i; j < end; ++j) {
        const Line& said = middle_[j];
        CheckAgainstText(said, old.content);
        if (said.tally == Tally::kAdded) added += BlockFor(GrantOf(said));
        removed = removed || said.tally == Tally::kRemoved;
      }
      // The lines of one version go out in one write; a write cut short
      // after a whole line of them ended the run, and undid the append they
      // announced.
      const bool cut =
          line.grant && end - i < grants_.size() && end == middle_.size();
      if (cut) continue;
      if (!added.empty()) {
        wanted_[policy] = old.content + added;
      } else if (removed) {
        wanted_[policy] = FindBlocks(old.content, grants_).rest;
      }
    }
  }

  // The grant a line about a file is about: its own where it names one,
  // else the one grant of the run; empty also for --remove alone, whose
  // line is about every block.
  std::string GrantOf(const Line& line) const {
    if (line.grant) return *line.grant;
    return grants_.empty() ? "" : grants_.front();
  }

  // The blocks a --remove line is about: those of its grant, or every one.
  int BlocksOf(const Line& line, const std::string& text) const {
    if (grants_.empty()) return FindBlocks(text).count;
    return FindBlocks(text, {GrantOf(line)}).count;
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
    const bool holds = HoldsBlock(text, GrantOf(line));
    const int blocks = BlocksOf(line, text);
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
      case Tally::kLeftover:  // about a key, never about a file
        CHECK(!"a leftover line that names a policy file");
        break;
    }
  }

  // The file in the wanted state: with every block of the run's grants
  // it lacks appended, in the order named, or without the blocks the run
  // takes out.
  std::string Wanted(const std::string& old) const {
    std::string wanted = old;
    switch (command_.action) {
      case Action::kEnsure:
        for (const std::string& grant : grants_) {
          if (!HoldsBlock(old, grant)) wanted += BlockFor(grant);
        }
        break;
      case Action::kRemove:
        wanted = FindBlocks(old, grants_).rest;
        break;
      case Action::kCheck:
        break;
    }
    return wanted;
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
        // line could not be written is undone. Without standard output no
        // line says what was done.
        const std::string wanted = Wanted(old.content);
        CHECK(now.content == old.content ||
              (silent_ && now.content == wanted) ||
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
  // file that lacks a block of the run's grants, opened once (twice when a
  // failure after the close had it opened again for the undo); in --remove
  // only a file that holds blocks it takes out, with one replacement and
  // one swap.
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
      CHECK(Wanted(old) != old);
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
  const std::vector<std::string> grants_;  // as Command::Grants()
  const bool silent_;                      // no standard output to write to
  std::vector<Line> lines_;                // every whole line
  std::vector<Line> middle_;  // those between the first and the summary
  // The lines of each version, or of a view, as [first, end) in middle_.
  std::vector<std::pair<size_t, size_t>> versions_;
  bool summary_ = false;
  bool warned_ = false;  // the event could not be reported
  // Policy files a line says were changed, and how they must be now.
  std::map<int, std::string> wanted_;
};

// For every policy file that held no block of this program's at the start,
// as long as no failure was injected in any run: whatever runs came before,
// its blocks are all that was added to it, and a --remove takes out every
// block of the grants it names, each grant alone, and with none named gives
// the file its own bytes back.
class RoundTrip {
 public:
  explicit RoundTrip(Fleet& fleet) : fleet_(fleet), start_(Look(fleet)) {}

  // Also a file that ends in a block cut short before its last line break,
  // as an editor leaves it, which the block --ensure appends makes whole
  // again: that one is text, and only the appended block goes.
  void After(const Command& command, bool fired) {
    failed_ = failed_ || fired;
    if (failed_) return;
    const DriveState now = Look(fleet_);
    for (size_t i = 0; i < fleet_.policies.size(); ++i) {
      const FileState& start = start_.policies[i];
      if (!start.exists || FindBlocks(start.content).count != 0) continue;
      const std::string& content = now.policies[i].content;
      CHECK(FindBlocks(content).rest == start.content);
      if (command.action != Action::kRemove) continue;
      if (command.codebases.empty()) {
        CHECK(content == start.content);
      } else {
        CHECK(FindBlocks(content, command.codebases).count == 0);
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

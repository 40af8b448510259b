// The unattended modes' lines as the fuzzer reads them: their parts, the
// Windows errors they name, what each one counts as in the summary, and
// the summary that a list of them makes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fleet_machine.h"
#include "tests/doubles/fake_registry.h"

namespace clipgrant {

extern const std::string kNoVersions;  // after "[VIEW] "
extern const std::string kSameFile;    // "same file as [VIEW] KEY, left alone"
extern const std::string kLeftAlone;
// What a line says of a policy file, after "PATH: ": the fuzzer's own
// spelling, not the program's.
extern const std::string kGrantPresent;  // --check
extern const std::string kGrantMissing;
extern const std::string kGrantAdded;  // --ensure
extern const std::string kGrantAlreadyPresent;
extern const std::string kNoGrantToRemove;  // --remove
extern const std::string kGrantRemoved;
extern const std::string kNotFound;
extern const std::string kCannotRead;  // each before its reason
extern const std::string kCannotAppend;
extern const std::string kCannotRewrite;
// What a line says of a version key, after "[VIEW] KEY: ".
extern const std::string kLeftover;    // before what tells it one
extern const std::string kNoJavaHome;  // after kLeftover
extern const std::string kJavaHomeType;
extern const std::string kCannotOpenVersion;  // before its reason
extern const std::string kCannotExpand;       // before its reason
// "leftover registration, skipped: "HOME" does not exist".
std::string LeftoverGone(const std::string& home);
// "error: cannot open PLUGIN-KEY: ", after "[VIEW] ", before its reason.
std::string CannotOpenPlugins();
// Where a policy file may be, after "HOME\".
extern const char* const kPolicyFiles[3];

enum class Tally {
  kNothing,
  kAdded,
  kPresent,
  kRemoved,
  kMissing,
  kLeftover,
  kFailed
};

struct Line {
  std::string text;
  uint16_t colour = 0;
  int view = -1;        // -1: the first line or the summary
  std::string key;      // empty for a line about a whole view
  std::string path;     // the policy file named, if any
  std::string outcome;  // what follows "PATH: ", without " for ..."
  // The grant a line of several is about: those are in the order named.
  std::optional<std::string> grant;
  Tally tally = Tally::kNothing;
  bool own_colour = false;  // the console's own, not the outcome's
  int write = -1;           // the write to standard output it came in
  bool lists_none = false;  // a view without versions, or unreadable
  // "[VIEW] KEY", as a "same file" line names it.
  std::string Who(const Fleet& fleet) const {
    return fleet.views[view].label + " " + key;
  }
};

// Bytes 0x00-0x1F and 0x7F.
inline bool IsControl(char c) { return (c >= 0 && c < ' ') || c == '\x7F'; }

// `text` as a line of the log shows it: a control character as \xHH, so
// that what the registry holds cannot start a line of its own.
std::string Shown(const std::string& text);

// Whether `reason` is a Windows error as the lines name it, "access denied
// (Windows error 5)", with the program's own names, which its unit tests
// hold to the ones the README lists.
bool IsReason(const std::string& reason);

// How many grants a --remove line says went: 0 for another line.
int RemovedCount(const std::string& outcome);

// What a line about a policy file counts as; it must be one of its action's.
Tally OutcomeOf(const std::string& outcome, Action action);

// Whether `said`, after "[VIEW] KEY: " as the log shows it, may be about
// the version key itself: a failure (`tally` kFailed) or a leftover
// (kLeftover), for the key's JavaHome value (null: none), which names
// `home` in the modes. A JavaHome whose size cannot be read is read as
// empty.
bool IsKeyLine(const std::string& said, const FakeValue* java_home,
               const std::string& home, bool sizing_failed, Tally* tally);

// What a line of several grants ends in: " for URL", or " for all code"
// for the unrestricted grant.
std::string ForGrant(const std::string& codebase);

// "error: not correctly installed: no lib\security or jre\lib\security
// folder in "HOME"", after "[VIEW] KEY: ".
std::string NoSecurityFolder(const std::string& home);

// The summary line of the lines between the first and the summary, and the
// exit code they imply. A version's lines stand together.
std::string SummaryOf(const std::vector<Line>& lines, int* exit_code);

}  // namespace clipgrant

/*
 * Defines the fuzzer's spelling of each line that an unattended mode prints, and the checks that
 * read those lines back. Shown escapes control characters, while IsReason and RemovedCount parse
 * the variable parts of a line. OutcomeOf and IsKeyLine classify a line as a Tally, and OutcomeOf
 * fails a CHECK when a policy-file line fits no form of its action. SummaryOf counts the tallies
 * into the summary line and the exit code.
 */
#include "fuzz/fleet_lines.h"

#include "fuzz/fleet_state.h"
#include "fuzz/fuzz_checks.h"
#include "patcher/exit_codes.h"
#include "patcher/failures.h"
#include "patcher/java_installation.h"
#include "patcher/windows_errors.h"
#include "tests/harness.h"

namespace clipgrant {

const std::string kNoVersions = "no Java Plug-in version registered";
const std::string kSameFile = "same file as ";
const std::string kLeftAlone = ", left alone";
const std::string kGrantPresent = "grant present";
const std::string kGrantMissing = "grant missing";
const std::string kGrantAdded = "grant added";
const std::string kGrantAlreadyPresent = "grant already present";
const std::string kNoGrantToRemove = "no grant to remove";
const std::string kGrantRemoved = "grant removed";
const std::string kNotFound = "error: not found";
const std::string kCannotRead = "error: cannot read: ";
const std::string kCannotAppend = "error: cannot append: ";
const std::string kCannotRewrite = "error: cannot rewrite: ";
const std::string kLeftover = "leftover registration, skipped: ";
const std::string kNoJavaHome = "no JavaHome value";
const std::string kJavaHomeType = "error: Invalid data type for 'JavaHome'";
const std::string kCannotOpenVersion = "error: cannot open the version key: ";
const std::string kCannotExpand = "error: cannot expand JavaHome: ";
const char* const kPolicyFiles[3] = {"lib\\security\\java.policy",
                                     "jre\\lib\\security\\java.policy",
                                     "conf\\security\\java.policy"};

std::string LeftoverGone(const std::string& home) {
  return kLeftover + "\"" + home + "\" does not exist";
}

std::string ForGrant(const std::string& codebase) {
  // The empty code base stands for the unrestricted grant.
  return codebase.empty() ? " for all code" : " for " + codebase;
}

std::string CannotOpenPlugins() {
  return "error: cannot open " + kPluginKey + ": ";
}

std::string Shown(const std::string& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : text) {
    const unsigned byte = static_cast<unsigned char>(c);
    if (IsControl(c)) {
      // Example: a line break, byte 0x0A, becomes \x0A, because high nibble 0 gives '0' and low
      // nibble 10 gives 'A'.
      shown += {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0xF]};
    } else {
      shown += c;
    }
  }
  return shown;
}

bool IsReason(const std::string& reason) {
  // The disk-full description is accepted by exact match alone.
  if (reason == DescribeWindowsError(kInOutDiskFull)) return true;
  const std::string bare = "Windows error ";
  const size_t at = reason.rfind(bare);
  if (at == std::string::npos) return false;
  std::string digits = reason.substr(at + bare.size());
  // Example: "access denied (Windows error 5)" leaves "5)" after the marker, so the ')' is dropped
  // and 5 is described again for an exact comparison. A reason that is only "Windows error 5" has
  // the marker at 0 and keeps its digits as they are.
  if (at > 0 && !digits.empty()) digits.pop_back();  // the ')'
  // Allowing at most ten digits keeps std::stoull within unsigned long long.
  if (digits.empty() || digits.size() > 10 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  return reason ==
         DescribeWindowsError(static_cast<uint32_t>(std::stoull(digits)));
}

int RemovedCount(const std::string& outcome) {
  if (outcome == kGrantRemoved) return 1;
  const std::string tail = " grants removed";
  if (!EndsWith(outcome, tail)) return 0;
  const std::string digits = outcome.substr(0, outcome.size() - tail.size());
  // A leading zero, more than six digits or any non-digit is refused, so stoi cannot overflow. "1
  // grants removed" gives 0, because a single removal has its own wording.
  if (digits.empty() || digits.size() > 6 || digits[0] == '0' ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return 0;
  }
  const int count = std::stoi(digits);
  return count >= 2 ? count : 0;
}

Tally OutcomeOf(const std::string& outcome, Action action) {
  // Lines that any action can print are sorted out before the action's own lines.
  if (outcome == kNotFound) return Tally::kFailed;
  if (StartsWith(outcome, kCannotRead)) {
    CHECK(IsReason(outcome.substr(kCannotRead.size())));
    return Tally::kFailed;
  }
  if (StartsWith(outcome, kSameFile)) {
    CHECK(EndsWith(outcome, kLeftAlone));
    return Tally::kNothing;
  }
  switch (action) {
    case Action::kCheck:
      if (outcome == kGrantPresent) return Tally::kPresent;
      if (outcome == kGrantMissing) return Tally::kMissing;
      break;
    case Action::kEnsure:
      if (outcome == kGrantAdded) return Tally::kAdded;
      if (outcome == kGrantAlreadyPresent) return Tally::kPresent;
      if (StartsWith(outcome, kCannotAppend)) {
        CHECK(IsReason(outcome.substr(kCannotAppend.size())));
        return Tally::kFailed;
      }
      break;
    case Action::kRemove:
      if (RemovedCount(outcome) > 0) return Tally::kRemoved;
      if (outcome == kNoGrantToRemove) return Tally::kNothing;
      if (StartsWith(outcome, kCannotRewrite)) {
        CHECK(IsReason(outcome.substr(kCannotRewrite.size())));
        return Tally::kFailed;
      }
      break;
  }
  // Any other line fails the check; the return only ends the function.
  CHECK(!"a line of this mode");
  return Tally::kFailed;
}

bool IsKeyLine(const std::string& said, const FakeValue* java_home,
               const std::string& home, bool sizing_failed, Tally* tally) {
  // A listing of the key's values cut short may miss a JavaHome that is
  // there; without failures the lines are held to the machine's exactly.
  *tally = Tally::kLeftover;
  // tally is set before each test, so whichever return is taken leaves it matching the line.
  if (said == kLeftover + kNoJavaHome) return true;
  *tally = Tally::kFailed;
  for (const std::string& head :
       {kCannotOpenVersion, kCannotExpand,
        std::string("error: cannot read the version key: ")}) {
    // A line under one of these heads counts as a failure exactly when its reason parses.
    if (StartsWith(said, head)) return IsReason(said.substr(head.size()));
  }
  // Without a JavaHome, only the leftover and failure lines above can be about the key.
  if (java_home == nullptr) return false;
  if (said == kJavaHomeType ||
      said == "error: Failed to get data for 'JavaHome'") {
    return true;
  }
  std::vector<std::string> read = {Shown(home)};
  // When the size cannot be read, JavaHome is read as empty, so the folder may also be named as
  // "".
  if (sizing_failed) read.emplace_back();
  for (const std::string& folder : read) {
    if (said == NoSecurityFolder(folder)) return true;
    if (said == LeftoverGone(folder)) {
      *tally = Tally::kLeftover;
      return true;
    }
  }
  return false;
}

std::string NoSecurityFolder(const std::string& home) {
  return "error: not correctly installed: no lib\\security or "
         "jre\\lib\\security folder in \"" +
         home + "\"";
}

std::string SummaryOf(const std::vector<Line>& lines, int* exit_code) {
  // Holds one count per Tally member, indexed by its value.
  int counts[7] = {};
  int seen = 0;
  const Line* last = nullptr;
  for (const Line& line : lines) {
    // seen counts versions. A version's lines stand together, so a change of view or key starts a
    // new version, and lines about a whole view have no key and are not counted.
    if (!line.key.empty() &&
        (last == nullptr || last->view != line.view || last->key != line.key)) {
      ++seen;
    }
    last = &line;
    ++counts[static_cast<int>(line.tally)];
  }
  const auto count = [&](Tally tally) {
    return counts[static_cast<int>(tally)];
  };
  const bool done = count(Tally::kFailed) == 0 && count(Tally::kMissing) == 0;
  // Example: two versions, one leftover and one with a grant added, give seen 2 and leftover 1, so
  // the exit is kExitDone. If both were leftovers, it would be kExitNoPlugin.
  const bool only_leftovers = seen == count(Tally::kLeftover);
  *exit_code = !done            ? kExitNotDone
               : only_leftovers ? kExitNoPlugin
                                : kExitDone;
  return Summary(seen, count(Tally::kAdded), count(Tally::kPresent),
                 count(Tally::kRemoved), count(Tally::kMissing),
                 count(Tally::kLeftover), count(Tally::kFailed), *exit_code);
}

}  // namespace clipgrant

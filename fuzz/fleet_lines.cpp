#include "fuzz/fleet_lines.h"

#include "fuzz/fleet_state.h"
#include "fuzz/fuzz_checks.h"
#include "patcher/failures.h"
#include "patcher/unattended/unattended_log.h"
#include "patcher/usage.h"

namespace clipgrant {

const std::string kNoVersions = "no Java Plug-in version registered";
const std::string kSameFile = "same file as ";
const std::string kLeftAlone = ", left alone";
const char* const kPolicyFiles[3] = {"lib\\security\\java.policy",
                                     "jre\\lib\\security\\java.policy",
                                     "conf\\security\\java.policy"};

std::string Shown(const std::string& text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : text) {
    const unsigned byte = static_cast<unsigned char>(c);
    if (IsControl(c)) {
      shown += {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0xF]};
    } else {
      shown += c;
    }
  }
  return shown;
}

bool IsReason(const std::string& reason) {
  if (reason == DescribeWindowsError(kInOutDiskFull)) return true;
  const std::string bare = "Windows error ";
  const size_t at = reason.rfind(bare);
  if (at == std::string::npos) return false;
  std::string digits = reason.substr(at + bare.size());
  if (at > 0 && !digits.empty()) digits.pop_back();  // the ')'
  if (digits.empty() || digits.size() > 10 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  return reason ==
         DescribeWindowsError(static_cast<uint32_t>(std::stoull(digits)));
}

int RemovedCount(const std::string& outcome) {
  if (outcome == "grant removed") return 1;
  const std::string tail = " grants removed";
  if (!EndsWith(outcome, tail)) return 0;
  const std::string digits = outcome.substr(0, outcome.size() - tail.size());
  if (digits.empty() || digits.size() > 6 || digits[0] == '0' ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return 0;
  }
  const int count = std::stoi(digits);
  return count >= 2 ? count : 0;
}

Tally OutcomeOf(const std::string& outcome, Mode mode) {
  const std::string read = "error: cannot read: ";
  const std::string append = "error: cannot append: ";
  const std::string rewrite = "error: cannot rewrite: ";
  if (outcome == "error: not found") return Tally::kFailed;
  if (StartsWith(outcome, read)) {
    CHECK(IsReason(outcome.substr(read.size())));
    return Tally::kFailed;
  }
  if (StartsWith(outcome, kSameFile)) {
    CHECK(EndsWith(outcome, kLeftAlone));
    return Tally::kNothing;
  }
  switch (mode) {
    case Mode::kCheck:
      if (outcome == "grant present") return Tally::kPresent;
      if (outcome == "grant missing") return Tally::kMissing;
      break;
    case Mode::kEnsure:
      if (outcome == "grant added") return Tally::kAdded;
      if (outcome == "grant already present") return Tally::kPresent;
      if (StartsWith(outcome, append)) {
        CHECK(IsReason(outcome.substr(append.size())));
        return Tally::kFailed;
      }
      break;
    default:
      if (RemovedCount(outcome) > 0) return Tally::kRemoved;
      if (outcome == "no grant to remove") return Tally::kNothing;
      if (StartsWith(outcome, rewrite)) {
        CHECK(IsReason(outcome.substr(rewrite.size())));
        return Tally::kFailed;
      }
      break;
  }
  CHECK(!"a line of this mode");
  return Tally::kFailed;
}

bool IsKeyFailure(const std::string& said, const FakeValue* java_home,
                  bool sizing_failed) {
  for (const std::string head : {"error: cannot open the version key: ",
                                 "error: cannot read the version key: "}) {
    if (StartsWith(said, head)) return IsReason(said.substr(head.size()));
  }
  if (said == "error: not correctly installed: no JavaHome value") return true;
  if (java_home == nullptr) return false;
  return said == "error: Invalid data type for 'JavaHome'" ||
         said == "error: Failed to get data for 'JavaHome'" ||
         said == Shown(NoSecurityFolder(HomeOf(*java_home))) ||
         (sizing_failed && said == NoSecurityFolder(""));
}

std::string NoSecurityFolder(const std::string& home) {
  return "error: not correctly installed: no lib\\security or "
         "jre\\lib\\security folder in \"" +
         home + "\"";
}

std::string SummaryOf(const std::vector<Line>& lines, int* exit_code) {
  int counts[6] = {};
  int seen = 0;
  for (const Line& line : lines) {
    if (!line.key.empty()) ++seen;
    ++counts[static_cast<int>(line.tally)];
  }
  const auto count = [&](Tally tally) {
    return std::to_string(counts[static_cast<int>(tally)]);
  };
  const bool done = counts[static_cast<int>(Tally::kFailed)] == 0 &&
                    counts[static_cast<int>(Tally::kMissing)] == 0;
  *exit_code = !done ? kExitNotDone : seen == 0 ? kExitNoPlugin : kExitDone;
  return "summary: " + std::to_string(seen) + " versions seen, " +
         count(Tally::kAdded) + " added, " + count(Tally::kPresent) +
         " already present, " + count(Tally::kRemoved) + " removed, " +
         count(Tally::kMissing) + " missing, " + count(Tally::kFailed) +
         " failed; exit code " + std::to_string(*exit_code);
}

}  // namespace clipgrant

// Runs the whole program against a machine decoded from the input: a
// registry tree, a drive with runtimes in every state, standard streams and
// failures injected into the platform calls. Whatever the input, nothing may
// crash and these must hold:
//  - every policy file is its old content followed by whole grant blocks,
//    one for each success line that names it; only where Windows refused to
//    cut a failed append back may part of a block stay;
//  - every output line is one of the program's own, in its own colour, and
//    each listed version has exactly one;
//  - the restart notice is there exactly when a file was patched;
//  - the clear screen blanks the cells the console blanked, in the
//    attribute in force, and colours none of the others;
//  - exit code 0 after the prompt, or 1 with the failure report;
//  - no registry key or file is left open.
// When no injected failure fired, the whole outcome follows from the input
// alone: every byte of standard output and its colours, every policy file
// and the exit code, as the rules of the walk say for the registry, the
// files, their dates and the time zone that the input chose.
// A last draw has most inputs also run the unattended modes, on a machine
// of their own decoded from the same bytes (unattended_fuzz.cpp).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fleet_state.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/report_fuzz.h"
#include "fuzz/unattended_fuzz.h"
#include "tests/doubles/fake_machine.h"
#include "tests/harness.h"

namespace clipgrant {
namespace {

const std::string kNotFound1 =
    "Java Plug-in section does not found in registry.";
const std::string kNotFound2 = "Please, install JRE 1.3 or higher.";
const std::string kNotice =
    "Changes will take effect after you restart your browser.";
const std::string kPrompt = "Press <Enter> to continue...";

// Installation directories the versions share, the odd ones included: a
// trailing backslash, another case, the empty one, one too long for a path.
const std::vector<std::string>& Homes() {
  static const std::vector<std::string> homes = {
      "C:\\j0",      "C:\\j1", "C:\\j1\\",
      "c:\\J1",      "",       "C:\\" + std::string(236, 'd'),
      "%JAVA_HOME%", "C:\\j2"};
  return homes;
}

// The policy files' dates, each with the time zones in which it is a date
// of 1980 to 2107 in local time, the range an MS-DOS date can hold.
struct PolicyDate {
  uint64_t utc;
  bool fits_west;  // of UTC
  bool fits_utc;
  bool fits_east;
};
const PolicyDate kDates[] = {
    {kJanuary2020, true, true, true},
    {kJanuary1980 - 1, false, false, true},  // the last moment of 1979
    {kJanuary2108, true, false, false},      // the first moment of 2108
    {kJanuary1980, false, true, true},
};

struct PolicyFile {
  std::string old;  // its content before the run
  PolicyDate date;
};
using PolicyFiles = std::map<FakeNode*, PolicyFile>;

void BuildDrive(FuzzedDataProvider& in, FakeFileSystem& files,
                PolicyFiles& policies) {
  for (const std::string& home :
       {"C:\\j0", "C:\\j1", "", "C:\\j2", Homes()[5].c_str()}) {
    for (const char* security : {"\\lib\\security", "\\jre\\lib\\security"}) {
      const std::string directory = std::string(home) + security;
      switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0:
          break;
        case 1:
          files.AddDirectory(directory);
          break;
        case 2: {
          FakeNode& policy =
              files.AddFile(directory + "\\java.policy", Bytes(in, 200));
          const PolicyDate& date = kDates[in.ConsumeIntegralInRange(0, 3)];
          policy.last_write_time = date.utc;
          policy.read_only = in.ConsumeIntegralInRange(0, 7) == 0;
          policy.held_by_other_process = in.ConsumeIntegralInRange(0, 7) == 0;
          policies[&policy] = PolicyFile{policy.content, date};
          break;
        }
        case 3:
          files.AddDirectory(directory + "\\java.policy");
          break;
        case 4:
          files.AddFile(directory, "not a directory");
          break;
      }
    }
  }
}

std::string ValueData(FuzzedDataProvider& in) {
  const std::string& home =
      Homes()[in.ConsumeIntegralInRange<size_t>(0, Homes().size() - 1)];
  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0:
      return home + '\0';
    case 1:
      return home;
    case 2:
      return home + '\0' + Bytes(in, 8);
    case 3:
      return "";
    default:
      return Bytes(in, 40);
  }
}

void BuildRegistry(FuzzedDataProvider& in, FakeRegistry& registry) {
  if (in.ConsumeIntegralInRange(0, 9) == 0) return;  // no plug-in key
  FakeKey& plugins = registry.AddKey(kPluginKey);
  plugins.refuses_full_access = in.ConsumeIntegralInRange(0, 15) == 0;
  plugins.understated_name_length = in.ConsumeIntegralInRange(0, 3);
  const int versions = in.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < versions; ++i) {
    std::string name;
    for (char c : Bytes(in, 12)) {
      if (c != '\\' && c != '\0') name += c;  // impossible in a key name
    }
    if (name.empty()) name = "v" + std::to_string(i);
    const std::string path = kPluginKey + "\\" + name;
    FakeKey& version = registry.AddKey(path);
    version.refuses_full_access = in.ConsumeIntegralInRange(0, 15) == 0;
    version.understated_name_length = in.ConsumeIntegralInRange(0, 3);
    const int values = in.ConsumeIntegralInRange(0, 3);
    for (int v = 0; v < values; ++v) {
      const char* names[] = {"JavaHome", "JAVAHOME", "javahome", "JavaHome2",
                             "Path"};
      const uint32_t types[] = {kRegSz,    kRegExpandSz, kRegNone, kRegBinary,
                                kRegDword, kRegMultiSz,  kRegQword};
      const std::string value_name =
          in.ConsumeBool() ? names[in.ConsumeIntegralInRange(0, 4)]
                           : Bytes(in, 10);
      const uint32_t type = in.ConsumeIntegralInRange(0, 3) != 0
                                ? types[in.ConsumeIntegralInRange(0, 1)]
                                : types[in.ConsumeIntegralInRange(0, 6)];
      registry.SetValue(path, value_name, type, ValueData(in));
    }
  }
}

// Every platform call can fail; the truncate that undoes a failed append
// is chosen apart, last (see UndoFault).
void PlanFaults(FuzzedDataProvider& in, FaultPlan& faults) {
  const Call calls[] = {Call::kRegOpen,           Call::kRegQueryInfo,
                        Call::kRegEnumKey,        Call::kRegEnumValue,
                        Call::kRegQueryValueSize, Call::kRegQueryValueData,
                        Call::kGetAttributes,     Call::kFindFirst,
                        Call::kToLocalFileTime,   Call::kFitsDosDateTime,
                        Call::kFileOpen,          Call::kFileGetSize,
                        Call::kFileSetPosition,   Call::kFileWrite,
                        Call::kFileClose,         Call::kStdOutWrite,
                        Call::kStdErrWrite,       Call::kStdRead};
  const uint32_t errors[] = {
      kErrorFileNotFound, kErrorAccessDenied,     kErrorInvalidHandle,
      kErrorGenFailure,   kErrorSharingViolation, kErrorBrokenPipe,
      kErrorDiskFull,     kErrorMoreData,         kErrorNoMoreItems};
  const int count = in.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < count; ++i) {
    const Call call = calls[in.ConsumeIntegralInRange<size_t>(0, 17)];
    const int nth = in.ConsumeIntegralInRange(0, 7);
    if ((call == Call::kFileWrite || call == Call::kStdOutWrite) &&
        in.ConsumeBool()) {
      faults.Shorten(call, nth, in.ConsumeIntegralInRange(0, 140));
    } else {
      faults.Fail(call, nth, errors[in.ConsumeIntegralInRange(0, 8)]);
    }
  }
}

// The path a version line names, or empty for a line about no file.
std::string PathOf(const std::string& line) {
  if (EndsWith(line, kSuccessTail)) {
    return line.substr(2, line.size() - 2 - kSuccessTail.size());
  }
  for (const std::string& tail : {kNotFoundTail, kDeniedTail}) {
    if (StartsWith(line, "> Error: ") && EndsWith(line, tail)) {
      return line.substr(9, line.size() - 9 - tail.size());
    }
  }
  return "";
}

// Time zones from UTC-12 to UTC+14: they move the dates near the ends of
// the DOS range across them.
void ChooseTimeZone(FuzzedDataProvider& in, FakeSystemInfo& system) {
  const int64_t offsets[] = {0, -5 * kHour, 9 * kHour, -12 * kHour, 14 * kHour};
  system.local_offset = offsets[in.ConsumeIntegralInRange(0, 4)];
}

// A console that blanks fewer cells than asked, up to none of them.
void ChooseFillShortfall(FuzzedDataProvider& in, FakeConsole& console) {
  const uint32_t shortfalls[] = {0, 1, 79, 1999, 2000, 0xFFFFFFFF};
  console.character_fill_shortfall =
      shortfalls[in.ConsumeIntegralInRange(0, 5)];
}

// The cut that undoes a failed append refused, for one of the first
// appends that needs it. A later draw than all the others, so that the
// seeds made before it keep building the machines they did.
void UndoFault(FuzzedDataProvider& in, FaultPlan& faults) {
  if (in.ConsumeIntegralInRange(0, 3) != 0) return;
  faults.Fail(Call::kFileTruncate, in.ConsumeIntegralInRange(0, 2),
              kErrorAccessDenied);
}

// The console as the run finds it: every cell '?' in light grey, and
// another attribute in force, which the clear screen must blank in.
constexpr uint16_t kOldCells = FakeMachine::kConsoleColour;
constexpr uint16_t kAttributeInForce = 0x1F;
constexpr int kWidth = FakeMachine::kConsoleWidth;
constexpr int kHeight = FakeMachine::kConsoleHeight;

// What the run must leave on the console's screen, from its shortfall:
// the first cells blanked in the attribute in force, the rest as they
// were. Text printed from the top covers part of it, so only the rows
// below the cursor's are judged (none when the text scrolled the screen).
void CheckScreen(const FakeConsole& console) {
  const size_t cells = size_t{kWidth} * kHeight;
  const size_t blanked =
      cells - std::min<size_t>(cells, console.character_fill_shortfall);
  for (int y = console.cursor().y + 1; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Cell& cell = console.At(x, y);
      const bool blank = size_t(y) * kWidth + x < blanked;
      CHECK(cell.character == (blank ? ' ' : '?'));
      CHECK(cell.attribute == (blank ? kAttributeInForce : kOldCells));
    }
  }
}

bool FitsLocalTime(const PolicyDate& date, int64_t local_offset) {
  if (local_offset < 0) return date.fits_west;
  return local_offset == 0 ? date.fits_utc : date.fits_east;
}

// The whole outcome of a run in which no injected failure fired, from the
// machine as the input built it: the walk's rules applied to the registry
// and the drive.
struct Outcome {
  std::vector<Segment> screen;      // standard output, piece by piece
  std::map<FakeNode*, int> blocks;  // blocks appended to each policy file
  int exit_code = 0;
};

Outcome Expect(FakeMachine& m, const PolicyFiles& policies) {
  Outcome outcome;
  auto put = [&](uint16_t attribute, const std::string& text) {
    outcome.screen.push_back({attribute, text});
  };
  auto line = [&](uint16_t attribute, const std::string& text) {
    put(attribute, text + "\r\n");
  };
  const FakeKey* plugins = m.registry.FindKey(kPluginKey);
  if (plugins == nullptr || plugins->refuses_full_access) {
    line(kBrightRed, kNotFound1);
    line(kBrightRed, kNotFound2);
    line(kBrightRed, "");
    put(kBrightWhite, kPrompt);
    return outcome;
  }
  bool patched = false;
  for (const std::string& name : plugins->subkeys) {
    const std::string key = kPluginKey + "\\" + name;
    const FakeValue* java_home = m.registry.FindKey(key)->refuses_full_access
                                     ? nullptr
                                     : JavaHomeOf(m.registry, key);
    if (java_home == nullptr) {
      put(kBrightRed, kInstallationErrorLine);
      continue;
    }
    if (!java_home->data.empty() && java_home->type != kRegSz &&
        java_home->type != kRegExpandSz) {
      outcome.exit_code = 1;  // the walk ends with the failure report
      return outcome;
    }
    const std::string home = HomeOf(*java_home);
    std::string path;
    for (const char* security :
         {"\\lib\\security\\", "\\jre\\lib\\security\\"}) {
      const FakeNode* directory = m.files.Find(home + security);
      if (directory != nullptr && directory->directory) {
        path = home + security + "java.policy";
        break;
      }
    }
    if (path.empty()) {
      put(kBrightRed, kInstallationErrorLine);
      continue;
    }
    FakeNode* file = m.files.Find(path);
    const auto policy = policies.find(file);
    if (policy == policies.end() ||
        !FitsLocalTime(policy->second.date, m.system.local_offset)) {
      put(kBrightRed, NotFoundLine(path));
    } else if (path.size() >= kMaxPath || file->read_only ||
               file->held_by_other_process) {
      put(kBrightRed, DeniedLine(path));
    } else {
      put(kBrightGreen, SuccessLine(path));
      ++outcome.blocks[file];
      patched = true;
    }
  }
  line(kBrightGreen, "");
  if (patched) {
    line(kYellow, kNotice);
    line(kYellow, "");
  }
  put(kBrightWhite, kPrompt);
  return outcome;
}

void CheckExpected(FakeMachine& m, int exit_code, const PolicyFiles& policies) {
  const Outcome expected = Expect(m, policies);
  CHECK(exit_code == expected.exit_code);
  std::string text;
  for (const Segment& piece : expected.screen) text += piece.text;
  CHECK(m.std_handles.output == text);
  if (m.console.attached) {
    CHECK(m.std_handles.segments == Screen(expected.screen));
  }
  for (const auto& [node, policy] : policies) {
    const auto blocks = expected.blocks.find(node);
    const int count = blocks == expected.blocks.end() ? 0 : blocks->second;
    std::string content = policy.old;
    for (int i = 0; i < count; ++i) content += kBlock;
    CHECK(node->content == content);
  }
}

void Check(FakeMachine& m, int exit_code, size_t versions,
           const PolicyFiles& policies) {
  const FaultPlan& faults = m.faults;
  const std::string& out = m.std_handles.output;

  CHECK(m.registry.open_keys() == 0);
  CHECK(m.registry.most_open_keys() <= 2);
  CHECK(m.files.open_files() == 0);
  if (m.console.attached) CheckScreen(m.console);

  // The exit code and the report.
  if (exit_code == 0) {
    CHECK(EndsWith(out, kPrompt));
    CHECK(m.std_handles.error.empty());
  } else {
    CHECK(exit_code == 1);
    if (faults.Fired(Call::kStdErrWrite) == 0) CheckReport(m.std_handles.error);
    if (EndsWith(out, kPrompt)) CHECK(faults.Fired(Call::kStdRead) > 0);
  }

  // Lines and files. A failed write to standard output loses what it held,
  // so with such a failure only the files can be judged line by line.
  const bool output_whole = faults.Fired(Call::kStdOutWrite) == 0;
  std::map<FakeNode*, int> successes;
  size_t version_lines = 0;
  bool trailer = false;
  const bool coloured = m.console.attached;
  std::string tail;
  for (const OutputLine& printed :
       OutputLines(m.std_handles, coloured, &tail)) {
    if (!output_whole) continue;
    const std::string& line = printed.text;
    const uint16_t attribute = printed.colour;
    const std::string path = PathOf(line);
    if (!path.empty() || line == kInstallationError) {
      CHECK(!trailer);
      ++version_lines;
      const bool success = EndsWith(line, kSuccessTail);
      if (coloured) CHECK(attribute == (success ? kBrightGreen : kBrightRed));
      if (success) {
        FakeNode* node = m.files.Find(path);
        CHECK(node != nullptr);
        ++successes[node];
      }
    } else {
      trailer = true;
      CHECK(line.empty() || line == kNotFound1 || line == kNotFound2 ||
            line == kNotice);
      if (coloured && line == kNotice) CHECK(attribute == kYellow);
      if (coloured && StartsWith(line, "Java Plug-in"))
        CHECK(attribute == kBrightRed);
    }
  }
  if (output_whole) CHECK(tail.empty() || tail == kPrompt);

  const bool patched = !successes.empty();
  if (exit_code == 0 && output_whole) {
    CHECK((out.find(kNotice) != std::string::npos) == patched);
    const bool found = out.find(kNotFound1) == std::string::npos;
    const bool listed_whole = faults.Fired(Call::kRegQueryInfo) == 0 &&
                              faults.Fired(Call::kRegEnumKey) == 0;
    if (found && listed_whole) CHECK(version_lines == versions);
  }

  // A failed append is undone. When the file cannot be opened again for
  // that, it keeps a whole block; when the cut is refused, what reached it,
  // which may be part of a block.
  const int cuts_refused = faults.Fired(Call::kFileTruncate);
  const bool undo_refused =
      faults.Fired(Call::kFileOpen) > 0 || cuts_refused > 0;
  const std::string head = kBlock.substr(0, 24);  // found only at its start
  int parts = 0;
  for (const auto& [node, policy] : policies) {
    const std::string& now = node->content;
    CHECK(StartsWith(now, policy.old));
    int blocks = 0;
    for (size_t i = policy.old.size(); i < now.size();) {
      if (now.compare(i, kBlock.size(), kBlock) == 0) {
        ++blocks;
        i += kBlock.size();
        continue;
      }
      const size_t next = std::min(now.find(head, i + 1), now.size());
      CHECK(next - i < kBlock.size() &&
            now.compare(i, next - i, kBlock, 0, next - i) == 0);
      ++parts;
      i = next;
    }
    if (output_whole && !undo_refused) CHECK(blocks == successes[node]);
    CHECK(blocks >= (output_whole ? successes[node] : 0));
  }
  CHECK(parts <= cuts_refused);

  if (!faults.AnyFired()) CheckExpected(m, exit_code, policies);
}

}  // namespace
}  // namespace clipgrant

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace clipgrant;
  FuzzedDataProvider in(data, size);
  FakeMachine machine;
  PolicyFiles policies;

  machine.console.SetTextAttribute(kAttributeInForce);
  machine.console.attached = in.ConsumeBool();
  BuildDrive(in, machine.files, policies);
  BuildRegistry(in, machine.registry);
  const FakeKey* plugins = machine.registry.FindKey(kPluginKey);
  const size_t versions = plugins ? plugins->subkeys.size() : 0;
  PlanFaults(in, machine.faults);
  ChooseTimeZone(in, machine.system);
  ChooseFillShortfall(in, machine.console);
  machine.std_handles.input_is_pipe = in.ConsumeBool();
  UndoFault(in, machine.faults);
  // Later than every draw of the interactive machine, for the same reason;
  // an input that has run out draws 0, so that the seeds made before the
  // unattended modes run them too.
  const bool unattended = in.ConsumeIntegralInRange(0, 3) != 3;
  machine.std_handles.input = in.ConsumeRemainingBytesAsString();

  const int exit_code = machine.RunProgram();
  Check(machine, exit_code, versions, policies);
  if (unattended) {
    FuzzUnattended(data, size);
    FuzzReports(data, size);
  }
  return 0;
}

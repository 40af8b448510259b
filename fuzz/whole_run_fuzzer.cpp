// Runs the whole program against a machine decoded from the input: a
// registry tree, a drive with runtimes in every state, standard streams and
// failures injected into the platform calls. Whatever the input, nothing may
// crash and these must hold:
//  - every policy file is its old content followed by whole grant blocks,
//    one for each success line that names it;
//  - every output line is one of the program's own, in its own colour, and
//    each listed version has exactly one;
//  - the restart notice is there exactly when a file was patched;
//  - a file reported patched has a date that is a valid DOS date in local
//    time, whatever the time zone;
//  - the clear screen colours exactly the cells it blanked, however few;
//  - exit code 0 after the prompt, or 1 with the failure report;
//  - no registry key or file is left open.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/doubles/fake_machine.h"
#include "tests/harness.h"

namespace clipgrant {
namespace {

#define CHECK(condition)                                              \
  do {                                                                \
    if (!(condition)) {                                               \
      std::fprintf(stderr, "invariant broken: %s (line %d)\n",        \
                   #condition, __LINE__);                             \
      std::abort();                                                   \
    }                                                                 \
  } while (0)

const std::string kSuccessTail = " - Applet permissions successfully added.";
const std::string kNotFoundTail = " is not found.";
const std::string kDeniedTail = " access permission denied.";
const std::string kInstallationError =
    "> Error: JRE is not correctly installed. Please, install JRE 1.3 or higher.";
const std::string kNotFound1 = "Java Plug-in section does not found in registry.";
const std::string kNotFound2 = "Please, install JRE 1.3 or higher.";
const std::string kNotice =
    "Changes will take effect after you restart your browser.";
const std::string kPrompt = "Press <Enter> to continue...";

// Installation directories the versions share, the odd ones included: a
// trailing backslash, another case, the empty one, one too long for a path.
const std::vector<std::string>& Homes() {
  static const std::vector<std::string> homes = {
      "C:\\j0", "C:\\j1", "C:\\j1\\", "c:\\J1", "",
      "C:\\" + std::string(236, 'd'), "%JAVA_HOME%", "C:\\j2"};
  return homes;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool StartsWith(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}

std::string Bytes(FuzzedDataProvider& in, size_t most) {
  return in.ConsumeRandomLengthString(most);
}

void BuildDrive(FuzzedDataProvider& in, FakeFileSystem& files,
                std::map<FakeNode*, std::string>& originals) {
  for (const std::string& home : {"C:\\j0", "C:\\j1", "", "C:\\j2",
                                  Homes()[5].c_str()}) {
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
          const uint64_t times[] = {kJanuary2020, kJanuary1980 - 1,
                                    kJanuary2108, kJanuary1980};
          policy.last_write_time = times[in.ConsumeIntegralInRange(0, 3)];
          policy.read_only = in.ConsumeIntegralInRange(0, 7) == 0;
          policy.held_by_other_process = in.ConsumeIntegralInRange(0, 7) == 0;
          originals[&policy] = policy.content;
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
    case 0: return home + '\0';
    case 1: return home;
    case 2: return home + '\0' + Bytes(in, 8);
    case 3: return "";
    default: return Bytes(in, 40);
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
      const uint32_t type =
          in.ConsumeIntegralInRange(0, 3) != 0
              ? types[in.ConsumeIntegralInRange(0, 1)]
              : types[in.ConsumeIntegralInRange(0, 6)];
      registry.SetValue(path, value_name, type, ValueData(in));
    }
  }
}

// Every platform call can fail but the truncate that undoes a failed
// append: when the system refuses that, the file cannot be mended.
void PlanFaults(FuzzedDataProvider& in, FaultPlan& faults) {
  const Call calls[] = {
      Call::kRegOpen,          Call::kRegQueryInfo,    Call::kRegEnumKey,
      Call::kRegEnumValue,     Call::kRegQueryValueSize,
      Call::kRegQueryValueData, Call::kGetAttributes,  Call::kFindFirst,
      Call::kToLocalFileTime,  Call::kFitsDosDateTime, Call::kFileOpen,
      Call::kFileGetSize,      Call::kFileSetPosition, Call::kFileWrite,
      Call::kFileClose,        Call::kStdOutWrite,     Call::kStdErrWrite,
      Call::kStdRead};
  // ERROR_GEN_FAILURE (31) and ERROR_DISK_FULL (112) beside those the
  // program knows.
  const uint32_t errors[] = {kErrorFileNotFound,  kErrorAccessDenied,
                             kErrorInvalidHandle, 31,
                             kErrorSharingViolation, kErrorBrokenPipe,
                             112, kErrorMoreData, kErrorNoMoreItems};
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

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

void CheckReport(const std::string& report) {
  const std::string module = " in module clipgrant.exe at ";
  CHECK(StartsWith(report, "Exception "));
  const size_t at = report.find(module);
  CHECK(at != std::string::npos);
  const std::string rest = report.substr(at + module.size());
  CHECK(rest.size() >= 11);
  for (int i = 0; i < 8; ++i) CHECK(IsHexDigit(rest[i]));
  CHECK(rest.compare(8, 3, ".\r\n") == 0);
  CHECK(EndsWith(report, "\r\n\r\n"));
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

// Time zones from UTC-12 to UTC+14, in FILETIME units: they move the dates
// near the ends of the DOS range across them.
void ChooseTimeZone(FuzzedDataProvider& in, FakeFileSystem& files) {
  const int64_t hour = 36000000000;
  const int64_t offsets[] = {0, -5 * hour, 9 * hour, -12 * hour, 14 * hour};
  files.local_offset = offsets[in.ConsumeIntegralInRange(0, 4)];
}

// A console that blanks fewer cells than asked, up to none of them.
void ChooseFillShortfall(FuzzedDataProvider& in, FakeConsole& console) {
  const uint32_t shortfalls[] = {0, 1, 79, 1999, 2000, 0xFFFFFFFF};
  console.character_fill_shortfall = shortfalls[in.ConsumeIntegralInRange(0, 5)];
}

bool IsDosDate(uint64_t utc, int64_t local_offset) {
  const uint64_t local = utc + static_cast<uint64_t>(local_offset);
  return local >= kJanuary1980 && local < kJanuary2108;
}

void Check(FakeMachine& m, int exit_code, size_t versions,
           const std::map<FakeNode*, std::string>& originals) {
  const FaultPlan& faults = m.faults;
  const std::string& out = m.std_handles.output;

  CHECK(m.registry.open_keys() == 0);
  CHECK(m.registry.most_open_keys() <= 2);
  CHECK(m.files.open_files() == 0);

  if (m.console.attached) {
    const uint32_t cells = 80 * 25;
    CHECK(m.console.attribute_fill_count ==
          cells - std::min(cells, m.console.character_fill_shortfall));
  }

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
  std::vector<uint16_t> colour;
  for (const Segment& segment : m.std_handles.segments) {
    colour.insert(colour.end(), segment.text.size(), segment.attribute);
  }
  size_t start = 0;
  for (size_t end; (end = out.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    const std::string line = out.substr(start, end - start);
    if (!output_whole) continue;
    const bool coloured = m.console.attached;
    const uint16_t attribute = coloured && start < colour.size() ? colour[start] : 0;
    const std::string path = PathOf(line);
    if (!path.empty() || line == kInstallationError) {
      CHECK(!trailer);
      ++version_lines;
      const bool success = EndsWith(line, kSuccessTail);
      if (coloured) CHECK(attribute == (success ? kBrightGreen : kBrightRed));
      if (success) {
        FakeNode* node = m.files.Find(path);
        CHECK(node != nullptr);
        CHECK(IsDosDate(node->last_write_time, m.files.local_offset));
        ++successes[node];
      }
    } else {
      trailer = true;
      CHECK(line.empty() || line == kNotFound1 || line == kNotFound2 ||
            line == kNotice);
      if (coloured && line == kNotice) CHECK(attribute == kYellow);
      if (coloured && StartsWith(line, "Java Plug-in")) CHECK(attribute == kBrightRed);
    }
  }
  const std::string tail = out.substr(start);
  if (output_whole) CHECK(tail.empty() || tail == kPrompt);

  const bool patched = !successes.empty();
  if (exit_code == 0 && output_whole) {
    CHECK((out.find(kNotice) != std::string::npos) == patched);
    const bool found = out.find(kNotFound1) == std::string::npos;
    const bool listed_whole = faults.Fired(Call::kRegQueryInfo) == 0 &&
                              faults.Fired(Call::kRegEnumKey) == 0;
    if (found && listed_whole) CHECK(version_lines == versions);
  }

  // A failed append is undone; when the file cannot even be opened again
  // for that, it keeps a whole block, never part of one.
  const bool reopen_refused = faults.Fired(Call::kFileOpen) > 0;
  for (const auto& [node, old] : originals) {
    const std::string& now = node->content;
    CHECK(StartsWith(now, old));
    const std::string added = now.substr(old.size());
    CHECK(added.size() % kBlock.size() == 0);
    for (size_t i = 0; i < added.size(); i += kBlock.size()) {
      CHECK(added.compare(i, kBlock.size(), kBlock) == 0);
    }
    const int blocks = static_cast<int>(added.size() / kBlock.size());
    if (output_whole && !reopen_refused) CHECK(blocks == successes[node]);
    CHECK(blocks >= (output_whole ? successes[node] : 0));
  }
}

}  // namespace
}  // namespace clipgrant

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace clipgrant;
  FuzzedDataProvider in(data, size);
  FakeMachine machine;
  std::map<FakeNode*, std::string> originals;

  machine.console.attached = in.ConsumeBool();
  BuildDrive(in, machine.files, originals);
  BuildRegistry(in, machine.registry);
  const FakeKey* plugins = machine.registry.FindKey(kPluginKey);
  const size_t versions = plugins ? plugins->subkeys.size() : 0;
  PlanFaults(in, machine.faults);
  ChooseTimeZone(in, machine.files);
  ChooseFillShortfall(in, machine.console);
  machine.std_handles.input_is_pipe = in.ConsumeBool();
  machine.std_handles.input = in.ConsumeRemainingBytesAsString();

  const int exit_code = machine.RunProgram();
  Check(machine, exit_code, versions, originals);
  return 0;
}

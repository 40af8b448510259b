#include "fuzz/fleet_machine.h"

#include <algorithm>
#include <functional>

#include "fuzz/fleet_state.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/grant_reference.h"
#include "patcher/ascii_case.h"
#include "patcher/java_installation.h"
#include "patcher/platform/windows_numbers.h"
#include "tests/harness.h"

namespace clipgrant {

const char kUtcTime[] = "2020-01-01 00:00:00 UTC+00:00";

namespace {

const char kLibPolicy[] = "\\lib\\security\\java.policy";
const char kConfPolicy[] = "\\conf\\security\\java.policy";

// The folders the version keys name. The first ones are laid out by the
// drive's first draws; the last one is on the drive only now and then, and
// is so long that its policy file's path is the longest Windows takes.
const std::vector<std::string>& Homes() {
  static const std::vector<std::string> homes = [] {
    std::string longest = "C:\\Java\\jre-";
    longest.append(kMaxPath - 1 - longest.size() - (sizeof kLibPolicy - 1),
                   'j');
    return std::vector<std::string>{"C:\\Program Files\\Java\\jre1.8.0_202",
                                    "C:\\Program Files (x86)\\Java\\jre6",
                                    "C:\\Java\\jdk-9.0.4",
                                    "C:\\Java\\jdk1.8.0_211", longest};
  }();
  return homes;
}
constexpr int kHomesLaidOut = 4;

// An http:// code base of `length` characters.
std::string CodeBaseOfLength(size_t length) {
  const std::string head = "http://x/";
  return head + std::string(length - head.size(), 'a');
}

// Code bases the runs ask for and the files' blocks name: none, two of
// every day and the longest one accepted.
const std::vector<std::string>& CodeBases() {
  static const std::vector<std::string> urls = {
      "", "https://apps.example.com/-", "FILE:/C:/intranet/",
      CodeBaseOfLength(kLongestCodeBase)};
  return urls;
}

// Code bases that are refused, on the command line and in a block.
const std::vector<std::string>& RefusedCodeBases() {
  static const std::vector<std::string> urls = {
      "https://a b/", "https://a\"b/", "ftp://x/",
      "http://",      "file:\\x",      CodeBaseOfLength(kLongestCodeBase + 1)};
  return urls;
}

// Another spelling of a folder's path that Windows resolves to the same
// folder.
std::string Respell(const std::string& home, int how) {
  std::string spelled = home;
  switch (how) {
    case 0:
      break;
    case 1:
      for (char& c : spelled) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      break;
    case 2:
      spelled = AsciiLower(home);
      break;
    case 3:
      spelled += '\\';
      break;
    case 4:
      spelled.insert(2, "\\.");
      break;
    case 5:
      spelled.insert(2, "\\elsewhere\\..");
      break;
    case 6:
      for (char& c : spelled) {
        if (c == '\\') c = '/';
      }
      break;
    default:
      spelled.clear();
      for (char c : home) spelled += c == '\\' ? "\\\\" : std::string(1, c);
      break;
  }
  return spelled;
}

// True one time in `n`, never once the input has run out: an input that
// has run out draws the smallest values, and the machine it builds is the
// common case (one runtime, one version in each view, the grant ensured and
// removed again, nothing failing).
bool OneIn(FuzzedDataProvider& in, int n) {
  return in.ConsumeIntegralInRange(1, n) == n;
}

const std::string& AnyOf(FuzzedDataProvider& in,
                         const std::vector<std::string>& table) {
  return table[in.ConsumeIntegralInRange<size_t>(0, table.size() - 1)];
}

// A policy file's text: pieces of anything, this program's blocks for
// several code bases, blocks with one byte changed, blocks for a code base
// Java would refuse, and blocks cut short.
std::string PolicyText(FuzzedDataProvider& in) {
  std::string text;
  const int pieces = in.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < pieces; ++i) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0:
        text += BlockFor(AnyOf(in, CodeBases()));
        break;
      case 1: {
        std::string block = BlockFor(AnyOf(in, CodeBases()));
        block[in.ConsumeIntegralInRange<size_t>(0, block.size() - 1)] =
            in.ConsumeIntegral<char>();
        text += block;
        break;
      }
      case 2:
        text += BlockFor(AnyOf(in, RefusedCodeBases()));
        break;
      case 3: {
        // Cut anywhere, or without the last line break, as an editor that
        // drops the last one leaves it.
        const std::string block = BlockFor(AnyOf(in, CodeBases()));
        const size_t cut = OneIn(in, 2) ? block.size() - 2
                                        : in.ConsumeIntegralInRange<size_t>(
                                              1, block.size() - 1);
        text += block.substr(0, cut);
        break;
      }
      default:
        text += Bytes(in, 40);
        break;
    }
  }
  return text;
}

void AddPolicyFile(FuzzedDataProvider& in, Fleet& fleet,
                   const std::string& path) {
  FakeNode& file = fleet.machine.files.AddFile(path, PolicyText(in));
  file.read_only = OneIn(in, 8);
  file.held_by_other_process = OneIn(in, 8);
  file.locked_by_other_process = OneIn(in, 16);
  if (OneIn(in, 4)) file.marks = kFileAttributeHidden | kFileAttributeSystem;
  file.security = "administrators only";
  fleet.policies.push_back(path);
}

void BuildFleetDrive(FuzzedDataProvider& in, Fleet& fleet) {
  FakeFileSystem& files = fleet.machine.files;
  for (int h = 0; h < kHomesLaidOut; ++h) {
    const std::string& home = Homes()[h];
    const std::string lib = home + "\\lib\\security";
    const std::string jre = home + "\\jre\\lib\\security";
    const std::string conf = home + kConfPolicy;
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0:
        AddPolicyFile(in, fleet, home + kLibPolicy);
        break;
      case 1:  // a JDK
        AddPolicyFile(in, fleet, jre + "\\java.policy");
        break;
      case 2:  // Java 9 and 10
        files.AddDirectory(lib);
        AddPolicyFile(in, fleet, conf);
        break;
      case 3:  // both: lib\security's wins
        AddPolicyFile(in, fleet, home + kLibPolicy);
        AddPolicyFile(in, fleet, conf);
        break;
      case 4:
        break;
      case 5:  // a runtime without its policy file
        files.AddDirectory(lib);
        break;
      case 6:  // a JDK without its policy file
        files.AddDirectory(jre);
        break;
      default:  // a folder by the policy file's name
        files.AddDirectory(lib + "\\java.policy");
        break;
    }
  }
}

// A version key's name: a version as Java writes them, and a tail of
// printable characters (no ':', which ends the name in a line).
std::string VersionName(FuzzedDataProvider& in) {
  static const std::vector<std::string> versions = {
      "1.8.0_202", "1.8", "1.6.0_45", "9.0.4", "10", "1.4"};
  std::string name = AnyOf(in, versions);
  for (char c : Bytes(in, 6)) {
    if (c >= ' ' && c <= '~' && c != '\\' && c != ':') name += c;
  }
  return name;
}

void AddJavaHome(FuzzedDataProvider& in, FakeRegistry& registry,
                 const std::string& key) {
  static const std::vector<std::string> names = {"JavaHome", "JAVAHOME",
                                                 "javahome"};
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 5:
      registry.SetValue(key, "Path", kRegSz, std::string("C:\\x\0", 5));
      break;
    case 6:
      registry.SetValue(key, AnyOf(in, names), kRegDword,
                        std::string("\x04\0\0\0", 4));
      break;
    case 7:
      registry.SetValue(key, AnyOf(in, names), kRegSz, "");
      break;
    default: {
      const int home = in.ConsumeIntegralInRange(0, kHomesLaidOut);
      std::string data =
          Respell(Homes()[home], in.ConsumeIntegralInRange(0, 7));
      if (!OneIn(in, 4)) data += '\0';
      registry.SetValue(key, AnyOf(in, names),
                        OneIn(in, 4) ? kRegExpandSz : kRegSz, data);
      break;
    }
  }
}

void AddView(FuzzedDataProvider& in, FakeRegistry& registry,
             const std::string& plugin_key) {
  if (OneIn(in, 8)) return;  // no plug-in key
  FakeKey& plugins = registry.AddKey(plugin_key);
  plugins.refuses_reading = OneIn(in, 16);
  // Keys are opened for reading only: a key that refuses more changes
  // nothing.
  plugins.refuses_full_access = OneIn(in, 4);
  plugins.understated_name_length = in.ConsumeIntegralInRange(0, 3);
  const int versions = (in.ConsumeIntegralInRange(0, 4) + 1) % 5;  // 1 first
  for (int i = 0; i < versions; ++i) {
    const std::string key = plugin_key + "\\" + VersionName(in);
    FakeKey& version = registry.AddKey(key);
    version.refuses_reading = OneIn(in, 16);
    version.refuses_full_access = OneIn(in, 4);
    version.understated_name_length = in.ConsumeIntegralInRange(0, 3);
    AddJavaHome(in, registry, key);
  }
}

// Java 9 and 10 keep the policy file in conf\security: one there beside
// another layout is found only where lib\security has none.
void AddConfFiles(FuzzedDataProvider& in, Fleet& fleet) {
  for (int h = 0; h < kHomesLaidOut; ++h) {
    const std::string conf = Homes()[h] + kConfPolicy;
    if (OneIn(in, 4) && fleet.machine.files.Find(conf) == nullptr) {
      AddPolicyFile(in, fleet, conf);
    }
  }
}

// Visits the JavaHome of every version key in every view, or null where
// the key has none.
void ForEachJavaHome(Fleet& fleet,
                     const std::function<void(FakeValue* java_home)>& visit) {
  FakeRegistry& registry = fleet.machine.registry;
  for (const View& view : fleet.views) {
    const FakeKey* plugins = registry.FindKey(view.plugin_key);
    if (plugins == nullptr) continue;
    for (const std::string& key : plugins->subkeys) {
      visit(JavaHomeOf(registry, view.plugin_key + "\\" + key));
    }
  }
}

// Control characters in a JavaHome, a line break among them, which the
// lines must show without breaking.
void AddControlCharacters(FuzzedDataProvider& in, Fleet& fleet) {
  static const std::vector<std::string> controls = {"\r\n", "\n",   "\t",
                                                    "\x01", "\x1B", "\x7F"};
  ForEachJavaHome(fleet, [&](FakeValue* java_home) {
    if (!OneIn(in, 8) || java_home == nullptr ||
        (java_home->type != kRegSz && java_home->type != kRegExpandSz)) {
      return;
    }
    std::string& data = java_home->data;
    const size_t at = in.ConsumeIntegralInRange<size_t>(
        0, std::min(data.find('\0'), data.size()));
    data.insert(at, AnyOf(in, controls));
  });
}

// Any call may fail, several times over the runs.
void PlanFleetFaults(FuzzedDataProvider& in, FaultPlan& faults) {
  const std::vector<uint32_t> errors = {
      kErrorFileNotFound,  kErrorPathNotFound, kErrorAccessDenied,
      kErrorInvalidHandle, kErrorGenFailure,   kErrorSharingViolation,
      kErrorLockViolation, kErrorDiskFull,     kErrorFilenameTooLong,
      kErrorMoreData,      kErrorNoMoreItems};
  // Those of ReplaceFile: the old file could not be moved away, the new one
  // could not take its place (the old one stays), or the old one has left
  // for the backup's name and the new one could not follow.
  const std::vector<uint32_t> swap_errors = {
      1175, 1176, kErrorUnableToMoveReplacement2, kErrorAccessDenied};
  const int count = in.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < count; ++i) {
    // The calls there were when the seeds were made: a later one is drawn
    // at the end of the input, so that the seeds keep their faults.
    const Call call = static_cast<Call>(
        in.ConsumeIntegralInRange(0, static_cast<int>(Call::kConsoleGetInfo)));
    // Mostly one of the first calls of its kind, which every run makes.
    const int nth = OneIn(in, 4) ? in.ConsumeIntegralInRange(0, 15)
                                 : in.ConsumeIntegralInRange(0, 2);
    if ((call == Call::kFileWrite || call == Call::kStdOutWrite) &&
        in.ConsumeBool()) {
      faults.Shorten(call, nth, in.ConsumeIntegralInRange(0, 200));
    } else {
      const std::vector<uint32_t>& choice =
          call == Call::kFileReplace ? swap_errors : errors;
      faults.Fail(
          call, nth,
          choice[in.ConsumeIntegralInRange<size_t>(0, choice.size() - 1)]);
    }
  }
}

std::string Spelled(const char* option, int how) {
  std::string spelled = option;
  for (size_t i = 2; i < spelled.size(); ++i) {
    if (how == 1 || (how == 2 && i == 2)) {
      spelled[i] = static_cast<char>(spelled[i] - 'a' + 'A');
    }
  }
  return spelled;
}

Command DecodeCommand(FuzzedDataProvider& in, int index) {
  Command command;
  if (OneIn(in, 16)) {
    static const std::vector<std::vector<std::string>> wrong = {
        {"--ensure", "--remove"},
        {"--remove", "--codebase", CodeBases()[1], "--codebase",
         CodeBases()[1]},
        {"--check", "--codebase", RefusedCodeBases()[0]},
        {"--codebase=" + CodeBases()[2]},
        {"--ensure", "now"},
        {"--check", "--codebase"},
        // Mistyped options, which must not start the run without options.
        {"/check"},
        {"--chek"},
        {"-ensure"},
        {"--ensur", "--codebase", CodeBases()[1]},
        {"--remove", "--unrestricted", "--UNRESTRICTED"},
        {"--unrestricted"}};
    command.arguments =
        wrong[in.ConsumeIntegralInRange<size_t>(0, wrong.size() - 1)];
    command.usage_error = true;
    return command;
  }
  // The actions in turn, --ensure, --remove, --check, or another one.
  struct Named {
    Action action;
    const char* option;
  };
  const Named actions[] = {{Action::kEnsure, "--ensure"},
                           {Action::kRemove, "--remove"},
                           {Action::kCheck, "--check"}};
  const Named& named = actions[(index + in.ConsumeIntegralInRange(0, 2)) % 3];
  command.action = named.action;
  command.option = named.option;
  command.spelling = in.ConsumeIntegralInRange(0, 3);
  if (command.action != Action::kRemove) {
    const std::string& codebase = AnyOf(in, CodeBases());
    if (!codebase.empty()) command.codebases.push_back(codebase);
  }
  return command;
}

// More grants for the runs: another code base, the unrestricted grant
// named, for any action. Drawn after the rest of the machine, so that the
// seeds keep building the machines they did.
void AddGrants(FuzzedDataProvider& in, Fleet& fleet) {
  for (Command& command : fleet.commands) {
    if (command.usage_error) continue;
    std::vector<std::string>& named = command.codebases;
    const auto add = [&](const std::string& codebase) {
      if (std::find(named.begin(), named.end(), codebase) != named.end()) {
        return;
      }
      named.insert(in.ConsumeBool() ? named.begin() : named.end(), codebase);
    };
    if (OneIn(in, 3)) add(AnyOf(in, CodeBases()));
    if (OneIn(in, 4)) add(AnyOf(in, CodeBases()));
  }
}

// The command line of a run, its options spelt as `command.spelling` says:
// as they are, in capitals, with a capital after the dashes, or with the
// URL after "=" and the mode last.
void WriteArguments(Command& command) {
  if (command.usage_error) return;
  const int how = command.spelling;
  std::vector<std::string>& arguments = command.arguments;
  arguments.push_back(Spelled(command.option.c_str(), how));
  for (const std::string& codebase : command.codebases) {
    if (codebase.empty()) {
      arguments.push_back(Spelled("--unrestricted", how));
      continue;
    }
    const std::string option = Spelled("--codebase", how);
    if (how % 2 == 0) {
      arguments.push_back(option);
      arguments.push_back(codebase);
    } else {
      arguments.push_back(option + "=" + codebase);
    }
  }
  if (how == 3)
    std::rotate(arguments.begin(), arguments.begin() + 1, arguments.end());
}

// Version keys that an uninstall left: without JavaHome, or naming a
// folder that is gone.
void AddLeftovers(FuzzedDataProvider& in, Fleet& fleet) {
  FakeRegistry& registry = fleet.machine.registry;
  for (const View& view : fleet.views) {
    if (registry.FindKey(view.plugin_key) == nullptr || !OneIn(in, 3)) {
      continue;
    }
    const std::string key = view.plugin_key + "\\1.7.0_80";
    registry.AddKey(key);
    if (in.ConsumeBool()) {
      registry.SetValue(key, "JavaHome", kRegSz,
                        std::string("C:\\Java\\jre7\0", 14));
    }
  }
}

// Some JavaHome values of type REG_EXPAND_SZ name their folder through
// %ProgramFiles%.
void UseVariables(FuzzedDataProvider& in, Fleet& fleet) {
  const std::string program_files = "C:\\Program Files";
  fleet.machine.system.variables["programfiles"] = program_files;
  ForEachJavaHome(fleet, [&](FakeValue* java_home) {
    if (java_home == nullptr || java_home->type != kRegExpandSz ||
        !StartsWith(java_home->data, program_files) || !OneIn(in, 2)) {
      return;
    }
    java_home->data.replace(0, program_files.size(), "%PROGRAMFILES%");
  });
}

}  // namespace

void DecodeFleet(FuzzedDataProvider& in, Fleet& fleet) {
  FakeMachine& m = fleet.machine;
  m.console.attached = !OneIn(in, 4);
  const uint16_t colours[] = {0x07, 0x1F, 0x70, 0x0E};
  m.console.SetTextAttribute(colours[in.ConsumeIntegralInRange(0, 3)]);

  // 64-bit Windows, with the 64-bit or the 32-bit program; or 32-bit
  // Windows, whose one view the fake registry keeps where the 32-bit view
  // is.
  m.system.two_views = !OneIn(in, 4);
  m.registry.native_view_32 = !m.system.two_views || in.ConsumeBool();
  if (m.system.two_views) fleet.views.push_back({"[64-bit]", kPluginKey});
  fleet.views.push_back({"[32-bit]", kPluginKey32});

  struct Zone {
    int64_t offset;
    const char* local_time;  // of the fake clock's 2020-01-01 00:00 UTC
  };
  const Zone zones[] = {
      {0, kUtcTime},
      {-5 * kHour, "2019-12-31 19:00:00 UTC-05:00"},
      {5 * kHour + kHour / 2, "2020-01-01 05:30:00 UTC+05:30"},
      {14 * kHour, "2020-01-01 14:00:00 UTC+14:00"},
      {-12 * kHour, "2019-12-31 12:00:00 UTC-12:00"}};
  const Zone& zone = zones[in.ConsumeIntegralInRange(0, 4)];
  m.system.local_offset = zone.offset;
  fleet.local_time = zone.local_time;

  // --ensure then --remove, unless the input says otherwise.
  const int runs = (in.ConsumeIntegralInRange(0, 3) + 1) % 4 + 1;
  for (int i = 0; i < runs; ++i) {
    fleet.commands.push_back(DecodeCommand(in, i));
  }
  BuildFleetDrive(in, fleet);
  AddView(in, m.registry, kPluginKey);
  AddView(in, m.registry, kPluginKey32);
  PlanFleetFaults(in, m.faults);

  if (OneIn(in, 3)) {
    AddPolicyFile(in, fleet, Homes()[kHomesLaidOut] + kLibPolicy);
  }
  AddConfFiles(in, fleet);
  AddControlCharacters(in, fleet);
  // 64 bytes when the input has run out, down to 1.
  fleet.read_piece = 64 - in.ConsumeIntegralInRange<uint32_t>(0, 63);
  AddGrants(in, fleet);
  for (Command& command : fleet.commands) WriteArguments(command);
  AddLeftovers(in, fleet);
  UseVariables(in, fleet);
  // NTFS may give a file the number of one deleted before, as --remove
  // deletes the old file it swapped out: a drive that always does shows a
  // number taken for the file that had it.
  m.files.reuse_freed_indexes = true;
  // Started without standard handles, as by a service or the Task
  // Scheduler: no console either.
  if (OneIn(in, 8)) {
    m.std_handles.output_missing = true;
    m.console.attached = false;
  }
  // The event of one of the runs cannot be reported.
  if (OneIn(in, 4)) {
    m.faults.Fail(Call::kReportEvent, in.ConsumeIntegralInRange(0, 3),
                  kErrorAccessDenied);
  }
}

}  // namespace clipgrant

// The runs of FuzzUnattended on two copies of its machine, the second with
// --json. Until a failure of standard output or standard error makes the
// two runs differ, each run with --json:
//  - ends with the exit code of the run without it;
//  - writes one document in one write, valid JSON in valid UTF-8 whatever
//    bytes the registry holds, whose exit_code is the exit code;
//  - tells what the lines of the run without it tell: its summary line is
//    theirs, and its views' and versions' lines, view by view, are the
//    lines between the first and the summary, but for warnings, in UTF-8;
//    the summary's counts are the tallies of its results.
#include "fuzz/report_fuzz.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "fuzz/fleet_machine.h"
#include "fuzz/fuzz_checks.h"
#include "patcher/exit_codes.h"
#include "patcher/run_program.h"

namespace clipgrant {
namespace {

int RunOn(Fleet& fleet, const std::vector<std::string>& arguments) {
  FakeMachine& m = fleet.machine;
  m.faults.ClearFired();
  m.std_handles.output.clear();
  m.std_handles.output_writes.clear();
  m.std_handles.error.clear();
  Run run(m.console, m.registry, m.files, m.std_handles, m.locale, m.modules,
          m.system, m.events);
  run.read_piece = fleet.read_piece;
  return RunProgram(run, arguments);
}

std::string Text(const rapidjson::Value& value) {
  return std::string(value.GetString(), value.GetStringLength());
}

// The lines of a run between its first and its summary, but for warnings,
// in UTF-8.
std::vector<std::string> MiddleLines(FakeMachine& m) {
  std::vector<std::string> lines;
  std::string rest = m.std_handles.output;
  for (size_t end; (end = rest.find("\r\n")) != std::string::npos;
       rest.erase(0, end + 2)) {
    lines.push_back(m.locale.ConvertToUtf8(rest.substr(0, end)));
  }
  CHECK(rest.empty() && lines.size() >= 2);
  std::vector<std::string> middle;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    if (!StartsWith(lines[i], "warning: ")) middle.push_back(lines[i]);
  }
  middle.push_back(lines.back());  // the summary
  return middle;
}

// The same from the report: each view's line, if it has one, then the
// lines of its versions; then the summary. The tallies of the results
// must be the summary's counts.
std::vector<std::string> ReportLines(const rapidjson::Document& report) {
  std::vector<std::string> lines;
  int failed = 0, added = 0, present = 0, removed = 0, missing = 0;
  for (const rapidjson::Value& view : report["views"].GetArray()) {
    if (view.HasMember("line")) lines.push_back(Text(view["line"]));
    if (Text(view["state"]) == "failed") ++failed;
    for (const rapidjson::Value& version : report["versions"].GetArray()) {
      if (Text(version["view"]) != Text(view["view"])) continue;
      for (const rapidjson::Value& result : version["results"].GetArray()) {
        lines.push_back(Text(result["line"]));
        const std::string outcome = Text(result["outcome"]);
        failed += outcome == "failed";
        added += outcome == "added";
        present += outcome == "present";
        removed += outcome == "removed";
        missing += outcome == "missing";
      }
    }
  }
  const rapidjson::Value& summary = report["summary"];
  CHECK(summary["failed"].GetInt() == failed);
  CHECK(summary["added"].GetInt() == added);
  CHECK(summary["present"].GetInt() == present);
  CHECK(summary["removed"].GetInt() == removed);
  CHECK(summary["missing"].GetInt() == missing);
  CHECK(summary["seen"].GetInt() ==
        static_cast<int>(report["versions"].Size()));
  lines.push_back(Text(summary["line"]));
  return lines;
}

}  // namespace

void FuzzReports(const uint8_t* data, size_t size) {
  FuzzedDataProvider plain_input(data, size);
  FuzzedDataProvider json_input(data, size);
  Fleet plain, json;
  DecodeFleet(plain_input, plain);
  DecodeFleet(json_input, json);
  for (const Command& command : plain.commands) {
    // First, where no option can take it for its value.
    std::vector<std::string> with_json = {"--json"};
    with_json.insert(with_json.end(), command.arguments.begin(),
                     command.arguments.end());
    const int exit_code = RunOn(plain, command.arguments);
    const int json_exit_code = RunOn(json, with_json);
    // Standard output takes other writes with --json, and standard error
    // another usage error: a failure injected into them falls elsewhere,
    // and the machines part ways.
    for (const Call stream : {Call::kStdOutWrite, Call::kStdErrWrite}) {
      if (plain.machine.faults.Fired(stream) > 0 ||
          json.machine.faults.Fired(stream) > 0) {
        return;
      }
    }
    CHECK(json_exit_code == exit_code);
    if (command.usage_error || exit_code == kExitFailure ||
        json.machine.std_handles.output_missing) {
      continue;
    }
    const std::string& document = json.machine.std_handles.output;
    CHECK(json.machine.std_handles.output_writes.size() == 1);
    CHECK(document.size() >= 2 &&
          document.compare(document.size() - 2, 2, "\r\n") == 0);
    rapidjson::Document report;
    report.Parse<rapidjson::kParseValidateEncodingFlag>(document.data(),
                                                        document.size() - 2);
    CHECK(!report.HasParseError() && report.IsObject());
    CHECK(report["exit_code"].GetInt() == exit_code);
    CHECK(ReportLines(report) == MiddleLines(plain.machine));
  }
}

}  // namespace clipgrant

/*
 * Collects a run's views, versions, warnings and event as plain records while the run goes, and
 * turns them into one JSON object only in Document, which takes the summary and exit code from the
 * log handed to it. Json wraps a rapidjson Writer over a StringBuffer; Key returns the wrapper, so
 * each field is written as key then value in one statement, and Text converts non-ASCII text
 * through Locale. Records come out in the order they were added.
 */
#include "patcher/unattended/run_report.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <utility>

#include "patcher/usage.h"
#include "patcher/windows_errors.h"

namespace clipgrant {

namespace {

// Bumped when a field changes its meaning or goes; new fields keep it.
constexpr int kReportFormat = 1;

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kAdded:
      return "added";
    case Outcome::kPresent:
      return "present";
    case Outcome::kRemoved:
      return "removed";
    case Outcome::kNothingToRemove:
      return "nothing_to_remove";
    case Outcome::kMissing:
      return "missing";
    case Outcome::kSameFile:
      return "same_file";
    case Outcome::kLeftover:
      return "leftover";
    case Outcome::kFailed:
      return "failed";
  }
  // Reached only by a value outside the listed enumerators; the field then holds an empty string.
  return "";
}

const char* StateName(ViewState state) {
  switch (state) {
    case ViewState::kRead:
      return "read";
    case ViewState::kNone:
      return "none";
    case ViewState::kFailed:
      return "failed";
  }
  return "";
}

const char* TypeName(EventType type) {
  switch (type) {
    case EventType::kInformation:
      return "information";
    case EventType::kWarning:
      return "warning";
    case EventType::kError:
      return "error";
  }
  return "";
}

// Every text goes out in UTF-8; ours are ASCII, those of the registry and
// the file system in the ANSI code page.
class Json {
 public:
  // The writer is bound to buffer_, which is declared before it, so the buffer exists when the
  // writer is built.
  explicit Json(Locale& locale) : locale_(locale), writer_(buffer_) {}

  Json& Key(const char* key) {
    writer_.Key(key);
    return *this;
  }
  void Text(const std::string& ansi) {
    // ASCII is UTF-8 already: most texts are, and each conversion costs
    // Windows calls.
    const bool ascii = std::none_of(ansi.begin(), ansi.end(), [](char c) {
      // The char goes through unsigned char so that bytes from 0x80 count as non-ASCII whether
      // char is signed or not.
      return static_cast<unsigned char>(c) >= 0x80;
    });
    const std::string utf8 = ascii ? ansi : locale_.ConvertToUtf8(ansi);
    // The length is passed, so the whole string is written even where it holds a NUL byte.
    writer_.String(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()));
  }
  void Number(int64_t number) { writer_.Int64(number); }
  void Null() { writer_.Null(); }
  void Bool(bool value) { writer_.Bool(value); }
  void Object() { writer_.StartObject(); }
  void EndObject() { writer_.EndObject(); }
  void Array() { writer_.StartArray(); }
  void EndArray() { writer_.EndArray(); }

  // A grant: its code base, or null for the unrestricted one.
  void Grant(const std::string& codebase) {
    // An empty code base and the unrestricted grant are the same thing here, so "" never appears
    // as a grant in the document.
    if (codebase.empty()) {
      Null();
    } else {
      Text(codebase);
    }
  }
  // A Windows error, where there is one.
  void Error(uint32_t code) {
    // Zero is no error: the "error" key is left out, not written as null.
    if (code == 0) return;
    Key("error").Object();
    Key("code").Number(code);
    Key("text").Text(DescribeWindowsError(code));
    EndObject();
  }
  void Optional(const char* key, const std::optional<std::string>& text) {
    // The key is always written, with null standing for an absent value.
    Key(key);
    if (text) {
      Text(*text);
    } else {
      Null();
    }
  }

  std::string Document() const {
    // GetSize gives the bytes written so far; called after the outer EndObject, this is the whole
    // document.
    return std::string(buffer_.GetString(), buffer_.GetSize());
  }

 private:
  Locale& locale_;
  rapidjson::StringBuffer buffer_;
  rapidjson::Writer<rapidjson::StringBuffer> writer_;
};

}  // namespace

// The outcome of each line, where they agree; one grant's line differs
// from another's only with several grants.
const char* RunReport::VersionOutcome(const std::vector<Result>& results) {
  // Each result is compared with the first: outcomes {added, added} give "added", and {added,
  // missing} give "mixed".
  for (const Result& result : results) {
    if (result.outcome != results.front().outcome) return "mixed";
  }
  return OutcomeName(results.front().outcome);
}

RunReport::RunReport(Locale& locale, ReportHead head)
    : locale_(locale), head_(std::move(head)) {}

void RunReport::View(const std::string& view, ViewState state,
                     const std::string& line, uint32_t error) {
  views_.push_back({view, state, line, error});
}

void RunReport::Version(const VersionFacts& facts,
                        const std::vector<VersionLine>& lines) {
  VersionRecord record{
      facts.view, facts.key, facts.java_home, facts.policy_file, {}};
  for (const VersionLine& line : lines) {
    record.results.push_back(
        {line.outcome, line.codebase, line.text, line.error});
  }
  versions_.push_back(std::move(record));
}

void RunReport::Warning(const std::string& line) { warnings_.push_back(line); }

// A later call replaces an earlier one's values.
void RunReport::Event(EventType type, uint32_t id, uint32_t error) {
  event_type_ = type;
  event_id_ = id;
  event_error_ = error;
}

std::string RunReport::Document(const UnattendedLog& log) const {
  Json json(locale_);
  json.Object();
  json.Key("format").Number(kReportFormat);
  json.Key("program").Object();
  json.Key("name").Text("clipgrant");
  json.Key("version").Text(ProgramVersion());
  json.Key("bits").Number(ProgramBits());
  json.EndObject();
  json.Key("computer").Text(head_.computer);
  json.Key("time").Text(head_.time);
  // "check", as the option names it without its dashes.
  json.Key("action").Text(std::string(ActionOption(head_.action)).substr(2));
  json.Key("grants").Array();
  for (const std::string& grant : head_.grants) json.Grant(grant);
  json.EndArray();

  json.Key("views").Array();
  for (const ViewRecord& view : views_) {
    json.Object();
    json.Key("view").Text(view.view);
    json.Key("state").Text(StateName(view.state));
    // The line key is left out when the view wrote no line.
    if (!view.line.empty()) json.Key("line").Text(ShownLine(view.line));
    json.Error(view.error);
    json.EndObject();
  }
  json.EndArray();

  json.Key("versions").Array();
  for (const VersionRecord& version : versions_) {
    json.Object();
    json.Key("view").Text(version.view);
    json.Key("key").Text(version.key);
    json.Optional("java_home", version.java_home);
    json.Optional("policy_file", version.policy_file);
    // Written before the results it sums up: the one outcome they share, or "mixed".
    json.Key("outcome").Text(VersionOutcome(version.results));
    json.Key("results").Array();
    for (const Result& result : version.results) {
      json.Object();
      json.Key("outcome").Text(OutcomeName(result.outcome));
      // There is no grant key where the line is about the version or about every grant; the key
      // holds null where the line is about the unrestricted grant.
      if (result.codebase) json.Key("grant").Grant(*result.codebase);
      json.Key("line").Text(ShownLine(result.line));
      json.Error(result.error);
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();

  json.Key("warnings").Array();
  for (const std::string& warning : warnings_) json.Text(warning);
  json.EndArray();

  // Every run that reaches its summary has reported its event first.
  json.Key("event").Object();
  // Without an Event call these stay at their defaults: ID 0, information, reported true.
  json.Key("id").Number(event_id_);
  json.Key("type").Text(TypeName(event_type_));
  // True when Report returned zero; otherwise false, with the error object after it.
  json.Key("reported").Bool(event_error_ == 0);
  json.Error(event_error_);
  json.EndObject();

  const UnattendedLog::Tallies& tallies = log.tallies();
  json.Key("summary").Object();
  json.Key("seen").Number(tallies.seen);
  json.Key("added").Number(tallies.added);
  json.Key("present").Number(tallies.present);
  json.Key("removed").Number(tallies.removed);
  json.Key("missing").Number(tallies.missing);
  json.Key("leftover").Number(tallies.leftover);
  json.Key("failed").Number(tallies.failed);
  json.Key("line").Text(log.SummaryLine());
  json.EndObject();
  // The same exit code the summary line ends with; both come from the log's tallies.
  json.Key("exit_code").Number(log.ExitCode());
  json.EndObject();
  return json.Document();
}

}  // namespace clipgrant

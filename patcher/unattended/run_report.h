#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "patcher/command_line.h"
#include "patcher/platform/event_log.h"
#include "patcher/platform/locale.h"
#include "patcher/unattended/unattended_log.h"

namespace clipgrant {

// The facts of a run's report that the walk does not give: what ran,
// where and when.
struct ReportHead {
  Action action;
  // The grants the run is about, "" the unrestricted one; none for
  // --remove of every grant this program wrote.
  std::vector<std::string> grants;
  std::string computer;
  std::string time;  // ISO 8601, with the offset from UTC
};

// The run as one JSON document (--json), for a program to read: the same
// facts as the lines, each in a field of its own. Texts from the registry
// and the file system come in the ANSI code page and go out in UTF-8.
class RunReport {
 public:
  RunReport(Locale& locale, ReportHead head);

  void View(const std::string& view, ViewState state, const std::string& line,
            uint32_t error);
  void Version(const VersionFacts& facts,
               const std::vector<VersionLine>& lines);
  void Warning(const std::string& line);
  void Event(EventType type, uint32_t id, uint32_t error);

  // The document, one line, with the summary and exit code of `log`.
  std::string Document(const UnattendedLog& log) const;

 private:
  struct Result {
    Outcome outcome;
    // The grant the line is about, "" the unrestricted one; none where it
    // is about the version, or every grant.
    std::optional<std::string> codebase;
    std::string line;
    uint32_t error;
  };
  static const char* VersionOutcome(const std::vector<Result>& results);

  struct VersionRecord {
    std::string view, key;
    std::optional<std::string> java_home, policy_file;
    std::vector<Result> results;
  };
  struct ViewRecord {
    std::string view;
    ViewState state;
    std::string line;
    uint32_t error;
  };

  Locale& locale_;
  ReportHead head_;
  std::vector<ViewRecord> views_;
  std::vector<VersionRecord> versions_;
  std::vector<std::string> warnings_;
  EventType event_type_ = EventType::kInformation;
  uint32_t event_id_ = 0;
  uint32_t event_error_ = 0;
};

}  // namespace clipgrant

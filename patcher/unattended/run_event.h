#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "patcher/platform/event_log.h"
#include "patcher/unattended/unattended_log.h"

namespace clipgrant {

// The event IDs of --check, --ensure and --remove; the message table
// (patcher/win32/messages.mc) has one message for each.
constexpr uint32_t kEventInWantedState = 1000;
constexpr uint32_t kEventChanged = 1001;
constexpr uint32_t kEventGrantMissing = 1002;
constexpr uint32_t kEventFailed = 1003;
constexpr uint32_t kEventNoPlugin = 1004;
constexpr uint32_t kEventStopped = 1005;

// ReportEvent takes strings of up to 31,839 characters; an event's text
// stays below that with its marker of lines left out.
constexpr size_t kEventTextCap = 31000;

// The line of a run whose event cannot be reported, before the reason.
extern const char kEventWarning[];

struct RunEvent {
  EventType type;
  uint32_t id;
  std::string text;
};

// The event of a run that reached its summary: its ID and type from the
// log's tallies, its text the summary line and the lines of the failed
// versions or, when none failed, of those that lack the grant.
RunEvent DescribeRun(const UnattendedLog& log);

// `lines` after one another, each ended by a line break but the last, as
// many as fit in kEventTextCap with "... N more lines" for the rest.
std::string EventText(const std::vector<std::string>& lines);

// Reports the run's event just before its summary; a run that cannot leaves
// a warning line in its log instead and goes on as it would.
void ReportRun(EventLog& events, UnattendedLog& log);

// Reports a run stopped by a failure, `report` the failure report's text.
// A failure to report it is ignored: the run has no log left to say so in.
void ReportStopped(EventLog& events, const std::string& report);

}  // namespace clipgrant

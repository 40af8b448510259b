/*
 * Turns a run's log into one event-log entry. KindOf picks the type and ID from the tallies,
 * DescribeRun adds the summary line and the marked lines of the outcome shown, and EventText joins
 * them within kEventTextCap. ReportRun sends the entry and, when Report returns an error, notes
 * the error in the log. ReportStopped sends a stopped run's report and drops any error.
 */
#include "patcher/unattended/run_event.h"

#include "patcher/windows_errors.h"

namespace clipgrant {

const char kEventWarning[] = "warning: cannot report to the event log: ";

namespace {

const char kLineBreak[] = "\r\n";

std::string MoreLines(size_t count) {
  return "... " + std::to_string(count) + " more lines";
}

// Chosen in this order: a failure outweighs a missing grant, and a run
// that found no Java found nothing to change.
RunEvent KindOf(const UnattendedLog& log) {
  const UnattendedLog::Tallies tallies = log.tallies();
  if (tallies.failed > 0) return {EventType::kError, kEventFailed, {}};
  if (tallies.missing > 0) {
    return {EventType::kWarning, kEventGrantMissing, {}};
  }
  if (log.FoundNoJava()) {
    return {EventType::kWarning, kEventNoPlugin, {}};
  }
  if (tallies.added > 0 || tallies.removed > 0) {
    return {EventType::kInformation, kEventChanged, {}};
  }
  return {EventType::kInformation, kEventInWantedState, {}};
}

}  // namespace

std::string EventText(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::string head = i == 0 ? "" : kLineBreak;
    // Room is kept for the marker, as long as it can be, unless this is the
    // last line.
    const bool last = i + 1 == lines.size();
    // The marker is sized with the full count, which no later remainder exceeds: with 3 lines, a
    // line break and "... 3 more lines" keep 18 characters free.
    const size_t room =
        last ? 0 : sizeof kLineBreak - 1 + MoreLines(lines.size()).size();
    if (text.size() + head.size() + line.size() + room > kEventTextCap) {
      // The marker counts this line and those after it; when even the first line does not fit, the
      // text is the marker alone, with no line break.
      return text + head + MoreLines(lines.size() - i);
    }
    text += head + line;
  }
  return text;
}

RunEvent DescribeRun(const UnattendedLog& log) {
  RunEvent event = KindOf(log);
  const Outcome shown =
      event.id == kEventGrantMissing ? Outcome::kMissing : Outcome::kFailed;
  std::vector<std::string> lines = {log.SummaryLine()};
  for (const VersionLine& marked : log.marked()) {
    if (marked.outcome == shown) lines.push_back(marked.text);
  }
  event.text = EventText(lines);
  return event;
}

void ReportRun(EventLog& events, UnattendedLog& log) {
  const RunEvent event = DescribeRun(log);
  const uint32_t error = events.Report(event.type, event.id, event.text);
  if (error != 0) {
    log.Note(kEventWarning + DescribeWindowsError(error));
  }
}

void ReportStopped(EventLog& events, const std::string& report) {
  events.Report(EventType::kError, kEventStopped, report);
}

}  // namespace clipgrant

/*
 * Writes one event to the Windows event log. The text is converted from the ANSI code page to
 * UTF-16, a source is registered for this one report and deregistered when Report returns, and
 * each step that fails returns its Windows error, 0 on success.
 */
#include "patcher/win32/win32_event_log.h"

#include <windows.h>

namespace clipgrant {

namespace {

// The source's registration names the executable whose message table
// holds the events' texts; the rollout's install script makes it.
constexpr wchar_t kSource[] = L"clipgrant";

// An event source of this program's, deregistered once.
class EventSource {
 public:
  // RegisterEventSourceW gives null on failure, which Report checks before use and the destructor
  // skips.
  EventSource() : handle_(RegisterEventSourceW(nullptr, kSource)) {}
  ~EventSource() {
    if (handle_ != nullptr) DeregisterEventSource(handle_);
  }
  EventSource(const EventSource&) = delete;
  EventSource& operator=(const EventSource&) = delete;

  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Every value other than information or warning, error included, maps to the error type.
WORD TypeOf(EventType type) {
  switch (type) {
    case EventType::kInformation:
      return EVENTLOG_INFORMATION_TYPE;
    case EventType::kWarning:
      return EVENTLOG_WARNING_TYPE;
    case EventType::kError:
      break;
  }
  return EVENTLOG_ERROR_TYPE;
}

}  // namespace

bool AnsiToWide(const std::string& text, std::vector<wchar_t>* wide) {
  wide->assign(1, L'\0');
  if (text.empty()) return true;
  const int size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  if (length == 0) return false;
  // The first call only measured; one wide character more than the measured length keeps the
  // terminator, as "abc" gives 3 and a vector of 4.
  wide->assign(static_cast<size_t>(length) + 1, L'\0');
  return MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide->data(),
                             length) == length;
}

uint32_t Win32EventLog::Report(EventType type, uint32_t id,
                               const std::string& text) {
  std::vector<wchar_t> wide;
  if (!AnsiToWide(text, &wide)) return GetLastError();
  EventSource source;
  if (source.get() == nullptr) return GetLastError();
  const wchar_t* strings[] = {wide.data()};
  if (!ReportEventW(source.get(), TypeOf(type), 0, id, nullptr, 1, 0, strings,
                    nullptr)) {
    return GetLastError();
  }
  return 0;
}

}  // namespace clipgrant

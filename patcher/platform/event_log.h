#pragma once

#include <cstdint>
#include <string>

namespace clipgrant {

enum class EventType { kInformation, kWarning, kError };

// The Windows event log, as far as the program reports to it: events of its
// own source, "clipgrant", in the Application log.
class EventLog {
 public:
  virtual ~EventLog() = default;

  // Reports one event whose one insertion string is `text`, in the ANSI
  // code page. Returns 0, or the Windows error code of the failure.
  virtual uint32_t Report(EventType type, uint32_t id,
                          const std::string& text) = 0;
};

}  // namespace clipgrant

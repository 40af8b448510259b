#pragma once

#include <string>

#include "patcher/platform/event_log.h"

namespace clipgrant {

class Win32EventLog : public EventLog {
 public:
  uint32_t Report(EventType type, uint32_t id,
                  const std::string& text) override;
};

// `text` in the ANSI code page as UTF-16; false, with the Windows error
// left for GetLastError, when it cannot be converted.
bool AnsiToWide(const std::string& text, std::wstring* wide);

}  // namespace clipgrant

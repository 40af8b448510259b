#pragma once

#include <string>
#include <vector>

#include "patcher/platform/event_log.h"

namespace clipgrant {

class Win32EventLog : public EventLog {
 public:
  uint32_t Report(EventType type, uint32_t id,
                  const std::string& text) override;
};

// `text` in the ANSI code page as UTF-16, NUL-terminated; false, with the
// Windows error left for GetLastError, when it cannot be converted. A vector
// rather than std::wstring: the wide string class would add some 35 KB to
// the static 32-bit executable.
bool AnsiToWide(const std::string& text, std::vector<wchar_t>* wide);

}  // namespace clipgrant

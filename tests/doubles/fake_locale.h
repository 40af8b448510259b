#pragma once

#include <string>

#include "patcher/ascii_case.h"
#include "patcher/platform/locale.h"

namespace clipgrant {

// ASCII case folding; the OEM conversion turns the ANSI 'ä' (0xE4) into
// the OEM one (0x84), so that a test can see the conversion happen.
class FakeLocale : public Locale {
 public:
  bool EqualIgnoringCase(const std::string& a, const std::string& b) override {
    return AsciiLower(a) == AsciiLower(b);
  }
  std::string ConvertToOem(const std::string& text) override {
    std::string oem = text;
    for (char& c : oem) {
      if (c == '\xE4') c = '\x84';
    }
    return oem;
  }
};

}  // namespace clipgrant

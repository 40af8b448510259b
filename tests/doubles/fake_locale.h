#pragma once

#include <string>

#include "patcher/ascii_case.h"
#include "patcher/platform/locale.h"

namespace clipgrant {

// ASCII case folding; the OEM conversion turns the ANSI 'ä' (0xE4) into
// the OEM one (0x84), so that a test can see the conversion happen. The
// ANSI code page is ISO 8859-1, which Windows-1252 is outside 0x80-0x9F.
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
  std::string ConvertToUtf8(const std::string& text) override {
    std::string utf8;
    for (const char c : text) {
      const unsigned char byte = static_cast<unsigned char>(c);
      if (byte < 0x80) {
        utf8 += c;
      } else {
        utf8 += static_cast<char>(0xC0 | byte >> 6);
        utf8 += static_cast<char>(0x80 | (byte & 0x3F));
      }
    }
    return utf8;
  }
};

}  // namespace clipgrant

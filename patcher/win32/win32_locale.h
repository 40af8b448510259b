#pragma once

#include "patcher/platform/locale.h"

namespace clipgrant {

class Win32Locale : public Locale {
 public:
  bool EqualIgnoringCase(const std::string& a, const std::string& b) override;
  std::string ConvertToOem(const std::string& text) override;
  std::string ConvertToUtf8(const std::string& text) override;
};

// `text` in the given code page as UTF-8; what ConvertToUtf8 does with the
// ANSI code page, here for the tests of each code page.
std::string CodePageToUtf8(unsigned code_page, const std::string& text);

}  // namespace clipgrant

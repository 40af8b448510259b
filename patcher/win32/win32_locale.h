#pragma once

#include "patcher/platform/locale.h"

namespace clipgrant {

class Win32Locale : public Locale {
 public:
  bool EqualIgnoringCase(const std::string& a, const std::string& b) override;
  std::string ConvertToOem(const std::string& text) override;
};

}  // namespace clipgrant

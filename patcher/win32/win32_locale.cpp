#include "patcher/win32/win32_locale.h"

#include <windows.h>

#include <vector>

namespace clipgrant {

bool Win32Locale::EqualIgnoringCase(const std::string& a,
                                    const std::string& b) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(),
                        static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) == CSTR_EQUAL;
}

std::string Win32Locale::ConvertToOem(const std::string& text) {
  std::vector<char> converted(text.size() + 1);
  CharToOemA(text.c_str(), converted.data());
  return std::string(converted.data());
}

}  // namespace clipgrant

/*
 * Implements the locale services with the ANSI and OEM Windows calls: case-insensitive comparison
 * in the user's locale, conversion to the OEM code page, and conversion to UTF-8 by way of UTF-16.
 */
#include "patcher/win32/win32_locale.h"

#include <windows.h>

#include <vector>

namespace clipgrant {

bool Win32Locale::EqualIgnoringCase(const std::string& a,
                                    const std::string& b) {
  // Both lengths are passed, so no terminator is needed. A failed call returns 0 rather than
  // CSTR_EQUAL, so failure counts as unequal.
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(),
                        static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) == CSTR_EQUAL;
}

std::string CodePageToUtf8(unsigned code_page, const std::string& text) {
  // Returns the empty text without calling Windows, so both conversions below always work on at
  // least one byte.
  if (text.empty()) return text;
  const int size = static_cast<int>(text.size());
  // Each conversion runs twice: first with no buffer to learn the size, then into a buffer of that
  // size. The explicit lengths keep any terminator out, so the result has no trailing null.
  const int wide_size =
      MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
  std::vector<wchar_t> wide(static_cast<size_t>(wide_size));
  MultiByteToWideChar(code_page, 0, text.data(), size, wide.data(), wide_size);
  const int utf8_size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size,
                                            nullptr, 0, nullptr, nullptr);
  std::vector<char> utf8(static_cast<size_t>(utf8_size));
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, utf8.data(),
                      utf8_size, nullptr, nullptr);
  return std::string(utf8.data(), utf8.size());
}

std::string Win32Locale::ConvertToUtf8(const std::string& text) {
  return CodePageToUtf8(CP_ACP, text);
}

std::string Win32Locale::ConvertToOem(const std::string& text) {
  // CharToOemA writes one byte for each input byte plus a null, which is why the buffer is one
  // byte longer than the text. The returned string ends at the first null.
  std::vector<char> converted(text.size() + 1);
  CharToOemA(text.c_str(), converted.data());
  return std::string(converted.data());
}

}  // namespace clipgrant

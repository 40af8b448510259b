#pragma once

#include <string>
#include <string_view>

namespace clipgrant {

// Lower case for ASCII letters only, whatever the user's code page: the
// words the program compares this way (its options, the schemes of a code
// base) are ASCII, and a byte of another alphabet must not turn into one
// of them.
constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

}  // namespace clipgrant

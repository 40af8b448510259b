#pragma once

#include <string>

namespace clipgrant {

// Text services of the user's locale, on ANSI code page strings.
class Locale {
 public:
  virtual ~Locale() = default;

  virtual bool EqualIgnoringCase(const std::string& a,
                                 const std::string& b) = 0;
  virtual std::string ConvertToOem(const std::string& text) = 0;
  // The text in UTF-8. Bytes the code page does not define still give
  // valid UTF-8, as Windows converts them.
  virtual std::string ConvertToUtf8(const std::string& text) = 0;
};

}  // namespace clipgrant

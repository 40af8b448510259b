// What the fuzzer's two halves share: the check that stops at a broken
// invariant, a few tests on text, and the failure report's form.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#define CHECK(condition)                                                       \
  do {                                                                         \
    if (!(condition)) {                                                        \
      std::fprintf(stderr, "invariant broken: %s (%s, line %d)\n", #condition, \
                   __FILE__, __LINE__);                                        \
      std::abort();                                                            \
    }                                                                          \
  } while (0)

namespace clipgrant {

inline bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

inline bool StartsWith(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}

inline std::string Bytes(FuzzedDataProvider& in, size_t most) {
  return in.ConsumeRandomLengthString(most);
}

inline bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// "Exception KIND in module clipgrant.exe at 0000ABCD.", the message and an
// empty line.
inline void CheckReport(const std::string& report) {
  const std::string module = " in module clipgrant.exe at ";
  CHECK(StartsWith(report, "Exception "));
  const size_t at = report.find(module);
  CHECK(at != std::string::npos);
  const std::string rest = report.substr(at + module.size());
  CHECK(rest.size() >= 11);
  for (int i = 0; i < 8; ++i) CHECK(IsHexDigit(rest[i]));
  CHECK(rest.compare(8, 3, ".\r\n") == 0);
  CHECK(EndsWith(report, "\r\n\r\n"));
}

}  // namespace clipgrant

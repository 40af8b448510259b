// What the fuzzer's two halves share: the check that stops at a broken
// invariant, a few tests on text, standard output's lines, and the failure
// report's form.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/doubles/fake_std_handles.h"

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

struct OutputLine {
  std::string text;     // without its CR LF
  uint16_t colour = 0;  // of its first byte, on a console
};

// Standard output's whole lines; what follows the last line end goes to
// `rest`. On a console, every byte has its colour.
inline std::vector<OutputLine> OutputLines(const FakeStdHandles& handles,
                                           bool coloured, std::string* rest) {
  const std::string& out = handles.output;
  std::vector<uint16_t> colour;
  for (const Segment& segment : handles.segments) {
    colour.insert(colour.end(), segment.text.size(), segment.attribute);
  }
  if (coloured) CHECK(colour.size() == out.size());
  std::vector<OutputLine> lines;
  size_t start = 0;
  for (size_t end; (end = out.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back({out.substr(start, end - start),
                     coloured ? colour[start] : uint16_t{0}});
  }
  *rest = out.substr(start);
  return lines;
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

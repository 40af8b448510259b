// The manual that ships in the release zips, release/README.txt, shows the
// usage and the exit codes exactly as --help prints them, so that neither
// can change without the other.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/doubles/fake_machine.h"

namespace clipgrant {
namespace {

using Lines = std::vector<std::string>;

Lines Split(const std::string& text, const std::string& end) {
  Lines lines;
  size_t start = 0;
  for (size_t found; (found = text.find(end, start)) != std::string::npos;
       start = found + end.size()) {
    lines.push_back(text.substr(start, found - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// --help, line by line, as the program prints it.
Lines HelpLines() {
  FakeMachine machine;
  EXPECT_EQ(machine.RunProgram({"--help"}), 0);
  return Split(machine.std_handles.output, "\r\n");
}

// README.txt as it is in the repository, with LF line ends.
Lines ManualLines() {
  std::ifstream file(CLIPGRANT_MANUAL, std::ios::binary);
  EXPECT_TRUE(file) << "cannot read " << CLIPGRANT_MANUAL;
  std::ostringstream text;
  text << file.rdbuf();
  return Split(text.str(), "\n");
}

// A row of the exit-code table: two spaces, the code, two spaces.
bool IsExitCodeRow(const std::string& line) {
  return line.size() > 5 && line.compare(0, 2, "  ") == 0 &&
         std::isdigit(static_cast<unsigned char>(line[2])) &&
         line.compare(3, 2, "  ") == 0;
}

std::string Joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Where `block` stands in `manual` as a paragraph of its own: its lines in
// a row, with an empty line (or the file's edge) before and after, so that
// a row added or left out on either side is seen. -1 when nowhere, -2 when
// in more than one place.
int ParagraphAt(const Lines& manual, const Lines& block) {
  int at = -1;
  for (size_t i = 0; i + block.size() <= manual.size(); ++i) {
    if (!std::equal(block.begin(), block.end(), manual.begin() + i)) continue;
    const bool alone_before = i == 0 || manual[i - 1].empty();
    const size_t after = i + block.size();
    const bool alone_after = after == manual.size() || manual[after].empty();
    if (!alone_before || !alone_after) continue;
    if (at != -1) return -2;
    at = static_cast<int>(i);
  }
  return at;
}

TEST(Manual, ShowsTheUsageAndItsOptionsAsHelpPrintsThem) {
  // From the usage line to the end of the options that follow it.
  const Lines help = HelpLines();
  size_t first = 0;
  while (first < help.size() && help[first].rfind("Usage: ", 0) != 0) ++first;
  ASSERT_LT(first + 2, help.size()) << "--help prints no usage and options";
  size_t end = first + 2;  // the usage line, then an empty line
  while (end < help.size() && !help[end].empty()) ++end;
  const Lines usage(help.begin() + first, help.begin() + end);

  const Lines manual = ManualLines();
  EXPECT_GE(ParagraphAt(manual, usage), 0)
      << "README.txt must hold, as a paragraph of its own:\n"
      << Joined(usage);
  for (const std::string& line : manual) {
    if (line.rfind("Usage: ", 0) == 0) {
      EXPECT_EQ(line, usage.front());
    }
  }
}

TEST(Manual, ShowsTheExitCodesAsHelpPrintsThem) {
  const Lines help = HelpLines();
  size_t first = 0;
  while (first < help.size() && !IsExitCodeRow(help[first])) ++first;
  size_t end = first;
  while (end < help.size() && IsExitCodeRow(help[end])) ++end;
  const Lines codes(help.begin() + first, help.begin() + end);
  ASSERT_GE(codes.size(), 2u) << "--help prints no table of exit codes";

  EXPECT_GE(ParagraphAt(ManualLines(), codes), 0)
      << "README.txt must hold, as a paragraph of its own:\n"
      << Joined(codes);
}

}  // namespace
}  // namespace clipgrant

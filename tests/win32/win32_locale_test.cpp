#include "patcher/win32/win32_locale.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace clipgrant {
namespace {

// The two code pages of most of the machines the report comes from, and
// what they make of bytes they do not define.
TEST(Win32LocaleTest, ConvertsEachCodePageToUtf8) {
  const struct {
    unsigned code_page;
    const char* text;
    const char* utf8;
  } cases[] = {
      // "ジャバ" in Shift JIS, a lead byte and a trail byte for each.
      {932, "C:\\\x83\x57\x83\x83\x83\x6F",
       "C:\\\xE3\x82\xB8\xE3\x83\xA3\xE3\x83\x90"},
      // A trail byte that is a backslash in ASCII: "表" is 0x95 0x5C.
      {932, "\x95\x5C\\jre", "\xE8\xA1\xA8\\jre"},
      {1252, "J\xE4va Gr\xF6\xDF\x80",
       "J\xC3\xA4va Gr\xC3\xB6\xC3\x9F\xE2\x82\xAC"},
      // Undefined in Windows-1252: Windows gives the C1 control itself.
      {1252, "\x81\x8D", "\xC2\x81\xC2\x8D"},
      {1252, "", ""},
      {1252, "plain\x01", "plain\x01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodePageToUtf8(c.code_page, c.text), c.utf8) << c.text;
  }
  // A lead byte without its trail byte still gives valid UTF-8: a
  // character of its own, not the byte.
  const std::string cut = CodePageToUtf8(932, "a\x83");
  EXPECT_EQ(cut.substr(0, 1), "a");
  EXPECT_GT(cut.size(), 1u);
  EXPECT_GE(static_cast<unsigned char>(cut[1]), 0xC2u);
}

TEST(Win32LocaleTest, ConvertsTheAnsiCodePage) {
  const std::string text = "J\xE4va";
  EXPECT_EQ(Win32Locale().ConvertToUtf8(text), CodePageToUtf8(GetACP(), text));
}

}  // namespace
}  // namespace clipgrant

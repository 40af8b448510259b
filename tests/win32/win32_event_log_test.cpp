#include "patcher/win32/win32_event_log.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace clipgrant {
namespace {

TEST(Win32EventLogTest, AnAnsiTextBecomesUtf16WithItsEnd) {
  // The registry's bytes are in the ANSI code page: 0xE4 is "ä" in 1252,
  // the code page of a western Windows (and of Wine in an English locale).
  if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << GetACP();
  const struct {
    std::string ansi;
    std::wstring utf16;
  } cases[] = {
      {"", L""},
      {"C:\\J\xE4va", L"C:\\J\u00E4va"},
      {"\x80 \x9F", L"\u20AC \u0178"},  // the euro sign, Y with diaeresis
  };
  for (const auto& c : cases) {
    std::vector<wchar_t> wide;
    ASSERT_TRUE(AnsiToWide(c.ansi, &wide)) << c.ansi;
    ASSERT_FALSE(wide.empty());
    EXPECT_EQ(wide.back(), L'\0');
    EXPECT_EQ(std::wstring(wide.data()), c.utf16) << c.ansi;
  }
}

TEST(Win32EventLogTest, EachTypeOfEventIsReported) {
  // The Application log takes events of a source nobody registered too;
  // only Event Viewer's lookup of their text needs the registration.
  Win32EventLog log;
  for (const EventType type :
       {EventType::kInformation, EventType::kWarning, EventType::kError}) {
    EXPECT_EQ(log.Report(type, 1000, "clipgrant's Windows-layer test: \xE4"),
              0u);
  }
}

}  // namespace
}  // namespace clipgrant

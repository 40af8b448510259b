/*
 * Checks Win32SystemInfo against the live machine: the computer name, the current time compared
 * with the C library's time(), environment variable expansion, and whether the registry keeps
 * separate 32-bit and 64-bit views.
 */
#include "patcher/win32/win32_system_info.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <ctime>
#include <string>

namespace clipgrant {
namespace {

TEST(Win32SystemInfoTest, TheComputerHasAName) {
  const std::string name = Win32SystemInfo().ComputerName();
  EXPECT_FALSE(name.empty());
  // The name must fit in MAX_COMPUTERNAME_LENGTH and carry no null character inside the string.
  EXPECT_LE(name.size(), size_t{MAX_COMPUTERNAME_LENGTH});
  EXPECT_EQ(name.find('\0'), std::string::npos);
}

TEST(Win32SystemInfoTest, NowIsTheCalendarTime) {
  // FILETIME counts 100 ns from 1601, time() seconds from 1970.
  constexpr int64_t kTicksPerSecond = 10000000;
  constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
  const int64_t before = std::time(nullptr);
  // Dividing truncates to whole seconds, so now cannot pass a later time(); for example
  // 116444736000000000 ticks gives 11644473600 - 11644473600 = 0.
  const int64_t now =
      static_cast<int64_t>(Win32SystemInfo().Now()) / kTicksPerSecond -
      kSecondsFrom1601To1970;
  EXPECT_GE(now, before);
  EXPECT_LE(now, std::time(nullptr));
}

TEST(Win32SystemInfoTest, ExpandsTheVariablesThatAreSetAndLeavesTheOthers) {
  // Longer than the text it comes from and the first buffer, so that the
  // buffer must grow.
  const std::string value = "C:\\" + std::string(3000, 'v');
  ASSERT_TRUE(SetEnvironmentVariableA("CLIPGRANT_TEST_HOME", value.c_str()));
  // Passing nullptr deletes the variable, so its reference must stay in the output as written.
  SetEnvironmentVariableA("CLIPGRANT_TEST_UNSET", nullptr);
  // Prefilled, so the test shows that the output is replaced rather than appended to.
  std::string expanded = "left over";
  // The reference is lowercase; Windows environment names ignore case, so it still matches the
  // variable set above.
  EXPECT_EQ(Win32SystemInfo().ExpandVariables(
                "%clipgrant_test_home%\\jre;%CLIPGRANT_TEST_UNSET%", &expanded),
            0u);
  EXPECT_EQ(expanded, value + "\\jre;%CLIPGRANT_TEST_UNSET%");
  EXPECT_EQ(Win32SystemInfo().ExpandVariables("", &expanded), 0u);
  EXPECT_EQ(expanded, "");
  SetEnvironmentVariableA("CLIPGRANT_TEST_HOME", nullptr);
}

TEST(Win32SystemInfoTest, TwoRegistryViewsWhereTheRegistryKeepsA32BitOne) {
  // 64-bit Windows keeps the 32-bit view of SOFTWARE under Wow6432Node.
  HKEY key = nullptr;
  // KEY_WOW64_64KEY asks for the 64-bit view, so a 32-bit test process is not redirected into
  // Wow6432Node itself.
  const bool kept =
      RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node", 0,
                    KEY_READ | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS;
  if (kept) RegCloseKey(key);
  EXPECT_EQ(Win32SystemInfo().HasTwoRegistryViews(), kept);
}

}  // namespace
}  // namespace clipgrant

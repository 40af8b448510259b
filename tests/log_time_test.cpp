/*
 * Checks FormatLogTime and FormatIsoTime, which take a UTC time and a local time in the same units
 * and show the local date and time with the gap between them as the UTC offset. The cases range
 * from time zero (1601-01-01) to the last second before 2108, and cover leap days and offsets that
 * are positive, negative or a quarter of an hour.
 */
#include "patcher/unattended/log_time.h"

#include <gtest/gtest.h>

#include "tests/doubles/file_times.h"

namespace clipgrant {
namespace {

// One day in the units of the times; 37230 * 10000000 below is 10:20:30, since 10*3600 + 20*60 +
// 30 = 37230 seconds.
constexpr uint64_t kDay = 864000000000;

TEST(LogTime, ShowsTheLocalDateAndTimeWithTheOffsetFromUtc) {
  struct Case {
    uint64_t utc;
    int64_t offset;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, "1601-01-01 00:00:00 UTC+00:00"},
      {kJanuary1980, 0, "1980-01-01 00:00:00 UTC+00:00"},
      {kJanuary2020 + 59 * kDay + 1, 0, "2020-02-29 00:00:00 UTC+00:00"},
      {kJanuary2020 + 60 * kDay, 0, "2020-03-01 00:00:00 UTC+00:00"},
      {kJanuary2020 + 365 * kDay + 37230 * 10000000ULL, 0,
       "2020-12-31 10:20:30 UTC+00:00"},
      // 1900 is no leap year, 2000 is.
      {kJanuary1980 - (365 * 80 + 19 - 59) * kDay, 0,
       "1900-03-01 00:00:00 UTC+00:00"},
      {kJanuary2020 - (365 * 20 + 5 - 59) * kDay, 0,
       "2000-02-29 00:00:00 UTC+00:00"},
      {kJanuary2108 - 1, 0, "2107-12-31 23:59:59 UTC+00:00"},
      {kJanuary2020, 9 * kHour, "2020-01-01 09:00:00 UTC+09:00"},
      {kJanuary2020, -(5 * kHour + kHour / 2), "2019-12-31 18:30:00 UTC-05:30"},
      {kJanuary2020, 13 * kHour + kHour * 3 / 4,
       "2020-01-01 13:45:00 UTC+13:45"},
  };
  for (const Case& c : cases) {
    // Local time is the UTC time plus the offset; -5:30 crosses back into the previous day.
    EXPECT_EQ(FormatLogTime(c.utc, c.utc + c.offset), c.text) << c.text;
    // The report's form holds the same numbers.
    std::string iso = c.text;
    // The ISO form puts T between date and time and drops the 4 characters " UTC", leaving e.g.
    // 2020-01-01T09:00:00+09:00.
    iso[10] = 'T';
    iso.erase(19, 4);
    EXPECT_EQ(FormatIsoTime(c.utc, c.utc + c.offset), iso) << c.text;
  }
}

}  // namespace
}  // namespace clipgrant

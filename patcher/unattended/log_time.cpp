#include "patcher/unattended/log_time.h"

#include <cstdio>

namespace clipgrant {

namespace {

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsPerDay = 86400;

struct Date {
  int64_t year;
  unsigned month;
  unsigned day;
};

// The proleptic Gregorian date `days` after 1601-01-01, the FILETIME epoch,
// which starts a 400-year cycle of the calendar.
Date DateFromDays(int64_t days) {
  const int64_t era = days / 146097;
  const int64_t day_of_era = days % 146097;
  // Counted from March, so that the leap day ends the year.
  const int64_t shifted =
      day_of_era + 306;  // 1601-01-01 is day 306 from 1600-03-01
  const int64_t year_of_era =
      (shifted - shifted / 1460 + shifted / 36524 - shifted / 146096) / 365;
  const int64_t day_of_year =
      shifted - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t month_index = (5 * day_of_year + 2) / 153;  // 0 is March
  const unsigned day =
      static_cast<unsigned>(day_of_year - (153 * month_index + 2) / 5 + 1);
  const unsigned month = static_cast<unsigned>(
      month_index < 10 ? month_index + 3 : month_index - 9);
  const int64_t year = 1600 + era * 400 + year_of_era + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

// The local date and time to the second and the offset from UTC, in the
// order both forms give them, between the separators `format` puts.
std::string Format(const char* format, uint64_t utc, uint64_t local) {
  const int64_t seconds = static_cast<int64_t>(local / kTicksPerSecond);
  const Date date = DateFromDays(seconds / kSecondsPerDay);
  const int64_t second_of_day = seconds % kSecondsPerDay;
  const int64_t offset_minutes =
      (static_cast<int64_t>(local - utc) / kTicksPerSecond) / 60;
  const int64_t offset = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char text[64];
  std::snprintf(
      text, sizeof text, format, static_cast<long long>(date.year), date.month,
      date.day, static_cast<long long>(second_of_day / 3600),
      static_cast<long long>(second_of_day / 60 % 60),
      static_cast<long long>(second_of_day % 60),
      offset_minutes < 0 ? '-' : '+', static_cast<long long>(offset / 60),
      static_cast<long long>(offset % 60));
  return text;
}

}  // namespace

std::string FormatLogTime(uint64_t utc, uint64_t local) {
  return Format("%04lld-%02u-%02u %02lld:%02lld:%02lld UTC%c%02lld:%02lld", utc,
                local);
}

std::string FormatIsoTime(uint64_t utc, uint64_t local) {
  return Format("%04lld-%02u-%02uT%02lld:%02lld:%02lld%c%02lld:%02lld", utc,
                local);
}

}  // namespace clipgrant

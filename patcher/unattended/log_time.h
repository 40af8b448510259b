#pragma once

#include <cstdint>
#include <string>

namespace clipgrant {

// A moment as a log line shows it: the local date and time to the second
// and the offset from UTC, e.g. "2026-12-13 14:05:09 UTC+01:00". Both times
// are FILETIMEs (100 ns ticks since 1601), the same moment in UTC and in
// local time.
std::string FormatLogTime(uint64_t utc, uint64_t local);

// The same moment as ISO 8601 gives it, e.g. "2026-12-13T14:05:09+01:00",
// for the JSON report.
std::string FormatIsoTime(uint64_t utc, uint64_t local);

}  // namespace clipgrant

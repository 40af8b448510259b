#pragma once

#include <cstdint>

namespace clipgrant {

// FILETIMEs (100 ns ticks since 1601, in UTC) that the doubles and the
// tests share: the fake clock's moment, and the bounds of the range an
// MS-DOS time stamp can hold.
constexpr uint64_t kJanuary2020 = 132223104000000000;
constexpr uint64_t kJanuary1980 = 119600064000000000;
constexpr uint64_t kJanuary2108 = 159992928000000000;
constexpr int64_t kHour = 36000000000;

}  // namespace clipgrant

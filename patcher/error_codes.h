#pragma once

#include <cstdint>

namespace clipgrant {

// Windows error codes the program acts on.
constexpr uint32_t kErrorBrokenPipe = 109;
constexpr uint32_t kErrorFilenameTooLong = 206;  // ERROR_FILENAME_EXCED_RANGE
constexpr uint32_t kErrorMoreData = 234;
constexpr uint32_t kErrorNoMoreItems = 259;

// The run-time's own I/O error for a write that did not take all its bytes.
constexpr uint32_t kInOutDiskFull = 101;

}  // namespace clipgrant

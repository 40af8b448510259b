#pragma once

#include <cstdint>
#include <string>

namespace clipgrant {

// What the program calls a Windows error code, in each of the two places
// that show one. Their words differ on purpose: each keeps those its
// readers know.

// The message of an I/O error in the failure report: a Windows error code,
// or kInOutDiskFull for a write that fell short.
std::string InOutErrorMessage(uint32_t code);

// A Windows error as a line of an unattended run names it: "access denied
// (Windows error 5)".
std::string DescribeWindowsError(uint32_t code);

}  // namespace clipgrant

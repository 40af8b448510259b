/*
 * Turns Windows error codes into text for the two kinds of output. InOutErrorMessage maps a few
 * codes to fixed messages and otherwise gives the number. DescribeWindowsError puts a short name
 * before the number for the codes in its table. kInOutDiskFull, the code for a short write, gets
 * its own wording in both.
 */
#include "patcher/windows_errors.h"

#include "patcher/failures.h"
#include "patcher/platform/windows_numbers.h"

namespace clipgrant {

std::string InOutErrorMessage(uint32_t code) {
  switch (code) {
    case kErrorFileNotFound:
      return "File not found";
    case kErrorPathNotFound:
      return "Invalid filename";
    case kErrorTooManyOpenFiles:
      return "Too many open files";
    case kErrorAccessDenied:
      return "File access denied";
    case 100:
      return "Read beyond end of file";
    case kInOutDiskFull:
      return "Disk full";
    case 106:
      return "Invalid numeric input";
    // Any code not listed is shown by its number, e.g. "I/O error 32".
    default:
      return "I/O error " + std::to_string(code);
  }
}

std::string DescribeWindowsError(uint32_t code) {
  struct Name {
    uint32_t code;
    const char* name;
  };
  static constexpr Name kNames[] = {
      {kErrorFileNotFound, "file not found"},
      {kErrorPathNotFound, "path not found"},
      {kErrorAccessDenied, "access denied"},
      {kErrorSharingViolation, "in use by another program"},
      {kErrorLockViolation, "locked by another program"},
      {kErrorDiskFull, "disk full"},
      {kErrorFilenameTooLong, "path too long"},
  };
  // Checked before the table so that the short-write code never appears as a Windows error number.
  if (code == kInOutDiskFull) return "disk full (a write fell short)";
  const std::string number = "Windows error " + std::to_string(code);
  for (const Name& name : kNames) {
    // A code in the table gives, e.g., "access denied (Windows error 5)". Any other code gives
    // only "Windows error N".
    if (name.code == code) return name.name + (" (" + number + ")");
  }
  return number;
}

}  // namespace clipgrant

#include "patcher/failures.h"

#include "patcher/platform/windows_numbers.h"
#include "patcher/return_address.h"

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
    default:
      return "I/O error " + std::to_string(code);
  }
}

EInOutError::EInOutError(uint32_t code, const void* address)
    : Failure(InOutErrorMessage(code), address), code_(code) {}

CLIPGRANT_NOINLINE void RaiseInOutError(uint32_t code) {
  throw EInOutError(code, CLIPGRANT_RETURN_ADDRESS());
}

CLIPGRANT_NOINLINE void RaiseRegistryError(const std::string& message) {
  throw ERegistryException(message, CLIPGRANT_RETURN_ADDRESS());
}

}  // namespace clipgrant

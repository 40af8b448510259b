/*
 * Throws the program's failures: an I/O error's message comes from its Windows code, and the raise
 * helpers pass their return address, which the failure report turns into a module offset.
 */
#include "patcher/failures.h"

#include "patcher/return_address.h"
#include "patcher/windows_errors.h"

namespace clipgrant {

EInOutError::EInOutError(uint32_t code, const void* address)
    : Failure(InOutErrorMessage(code), address), code_(code) {}

CLIPGRANT_NOINLINE void RaiseInOutError(uint32_t code) {
  throw EInOutError(code, CLIPGRANT_RETURN_ADDRESS());
}

CLIPGRANT_NOINLINE void RaiseRegistryError(const std::string& message) {
  throw ERegistryException(message, CLIPGRANT_RETURN_ADDRESS());
}

}  // namespace clipgrant

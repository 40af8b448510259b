#pragma once

#include <cstddef>
#include <cstdint>

namespace clipgrant {

// Decodes the fleet machine of FuzzUnattended twice and runs its runs on
// both, on the second with --json; see the source for the invariants.
void FuzzReports(const uint8_t* data, size_t size);

}  // namespace clipgrant

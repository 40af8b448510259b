#pragma once

#include <cstddef>
#include <cstdint>

namespace clipgrant {

// Decodes a fleet machine from the input (a reading of its own, from the
// first byte) and runs a few unattended runs on it in a row, checking what
// each one prints and changes; see the source for the invariants.
void FuzzUnattended(const uint8_t* data, size_t size);

}  // namespace clipgrant

/*
 * Discards standard input through the next line end, reading up to 128 bytes at a time.
 */
#include "patcher/text/std_input.h"

#include <cstring>

#include "patcher/failures.h"
#include "patcher/platform/windows_numbers.h"

namespace clipgrant {

void SkipInputLine(StdHandles& handles) {
  char buffer[128];
  for (;;) {
    uint32_t read = 0;
    const uint32_t error = handles.ReadInput(buffer, sizeof buffer, &read);
    if (error == kErrorBrokenPipe) return;
    if (error != 0) RaiseInOutError(error);
    if (read == 0) return;
    // Bytes after the line end in the same read are discarded as well.
    if (std::memchr(buffer, '\n', read) != nullptr) return;
  }
}

}  // namespace clipgrant

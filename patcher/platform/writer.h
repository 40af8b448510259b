#pragma once

#include <cstdint>

namespace clipgrant {

// Something that takes raw bytes: an open file or a standard handle.
class Writer {
 public:
  virtual ~Writer() = default;

  // Returns the Windows error code, 0 on success; `written` tells how many
  // bytes went out, which on success may still be fewer than asked.
  virtual uint32_t Write(const char* data, uint32_t size,
                         uint32_t* written) = 0;
};

}  // namespace clipgrant

#pragma once

#include "patcher/platform/std_handles.h"

namespace clipgrant {

// The handles belong to the process and are closed when it ends.
class Win32StdHandles : public StdHandles {
 public:
  bool Exists(StdStream stream) override;
  bool IsCharacterDevice(StdStream stream) override;
  uint32_t Write(StdStream stream, const char* data, uint32_t size,
                 uint32_t* written) override;
  uint32_t ReadInput(char* data, uint32_t size, uint32_t* read) override;
};

}  // namespace clipgrant

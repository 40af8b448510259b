#pragma once

#include <cstdint>

#include "patcher/platform/writer.h"

namespace clipgrant {

enum class StdStream { kInput, kOutput, kError };

// The process's standard handles. Results are Windows error codes, 0 on
// success.
class StdHandles {
 public:
  virtual ~StdHandles() = default;

  // Whether the process has the handle at all: a program that Windows
  // starts without standard handles (a service, a scheduled task, an
  // installer's custom action) has none, and every write to it fails.
  virtual bool Exists(StdStream stream) = 0;
  // A console or another character device, as opposed to a file or a pipe.
  virtual bool IsCharacterDevice(StdStream stream) = 0;
  virtual uint32_t Write(StdStream stream, const char* data, uint32_t size,
                         uint32_t* written) = 0;
  // Zero bytes read on success means the end of the input.
  virtual uint32_t ReadInput(char* data, uint32_t size, uint32_t* read) = 0;
};

// Standard output or standard error as a Writer.
class StdStreamWriter : public Writer {
 public:
  StdStreamWriter(StdHandles& handles, StdStream stream)
      : handles_(handles), stream_(stream) {}

  uint32_t Write(const char* data, uint32_t size, uint32_t* written) override {
    return handles_.Write(stream_, data, size, written);
  }

 private:
  StdHandles& handles_;
  StdStream stream_;
};

}  // namespace clipgrant

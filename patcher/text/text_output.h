#pragma once

#include <cstddef>
#include <string_view>

#include "patcher/platform/writer.h"

namespace clipgrant {

// Buffered text output with CR LF line ends. Bytes collect in a 128-byte
// buffer that is written out each time it fills up; in write-through mode
// (a console) every statement also writes out what it left in the buffer,
// so each piece of text reaches the screen in the colour of its moment.
// A failed or short write raises an I/O error and drops the buffer.
class TextOutput {
 public:
  static constexpr size_t kBufferSize = 128;

  TextOutput(Writer& writer, bool write_through)
      : writer_(writer), write_through_(write_through) {}

  void Write(std::string_view text);
  void WriteLine(std::string_view text);
  void Flush();
  // The line and its end in one write of their own, after whatever the
  // buffer holds, however long the line: a reader of the output never sees
  // part of it.
  void WriteWholeLine(std::string_view text);

 private:
  void Put(std::string_view text);
  // One write; a failed or short one raises an I/O error.
  void WriteOut(const char* data, size_t size);
  void EndStatement();

  Writer& writer_;
  bool write_through_;
  char buffer_[kBufferSize];
  size_t used_ = 0;
};

}  // namespace clipgrant

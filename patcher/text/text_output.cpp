/*
 * Buffers text and passes it to a Writer, once per full buffer, once per statement in
 * write-through mode, or once per whole line.
 */
#include "patcher/text/text_output.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "patcher/failures.h"

namespace clipgrant {

void TextOutput::Write(std::string_view text) {
  Put(text);
  EndStatement();
}

void TextOutput::WriteLine(std::string_view text) {
  Put(text);
  Put("\r\n");
  EndStatement();
}

void TextOutput::WriteWholeLine(std::string_view text) {
  Flush();
  std::string line(text);
  line += "\r\n";
  WriteOut(line.data(), line.size());
}

void TextOutput::Flush() {
  if (used_ == 0) return;
  const size_t size = used_;
  // Emptied before the write, so a write that raises leaves nothing to send again.
  used_ = 0;
  WriteOut(buffer_, size);
}

void TextOutput::WriteOut(const char* data, size_t size) {
  uint32_t written = 0;
  const uint32_t count = static_cast<uint32_t>(size);
  const uint32_t error = writer_.Write(data, count, &written);
  if (error != 0) RaiseInOutError(error);
  // A short write is reported as a full disk.
  if (written != count) RaiseInOutError(kInOutDiskFull);
}

void TextOutput::Put(std::string_view text) {
  while (!text.empty()) {
    // Example: with 100 bytes used and 60 to put, 28 fill the buffer, it flushes, and the other 32
    // start it anew.
    const size_t chunk = std::min(text.size(), kBufferSize - used_);
    std::memcpy(buffer_ + used_, text.data(), chunk);
    used_ += chunk;
    text.remove_prefix(chunk);
    if (used_ == kBufferSize) Flush();
  }
}

void TextOutput::EndStatement() {
  if (write_through_) Flush();
}

}  // namespace clipgrant

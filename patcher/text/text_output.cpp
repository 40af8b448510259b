#include "patcher/text/text_output.h"

#include <algorithm>
#include <cstring>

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

void TextOutput::Flush() {
  if (used_ == 0) return;
  const uint32_t size = static_cast<uint32_t>(used_);
  used_ = 0;
  uint32_t written = 0;
  const uint32_t error = writer_.Write(buffer_, size, &written);
  if (error != 0) RaiseInOutError(error);
  if (written != size) RaiseInOutError(kInOutDiskFull);
}

void TextOutput::Put(std::string_view text) {
  while (!text.empty()) {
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

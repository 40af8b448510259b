#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "patcher/platform/file_system.h"
#include "patcher/text/text_output.h"
#include "patcher/platform/writer.h"

namespace clipgrant {

// Text appended to an existing file, all or nothing: unless Keep is called
// once everything has succeeded, the destructor cuts the file back to the
// length it had when it was opened, so a failed append never leaves half a
// block behind. Failures raise I/O errors.
class AppendingTextFile : private Writer {
 public:
  // Paths longer than Windows' 259 characters are refused before any file
  // access.
  AppendingTextFile(FileSystem& files, std::string path);
  ~AppendingTextFile() override;
  AppendingTextFile(const AppendingTextFile&) = delete;
  AppendingTextFile& operator=(const AppendingTextFile&) = delete;

  // Opens the file, which must exist, for writing after its present end.
  void Open();
  void WriteLine(std::string_view text) { text_.WriteLine(text); }
  void Flush() { text_.Flush(); }
  // Writes out what the buffer holds and closes the handle.
  void Close();
  void Keep() { kept_ = true; }

 private:
  uint32_t Write(const char* data, uint32_t size, uint32_t* written) override;
  void Restore() noexcept;

  FileSystem& files_;
  std::string path_;
  TextOutput text_;
  std::unique_ptr<File> file_;
  uint64_t original_size_ = 0;
  bool opened_ = false;
  bool kept_ = false;
};

}  // namespace clipgrant

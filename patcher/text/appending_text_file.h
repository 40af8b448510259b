#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "patcher/platform/file_system.h"
#include "patcher/text/text_output.h"

namespace clipgrant {

// Text appended to an existing file, all or nothing: unless Commit is called
// once everything has succeeded, the destructor cuts the file back to the
// length it had when it was opened, so a failed append leaves no part of
// its text behind. Should Windows refuse that undo as well, the file keeps
// what was written; see Restore. Failures raise I/O errors.
class AppendingTextFile {
 public:
  // Paths longer than Windows' 259 characters are refused before any file
  // access.
  AppendingTextFile(FileSystem& files, std::string path);
  ~AppendingTextFile();
  AppendingTextFile(const AppendingTextFile&) = delete;
  AppendingTextFile& operator=(const AppendingTextFile&) = delete;

  // Opens the file, which must exist, for writing after its present end.
  void Open();
  void Write(std::string_view text) { text_->Write(text); }
  // Writes out what the buffer holds and closes the file.
  void Close();
  // Keeps what was appended.
  void Commit() { committed_ = true; }

 private:
  void Restore() noexcept;

  FileSystem& files_;
  std::string path_;
  std::unique_ptr<File> file_;
  std::optional<TextOutput> text_;  // over file_, while it is open
  uint64_t original_size_ = 0;
  bool opened_ = false;
  bool committed_ = false;
};

// Appends `text` to the existing file at `path`, all or nothing.
// `announce` runs once the file holds the whole text and is closed; should
// it raise, the append is undone. Every failure is raised, and leaves the
// file as it was.
void AppendAllOrNothing(FileSystem& files, const std::string& path,
                        std::string_view text,
                        const std::function<void()>& announce);

}  // namespace clipgrant

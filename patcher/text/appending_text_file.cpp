#include "patcher/text/appending_text_file.h"

#include <utility>

#include "patcher/failures.h"
#include "patcher/platform/windows_numbers.h"

namespace clipgrant {

AppendingTextFile::AppendingTextFile(FileSystem& files, std::string path)
    : files_(files), path_(std::move(path)) {
  if (path_.size() >= kMaxPath) RaiseInOutError(kErrorFilenameTooLong);
}

AppendingTextFile::~AppendingTextFile() {
  if (opened_ && !committed_) Restore();
}

void AppendingTextFile::Open() {
  uint32_t error = 0;
  std::unique_ptr<File> file = files_.Open(path_, FileAccess::kAppend, &error);
  if (!file) RaiseInOutError(error);
  // Nothing is written yet: should the size or the seek fail, closing the
  // file is all there is to undo.
  error = file->GetSize(&original_size_);
  if (error == 0) error = file->SetPosition(original_size_);
  if (error != 0) RaiseInOutError(error);
  file_ = std::move(file);
  text_.emplace(*file_, /*write_through=*/false);
  opened_ = true;
}

void AppendingTextFile::Close() {
  text_->Flush();
  text_.reset();
  const uint32_t error = std::exchange(file_, nullptr)->Close();
  if (error != 0) RaiseInOutError(error);
}

// The undo raises nothing: a failure is on its way out already, and that
// is the one to report. When Windows refuses the undo itself, it is given
// up without a word, and the file keeps what reached it: part of the text
// when a write failed, all of it when the file had been closed.
void AppendingTextFile::Restore() noexcept {
  try {
    std::unique_ptr<File> file = std::move(file_);
    if (!file) {
      // Closed already: the failure came after the close.
      uint32_t error = 0;
      file = files_.Open(path_, FileAccess::kAppend, &error);
      if (!file) return;  // cannot be opened again: given up
    }
    // A refused cut is given up too; the handle is closed either way.
    file->Truncate(original_size_);
    file->Close();
  } catch (...) {
    // No memory for the file opened again: given up as well.
  }
}

void AppendAllOrNothing(FileSystem& files, const std::string& path,
                        std::string_view text,
                        const std::function<void()>& announce) {
  AppendingTextFile file(files, path);
  file.Open();
  file.Write(text);
  // The order matters. The file is closed first, so that the announcement
  // comes only once every byte reached it; the append is committed only
  // after the announcement is out, so that one that cannot be made still
  // undoes an append that is closed already.
  file.Close();
  announce();
  file.Commit();
}

}  // namespace clipgrant

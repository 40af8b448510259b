#include "patcher/text/appending_text_file.h"

#include <utility>

#include "patcher/failures.h"
#include "patcher/platform/windows_numbers.h"

namespace clipgrant {

AppendingTextFile::AppendingTextFile(FileSystem& files, std::string path)
    : files_(files), path_(std::move(path)), text_(*this, false) {
  if (path_.size() >= kMaxPath) RaiseInOutError(kErrorFilenameTooLong);
}

AppendingTextFile::~AppendingTextFile() {
  if (opened_ && !kept_) Restore();
}

void AppendingTextFile::Open() {
  uint32_t error = 0;
  std::unique_ptr<File> file = files_.OpenExisting(path_, &error);
  if (!file) RaiseInOutError(error);
  error = file->GetSize(&original_size_);
  if (error == 0) error = file->SetPosition(original_size_);
  if (error != 0) RaiseInOutError(error);
  file_ = std::move(file);
  opened_ = true;
}

void AppendingTextFile::Close() {
  text_.Flush();
  const uint32_t error = std::exchange(file_, nullptr)->Close();
  if (error != 0) RaiseInOutError(error);
}

uint32_t AppendingTextFile::Write(const char* data, uint32_t size,
                                  uint32_t* written) {
  return file_->Write(data, size, written);
}

void AppendingTextFile::Restore() noexcept {
  try {
    std::unique_ptr<File> file = std::move(file_);
    if (!file) {
      // Closed already: the failure came after the close.
      uint32_t error = 0;
      file = files_.OpenExisting(path_, &error);
      if (!file) return;
    }
    file->Truncate(original_size_);
    file->Close();
  } catch (...) {
    // Nothing more can be done for the file; the failure that led here is
    // the one to report.
  }
}

}  // namespace clipgrant

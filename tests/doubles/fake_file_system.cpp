#include "tests/doubles/fake_file_system.h"

#include <algorithm>
#include <utility>

#include "patcher/platform/windows_numbers.h"
#include "tests/doubles/text_case.h"

namespace clipgrant {

class FakeFile : public File {
 public:
  FakeFile(FakeFileSystem& files, std::string key)
      : files_(files), key_(std::move(key)) {
    ++files_.open_files_;
    ++files_.open_handles_[key_];
  }
  ~FakeFile() override { Close(); }

  // Every call on a closed handle fails, as on Windows.
  uint32_t Write(const char* data, uint32_t size, uint32_t* written) override {
    *written = 0;
    const Fault fault = files_.faults_.Next(Call::kFileWrite);
    if (!open_) return kErrorInvalidHandle;
    if (fault.error != 0) return fault.error;
    const uint32_t count = std::min(size, fault.limit.value_or(size));
    std::string& content = Node().content;
    if (content.size() < position_) content.resize(position_, '\0');
    content.replace(position_, count, data, count);
    position_ += count;
    files_.writes.emplace_back(data, count);
    *written = count;
    return 0;
  }

  uint32_t GetSize(uint64_t* size) override {
    if (const uint32_t error = Check(Call::kFileGetSize)) return error;
    *size = Node().content.size();
    return 0;
  }

  uint32_t SetPosition(uint64_t offset) override {
    if (const uint32_t error = Check(Call::kFileSetPosition)) return error;
    position_ = offset;
    return 0;
  }

  uint32_t Truncate(uint64_t length) override {
    if (const uint32_t error = Check(Call::kFileTruncate)) return error;
    Node().content.resize(length, '\0');
    position_ = length;
    return 0;
  }

  uint32_t Close() override {
    if (!open_) return 0;
    open_ = false;
    --files_.open_files_;
    if (--files_.open_handles_[key_] == 0) files_.open_handles_.erase(key_);
    return files_.faults_.Next(Call::kFileClose).error;
  }

 private:
  // The call counted, then its error: a closed handle's or an injected one.
  uint32_t Check(Call call) {
    const uint32_t error = files_.faults_.Next(call).error;
    return open_ ? error : kErrorInvalidHandle;
  }
  FakeNode& Node() { return files_.nodes_[key_]; }

  FakeFileSystem& files_;
  std::string key_;
  uint64_t position_ = 0;
  bool open_ = true;
};

std::string FakeFileSystem::KeyOf(const std::string& path) {
  std::string key;
  for (char c : Lower(path)) {
    if (c == '/') c = '\\';
    if (c == '\\' && !key.empty() && key.back() == '\\') continue;
    key += c;
  }
  if (key.size() > 1 && key.back() == '\\') key.pop_back();
  return key;
}

FakeNode& FakeFileSystem::AddDirectory(const std::string& path) {
  const std::string key = KeyOf(path);
  const size_t slash = key.rfind('\\');
  if (slash != std::string::npos && slash > 0) AddDirectory(key.substr(0, slash));
  FakeNode& node = nodes_[key];
  node.directory = true;
  return node;
}

FakeNode& FakeFileSystem::AddFile(const std::string& path,
                                  const std::string& content) {
  const std::string key = KeyOf(path);
  const size_t slash = key.rfind('\\');
  if (slash != std::string::npos && slash > 0) AddDirectory(key.substr(0, slash));
  FakeNode& node = nodes_[key];
  node = FakeNode{};
  node.content = content;
  return node;
}

FakeNode* FakeFileSystem::Find(const std::string& path) {
  const auto node = nodes_.find(KeyOf(path));
  return node == nodes_.end() ? nullptr : &node->second;
}

void FakeFileSystem::Remove(const std::string& path) {
  nodes_.erase(KeyOf(path));
}

bool FakeFileSystem::GetAttributes(const std::string& path,
                                   uint32_t* attributes) {
  ++calls_;
  if (faults_.Next(Call::kGetAttributes).error != 0) return false;
  const FakeNode* node = Find(path);
  if (node == nullptr) return false;
  *attributes =
      node->directory ? kFileAttributeDirectory : kFileAttributeArchive;
  return true;
}

bool FakeFileSystem::FindFirst(const std::string& path, FoundFile* found) {
  ++calls_;
  if (faults_.Next(Call::kFindFirst).error != 0) return false;
  const FakeNode* node = Find(path);
  if (node == nullptr) return false;
  found->attributes =
      node->directory ? kFileAttributeDirectory : kFileAttributeArchive;
  found->last_write_time = node->last_write_time;
  return true;
}

bool FakeFileSystem::ToLocalFileTime(uint64_t utc, uint64_t* local) {
  ++calls_;
  if (faults_.Next(Call::kToLocalFileTime).error != 0) return false;
  *local = utc + static_cast<uint64_t>(local_offset);
  return true;
}

bool FakeFileSystem::FitsDosDateTime(uint64_t local) {
  ++calls_;
  if (faults_.Next(Call::kFitsDosDateTime).error != 0) return false;
  return local >= kJanuary1980 && local < kJanuary2108;
}

std::unique_ptr<File> FakeFileSystem::OpenExisting(const std::string& path,
                                                   uint32_t* error) {
  ++calls_;
  *error = faults_.Next(Call::kFileOpen).error;
  if (*error != 0) return nullptr;
  const std::string key = KeyOf(path);
  const auto node = nodes_.find(key);
  if (node == nodes_.end()) {
    *error = kErrorFileNotFound;
  } else if (node->second.directory || node->second.read_only) {
    *error = kErrorAccessDenied;
  } else if (node->second.held_by_other_process || open_handles_.count(key)) {
    // Our own open shares reading only, so a second open for writing is
    // refused as well.
    *error = kErrorSharingViolation;
  }
  if (*error != 0) return nullptr;
  return std::make_unique<FakeFile>(*this, key);
}

}  // namespace clipgrant

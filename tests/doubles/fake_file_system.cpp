/*
 * An in-memory drive for tests. KeyOf turns every path into a lower-case key joined by '\', and
 * that key indexes the map of FakeNode entries. Each FileSystem call counts itself, asks the
 * FaultPlan for an injected error for its normalized key or keys, and then applies Windows-style
 * rules for missing paths, directories, read-only files and sharing. Open hands out FakeFile
 * handles, which read and write the node's content directly and register in open_handles_ per key,
 * so Open, Replace and DeleteFileAt can see that a key is in use.
 */
#include "tests/doubles/fake_file_system.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "patcher/ascii_case.h"
#include "patcher/platform/windows_numbers.h"
#include "tests/doubles/test_windows_numbers.h"

namespace clipgrant {

namespace {

// Directories report the directory bit and files the archive bit, to which the read-only bit and
// any stored hidden or system marks are added.
uint32_t AttributesOf(const FakeNode& node) {
  return (node.directory ? kFileAttributeDirectory : kFileAttributeArchive) |
         (node.read_only ? kFileAttributeReadOnly : 0) | node.marks;
}

}  // namespace

// A handle on one node with its own position: two handles on the same file move independently. The
// destructor calls Close, so a handle that is dropped without closing still releases its open
// count.
class FakeFile : public File {
 public:
  FakeFile(FakeFileSystem& files, std::string key, FileAccess access)
      : files_(files), key_(std::move(key)), access_(access) {
    ++files_.open_files_;
    // Counted per key, so several read handles on one file can coexist, and IsOpen stays true
    // until the last of them closes.
    ++files_.open_handles_[key_];
  }
  ~FakeFile() override { Close(); }

  // Every call on a closed handle fails, as on Windows.
  uint32_t Write(const char* data, uint32_t size, uint32_t* written) override {
    *written = 0;
    // The plan is consulted before the open check, as in Check, so a call on a closed handle still
    // uses up its planned fault.
    const Fault fault = files_.faults_.Next(Call::kFileWrite, {key_});
    if (!open_) return kErrorInvalidHandle;
    if (fault.error != 0) return fault.error;
    if (access_ == FileAccess::kRead) return kErrorAccessDenied;
    // A log handle appends: every write first moves to the current end, wherever the position was.
    if (access_ == FileAccess::kLog) position_ = Node().content.size();
    // A fault's limit makes a short write that still succeeds: with size 10 and limit 4, four
    // bytes are stored and reported written.
    const uint32_t count = std::min(size, fault.limit.value_or(size));
    std::string& content = Node().content;
    // A position set past the end leaves a gap, which is filled with NULs first: with content of 3
    // bytes and position 5, two NULs precede the data.
    if (content.size() < position_) content.resize(position_, '\0');
    // This overwrites count bytes from the position and lengthens the string when the write runs
    // past its end.
    content.replace(position_, count, data, count);
    position_ += count;
    files_.writes.emplace_back(data, count);
    *written = count;
    return 0;
  }

  uint32_t Read(char* data, uint32_t size, uint32_t* read) override {
    *read = 0;
    // The requested size is recorded even when the call then fails.
    files_.reads.push_back(size);
    if (const uint32_t error = Check(Call::kFileRead)) return error;
    // Create and log handles are write-only.
    if (access_ == FileAccess::kCreate || access_ == FileAccess::kLog) {
      return kErrorAccessDenied;
    }
    const std::string& content = Node().content;
    // At or past the end, the read succeeds with zero bytes, which signals end of file.
    if (position_ >= content.size()) return 0;
    // With content of 10 bytes, position 7 and size 8, three bytes are read.
    const size_t count = std::min<size_t>(size, content.size() - position_);
    content.copy(data, count, position_);
    position_ += count;
    *read = static_cast<uint32_t>(count);
    return 0;
  }

  uint32_t GetIdentity(FileIdentity* identity) override {
    if (const uint32_t error = Check(Call::kFileIdentity)) return error;
    *identity = FileIdentity{kFakeVolume, Node().index};
    return 0;
  }

  uint32_t GetSize(uint64_t* size) override {
    if (const uint32_t error = Check(Call::kFileGetSize)) return error;
    *size = Node().content.size();
    return 0;
  }

  uint32_t SetPosition(uint64_t offset) override {
    if (const uint32_t error = Check(Call::kFileSetPosition)) return error;
    // The offset is not checked against the size; a later Write fills the gap, and a later Read
    // returns zero bytes.
    position_ = offset;
    return 0;
  }

  uint32_t Truncate(uint64_t length) override {
    if (const uint32_t error = Check(Call::kFileTruncate)) return error;
    // A larger length extends the file with NULs, and the position moves to the new length in
    // either case.
    Node().content.resize(length, '\0');
    position_ = length;
    return 0;
  }

  uint32_t Close() override {
    // Only the first Close releases the handle and draws a planned fault; later calls succeed
    // without consulting the plan.
    if (!open_) return 0;
    open_ = false;
    --files_.open_files_;
    // The entry is erased at zero, so IsOpen means at least one live handle.
    if (--files_.open_handles_[key_] == 0) files_.open_handles_.erase(key_);
    // The handle is already released when the plan reports a close error.
    return files_.faults_.Next(Call::kFileClose, {key_}).error;
  }

 private:
  // The call counted, then its error: a closed handle's or an injected one.
  uint32_t Check(Call call) {
    const uint32_t error = files_.faults_.Next(call, {key_}).error;
    return open_ ? error : kErrorInvalidHandle;
  }
  // The node is looked up by key on every call; the handle holds no reference into the map.
  FakeNode& Node() { return files_.nodes_[key_]; }

  FakeFileSystem& files_;
  std::string key_;
  FileAccess access_;
  uint64_t position_ = 0;
  bool open_ = true;
};

// Example: "C:/Tools/./a\..\B.txt\" yields parts c:, tools, ., a, .., b.txt and an empty part,
// which gives "c:\tools\b.txt".
std::string FakeFileSystem::KeyOf(const std::string& path) {
  // Put together in one string, with no list of parts: every call on the
  // drive looks a path up here, and the fuzzer makes many.
  const std::string lower = AsciiLower(path);
  std::string key;
  size_t parts = 0;
  // The condition uses <= so that the text after the last separator is taken as a part; an empty
  // part from a trailing or repeated separator is skipped.
  for (size_t start = 0; start <= lower.size();) {
    size_t end = lower.find_first_of("\\/", start);
    if (end == std::string::npos) end = lower.size();
    const std::string_view part(lower.data() + start, end - start);
    if (part == "..") {
      // The count of parts keeps the drive: "c:\.." stays "c:".
      if (parts > 1) {  // never above the drive
        key.erase(key.rfind('\\'));
        --parts;
      }
    } else if (!part.empty() && part != ".") {
      if (parts++ > 0) key += '\\';
      key += part;
    }
    start = end + 1;
  }
  return key;
}

// Parents are made by recursing through AddDirectory. An existing entry at the key is reset to a
// fresh node with a new index, and a freed index is taken last-freed first when reuse is on.
FakeNode& FakeFileSystem::NewNode(const std::string& key) {
  const size_t slash = key.rfind('\\');
  if (slash != std::string::npos && slash > 0)
    AddDirectory(key.substr(0, slash));
  FakeNode& node = nodes_[key];
  node = FakeNode{};
  if (reuse_freed_indexes && !freed_indexes_.empty()) {
    node.index = freed_indexes_.back();
    freed_indexes_.pop_back();
  } else {
    node.index = next_index_++;
  }
  return node;
}

// For "c:\x\y.txt", a directory at c:\x gives file not found, while no entry there, or a file
// there, gives path not found. A key without '\' always gives path not found.
uint32_t FakeFileSystem::NotFound(const std::string& path) {
  const std::string key = KeyOf(path);
  const size_t slash = key.rfind('\\');
  const FakeNode* folder =
      slash == std::string::npos ? nullptr : Find(key.substr(0, slash));
  return folder != nullptr && folder->directory ? kErrorFileNotFound
                                                : kErrorPathNotFound;
}

FakeNode& FakeFileSystem::AddDirectory(const std::string& path) {
  const std::string key = KeyOf(path);
  const auto existing = nodes_.find(key);
  // An existing directory is returned untouched, but a file at the same path is replaced by a new
  // directory.
  if (existing != nodes_.end() && existing->second.directory) {
    return existing->second;
  }
  FakeNode& node = NewNode(key);
  node.directory = true;
  return node;
}

FakeNode& FakeFileSystem::AddFile(const std::string& path,
                                  const std::string& content) {
  FakeNode& node = NewNode(KeyOf(path));
  node.content = content;
  return node;
}

FakeNode* FakeFileSystem::Find(const std::string& path) {
  return FindKey(KeyOf(path));
}

FakeNode* FakeFileSystem::FindKey(const std::string& key) {
  const auto node = nodes_.find(key);
  return node == nodes_.end() ? nullptr : &node->second;
}

void FakeFileSystem::Remove(const std::string& path) {
  // Unlike DeleteFileAt, this neither counts a call, consults the plan nor frees the index for
  // reuse.
  nodes_.erase(KeyOf(path));
}

uint32_t FakeFileSystem::GetAttributes(const std::string& path,
                                       uint32_t* attributes) {
  // The count rises before the fault is checked, so failed calls are counted too.
  ++calls_;
  const std::string key = KeyOf(path);
  if (const uint32_t error = faults_.Next(Call::kGetAttributes, {key}).error) {
    return error;
  }
  const FakeNode* node = FindKey(key);
  if (node == nullptr) return NotFound(path);
  *attributes = AttributesOf(*node);
  return 0;
}

uint32_t FakeFileSystem::SetAttributes(const std::string& path,
                                       uint32_t attributes) {
  ++calls_;
  const std::string key = KeyOf(path);
  if (const uint32_t error = faults_.Next(Call::kSetAttributes, {key}).error) {
    return error;
  }
  FakeNode* node = FindKey(key);
  if (node == nullptr) return kErrorFileNotFound;
  // Only the read-only bit and the hidden and system marks are stored; the directory and archive
  // bits come from AttributesOf.
  node->read_only = (attributes & kFileAttributeReadOnly) != 0;
  node->marks = attributes & (kFileAttributeHidden | kFileAttributeSystem);
  return 0;
}

bool FakeFileSystem::FindFirst(const std::string& path, FoundFile* found) {
  ++calls_;
  const std::string key = KeyOf(path);
  // An injected error shows only as false; the caller gets no error code.
  if (faults_.Next(Call::kFindFirst, {key}).error != 0) return false;
  const FakeNode* node = FindKey(key);
  if (node == nullptr) return false;
  found->attributes = AttributesOf(*node);
  found->last_write_time = node->last_write_time;
  return true;
}

std::unique_ptr<File> FakeFileSystem::Open(const std::string& path,
                                           FileAccess access, uint32_t* error) {
  ++calls_;
  const std::string key = KeyOf(path);
  *error = faults_.Next(Call::kFileOpen, {key}).error;
  if (*error != 0) return nullptr;
  const auto node = nodes_.find(key);
  const size_t slash = key.rfind('\\');
  const FakeNode* folder =
      slash == std::string::npos ? nullptr : FindKey(key.substr(0, slash));
  const bool creates =
      access == FileAccess::kCreate || access == FileAccess::kLog;
  // A missing file fails when it is opened for reading; creating one needs an existing directory
  // as its parent.
  if (node == nodes_.end()) {
    if (!creates) {
      *error = kErrorFileNotFound;
    } else if (folder == nullptr || !folder->directory) {
      *error = kErrorPathNotFound;
    }
  } else if (node->second.directory ||
             (node->second.read_only && access != FileAccess::kRead)) {
    *error = kErrorAccessDenied;
  } else if (node->second.locked_by_other_process ||
             (access != FileAccess::kRead &&
              (node->second.held_by_other_process ||
               node->second.written_by_other_process || IsOpen(key)))) {
    // As Windows decides: each side's access must be shared by the other.
    // An open for reading shares reading and writing; our opens for writing
    // share reading only, so neither a writer elsewhere nor a second open
    // of ours for writing gets along with them.
    *error = kErrorSharingViolation;
  }
  if (*error != 0) return nullptr;
  // The node is made only after every check passes, so a failed open leaves the drive unchanged.
  if (node == nodes_.end() && creates) NewNode(key);
  // Create empties an existing file, while log keeps its content for appending.
  if (access == FileAccess::kCreate) nodes_[key].content.clear();
  return std::make_unique<FakeFile>(*this, key, access);
}

uint32_t FakeFileSystem::Replace(const std::string& path,
                                 const std::string& replacement,
                                 const std::string& backup) {
  ++calls_;
  const std::string key = KeyOf(path);
  const std::string new_key = KeyOf(replacement);
  const std::string backup_key = KeyOf(backup);
  // The fault is drawn first, but a missing file or sharing conflict below returns before it is
  // applied.
  const uint32_t fault =
      faults_.Next(Call::kFileReplace, {key, new_key, backup_key}).error;
  const auto old_node = nodes_.find(key);
  const auto new_node = nodes_.find(new_key);
  if (old_node == nodes_.end() || new_node == nodes_.end()) {
    return kErrorFileNotFound;
  }
  if (old_node->second.read_only || old_node->second.held_by_other_process ||
      old_node->second.locked_by_other_process ||
      old_node->second.written_by_other_process || IsOpen(key) ||
      IsOpen(new_key)) {
    return kErrorSharingViolation;
  }
  // This injected error is the only one that changes the drive: the old file moves to the backup
  // key, and the replacement stays where it was.
  if (fault == kErrorUnableToMoveReplacement2) {
    // The old file went to the backup, the new one could not follow it.
    nodes_[backup_key] = old_node->second;
    nodes_.erase(key);
  }
  if (fault != 0) return fault;
  // A copy is taken before nodes_[key] is overwritten.
  FakeNode replaced = old_node->second;
  FakeNode& node = nodes_[key];
  node = new_node->second;
  // Read-only and security come from the old file; content, marks and index come from the
  // replacement.
  node.read_only = replaced.read_only;
  node.security = replaced.security;
  nodes_[backup_key] = replaced;
  nodes_.erase(new_key);
  return 0;
}

uint32_t FakeFileSystem::RenameFile(const std::string& from,
                                    const std::string& to) {
  ++calls_;
  const std::string from_key = KeyOf(from);
  const std::string to_key = KeyOf(to);
  if (const uint32_t error =
          faults_.Next(Call::kFileRename, {from_key, to_key}).error) {
    return error;
  }
  const auto node = nodes_.find(from_key);
  if (node == nodes_.end()) return kErrorFileNotFound;
  if (nodes_.count(to_key) != 0) return kErrorAlreadyExists;
  // The node moves with its index, so its identity survives the rename; an existing target is
  // refused.
  nodes_[to_key] = node->second;
  nodes_.erase(from_key);
  return 0;
}

uint32_t FakeFileSystem::DeleteFileAt(const std::string& path) {
  ++calls_;
  const std::string key = KeyOf(path);
  if (const uint32_t error = faults_.Next(Call::kFileDelete, {key}).error) {
    return error;
  }
  const auto node = nodes_.find(key);
  if (node == nodes_.end()) return kErrorFileNotFound;
  // Checks run in this order: missing, read-only, then open.
  if (node->second.read_only) return kErrorAccessDenied;
  if (IsOpen(key)) return kErrorSharingViolation;
  // The index is kept so that NewNode can give it out again when reuse is on.
  freed_indexes_.push_back(node->second.index);
  nodes_.erase(node);
  return 0;
}

}  // namespace clipgrant

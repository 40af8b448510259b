#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "patcher/platform/file_system.h"
#include "tests/doubles/fault_plan.h"
#include "tests/doubles/file_times.h"

namespace clipgrant {

struct FakeNode {
  bool directory = false;
  std::string content;
  uint64_t last_write_time = kJanuary2020;
  uint64_t index = 0;  // its identity on the drive, given when it is made
  bool read_only = false;
  bool held_by_other_process = false;    // open elsewhere without write sharing
  bool locked_by_other_process = false;  // open elsewhere, sharing nothing
  // Open elsewhere for writing, sharing reading and writing, as a program
  // that keeps the file open to edit it.
  bool written_by_other_process = false;
  // Hidden (2) and system (4), which Replace does not carry over, as under
  // Wine; Windows' ReplaceFile would.
  uint32_t marks = 0;
  std::string security = "inherited";  // what Replace carries over
};

// The drive's volume serial number.
constexpr uint32_t kFakeVolume = 0x1234ABCD;

// A drive in memory. Paths are matched as Windows matches them: without
// regard to case, with '/' as '\', repeated separators as one, "." and ".."
// resolved and a trailing separator ignored.
class FakeFileSystem : public FileSystem {
 public:
  explicit FakeFileSystem(FaultPlan& faults) : faults_(faults) {}

  // Both make the parent directories as needed.
  FakeNode& AddDirectory(const std::string& path);
  FakeNode& AddFile(const std::string& path, const std::string& content);
  FakeNode* Find(const std::string& path);
  void Remove(const std::string& path);

  uint32_t GetAttributes(const std::string& path,
                         uint32_t* attributes) override;
  uint32_t SetAttributes(const std::string& path, uint32_t attributes) override;
  bool FindFirst(const std::string& path, FoundFile* found) override;
  std::unique_ptr<File> Open(const std::string& path, FileAccess access,
                             uint32_t* error) override;
  uint32_t Replace(const std::string& path, const std::string& replacement,
                   const std::string& backup) override;
  uint32_t RenameFile(const std::string& from, const std::string& to) override;
  uint32_t DeleteFileAt(const std::string& path) override;

  // Gives a new file the number of one deleted before, as NTFS may: a
  // number that once named one file can name another later in the run.
  bool reuse_freed_indexes = false;

  int open_files() const { return open_files_; }
  // The bytes of every file write, one entry per call.
  std::vector<std::string> writes;
  // How many bytes each file read asked for, one entry per call.
  std::vector<uint32_t> reads;
  // Every file-system call made so far, of whatever kind.
  int calls() const { return calls_; }

 private:
  friend class FakeFile;

  static std::string KeyOf(const std::string& path);
  FakeNode* FindKey(const std::string& key);
  FakeNode& NewNode(const std::string& key);
  // Why nothing is at `path`, as Windows says it: no such file in a folder
  // that exists, or no such folder.
  uint32_t NotFound(const std::string& path);
  bool IsOpen(const std::string& key) const {
    return open_handles_.count(key) != 0;
  }

  FaultPlan& faults_;
  std::map<std::string, FakeNode> nodes_;
  std::map<std::string, int> open_handles_;  // by key
  int open_files_ = 0;
  int calls_ = 0;
  uint64_t next_index_ = 1;
  std::vector<uint64_t> freed_indexes_;  // of deleted files, the last first
};

}  // namespace clipgrant

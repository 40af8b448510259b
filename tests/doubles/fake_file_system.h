#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "patcher/platform/file_system.h"
#include "tests/doubles/fault_plan.h"

namespace clipgrant {

// FILETIMEs around the range an MS-DOS time stamp can hold.
constexpr uint64_t kJanuary2020 = 132223104000000000;
constexpr uint64_t kJanuary1980 = 119600064000000000;
constexpr uint64_t kJanuary2108 = 159992928000000000;
constexpr int64_t kHour = 36000000000;  // in FILETIME units of 100 ns

struct FakeNode {
  bool directory = false;
  std::string content;
  uint64_t last_write_time = kJanuary2020;
  bool read_only = false;
  bool held_by_other_process = false;  // open elsewhere without write sharing
};

// A drive in memory. Paths are matched as Windows matches them: without
// regard to case, with '/' as '\', repeated separators as one and a
// trailing separator ignored. Local time is UTC plus `local_offset`.
class FakeFileSystem : public FileSystem {
 public:
  explicit FakeFileSystem(FaultPlan& faults) : faults_(faults) {}

  // Both make the parent directories as needed.
  FakeNode& AddDirectory(const std::string& path);
  FakeNode& AddFile(const std::string& path, const std::string& content);
  FakeNode* Find(const std::string& path);
  void Remove(const std::string& path);

  bool GetAttributes(const std::string& path, uint32_t* attributes) override;
  bool FindFirst(const std::string& path, FoundFile* found) override;
  bool ToLocalFileTime(uint64_t utc, uint64_t* local) override;
  bool FitsDosDateTime(uint64_t local) override;
  std::unique_ptr<File> OpenExisting(const std::string& path,
                                     uint32_t* error) override;

  // In FILETIME units; negative west of UTC.
  int64_t local_offset = 0;

  int open_files() const { return open_files_; }
  // The bytes of every file write, one entry per call.
  std::vector<std::string> writes;
  // Every file-system call made so far, of whatever kind.
  int calls() const { return calls_; }

 private:
  friend class FakeFile;

  static std::string KeyOf(const std::string& path);

  FaultPlan& faults_;
  std::map<std::string, FakeNode> nodes_;
  std::map<std::string, int> open_handles_;  // by key
  int open_files_ = 0;
  int calls_ = 0;
};

}  // namespace clipgrant

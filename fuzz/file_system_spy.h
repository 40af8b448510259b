// The fake drive as the program sees it, with a note of every call that
// may change it, made or refused: what an unattended run may change is
// judged from these notes rather than from the drive's contents alone.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/doubles/fake_file_system.h"

namespace clipgrant {

enum class Change { kAppend, kCreate, kReplace, kRename, kDelete, kAttributes };

struct ChangeMade {
  Change change;
  std::string path;  // the file changed; for a rename, its new name
};

class FileSystemSpy : public FileSystem {
 public:
  explicit FileSystemSpy(FakeFileSystem& drive) : drive_(drive) {}

  uint32_t GetAttributes(const std::string& path,
                         uint32_t* attributes) override {
    return drive_.GetAttributes(path, attributes);
  }
  uint32_t SetAttributes(const std::string& path,
                         uint32_t attributes) override {
    changes.push_back({Change::kAttributes, path});
    return drive_.SetAttributes(path, attributes);
  }
  bool FindFirst(const std::string& path, FoundFile* found) override {
    return drive_.FindFirst(path, found);
  }
  std::unique_ptr<File> Open(const std::string& path, FileAccess access,
                             uint32_t* error) override {
    if (access != FileAccess::kRead) {
      changes.push_back(
          {access == FileAccess::kAppend ? Change::kAppend : Change::kCreate,
           path});
    }
    return drive_.Open(path, access, error);
  }
  uint32_t Replace(const std::string& path, const std::string& replacement,
                   const std::string& backup) override {
    changes.push_back({Change::kReplace, path});
    return drive_.Replace(path, replacement, backup);
  }
  uint32_t RenameFile(const std::string& from, const std::string& to) override {
    changes.push_back({Change::kRename, to});
    return drive_.RenameFile(from, to);
  }
  uint32_t DeleteFileAt(const std::string& path) override {
    changes.push_back({Change::kDelete, path});
    return drive_.DeleteFileAt(path);
  }

  std::vector<ChangeMade> changes;

 private:
  FakeFileSystem& drive_;
};

}  // namespace clipgrant

/*
 * Declares the Windows implementation of the FileSystem interface, with files named by
 * narrow-string paths: reading and setting attributes, finding a first match, opening, replacing
 * with a backup, renaming and deleting. Most calls return a uint32_t code; Open returns the file
 * and writes its code through error.
 */
#pragma once

#include "patcher/platform/file_system.h"

namespace clipgrant {

class Win32FileSystem : public FileSystem {
 public:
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
};

}  // namespace clipgrant

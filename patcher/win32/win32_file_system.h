#pragma once

#include "patcher/platform/file_system.h"

namespace clipgrant {

class Win32FileSystem : public FileSystem {
 public:
  bool GetAttributes(const std::string& path, uint32_t* attributes) override;
  bool FindFirst(const std::string& path, FoundFile* found) override;
  bool ToLocalFileTime(uint64_t utc, uint64_t* local) override;
  bool FitsDosDateTime(uint64_t local) override;
  std::unique_ptr<File> OpenExisting(const std::string& path,
                                     uint32_t* error) override;
};

}  // namespace clipgrant

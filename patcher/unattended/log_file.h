#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "patcher/platform/file_system.h"
#include "patcher/platform/system_info.h"

namespace clipgrant {

// A log that has reached this size is rotated before a run writes to it:
// it becomes FILE.1, in place of an older one, and FILE starts anew. A run
// writes a few hundred bytes for each Java version, so one file holds some
// thousands of runs.
constexpr uint64_t kLogRotationSize = 1 << 20;

// The file --log names, open for adding lines at its end.
struct LogFile {
  std::unique_ptr<File> file;  // null when it could not be opened
  std::string path;            // with its variables expanded
  uint32_t error = 0;          // why it could not be opened
  // Why it could not be rotated, though it is open: the run goes on with
  // the file as it is.
  uint32_t rotation_error = 0;
};

// Opens the log at `typed`, after expanding the environment variables in
// it (%COMPUTERNAME% for one), made when missing and rotated when full.
LogFile OpenLogFile(FileSystem& files, SystemInfo& system,
                    const std::string& typed);

}  // namespace clipgrant

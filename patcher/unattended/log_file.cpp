#include "patcher/unattended/log_file.h"

#include "patcher/platform/windows_numbers.h"

namespace clipgrant {

namespace {

// FILE becomes FILE.1; an older FILE.1 goes first, as a rename never takes
// an existing name. Returns the Windows error code, 0 on success.
uint32_t Rotate(FileSystem& files, const std::string& path) {
  const std::string older = path + ".1";
  const uint32_t error = files.DeleteFileAt(older);
  if (error != 0 && error != kErrorFileNotFound) return error;
  return files.RenameFile(path, older);
}

}  // namespace

LogFile OpenLogFile(FileSystem& files, SystemInfo& system,
                    const std::string& typed) {
  LogFile log;
  log.error = system.ExpandVariables(typed, &log.path);
  if (log.error != 0) {
    log.path = typed;
    return log;
  }
  log.file = files.Open(log.path, FileAccess::kLog, &log.error);
  if (!log.file) return log;
  uint64_t size = 0;
  log.rotation_error = log.file->GetSize(&size);
  if (log.rotation_error != 0 || size < kLogRotationSize) return log;
  log.file.reset();
  log.rotation_error = Rotate(files, log.path);
  log.file = files.Open(log.path, FileAccess::kLog, &log.error);
  return log;
}

}  // namespace clipgrant

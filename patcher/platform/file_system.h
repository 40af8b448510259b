#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "patcher/platform/writer.h"

namespace clipgrant {

struct FoundFile {
  uint32_t attributes;
  uint64_t last_write_time;  // a FILETIME, in UTC
};

// A file opened for reading and writing while other processes may only read
// it. The destructor closes the handle if Close has not. Every operation
// returns the Windows error code of its call, 0 on success.
class File : public Writer {
 public:
  virtual uint32_t GetSize(uint64_t* size) = 0;
  virtual uint32_t SetPosition(uint64_t offset) = 0;
  // Cuts the file to `length` bytes; the position moves there.
  virtual uint32_t Truncate(uint64_t length) = 0;
  // The handle is gone afterwards, whatever the result.
  virtual uint32_t Close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // False when the path's attributes cannot be read.
  virtual bool GetAttributes(const std::string& path, uint32_t* attributes) = 0;
  // The first directory entry that matches the path; false when none does.
  virtual bool FindFirst(const std::string& path, FoundFile* found) = 0;
  virtual bool ToLocalFileTime(uint64_t utc, uint64_t* local) = 0;
  // Whether the time can be given as an MS-DOS date and time (1980 to
  // 2107); the converted value itself is of no use to the program.
  virtual bool FitsDosDateTime(uint64_t local) = 0;
  // Opens an existing file, never creating one. Null on failure, with the
  // Windows error code in `error`.
  virtual std::unique_ptr<File> OpenExisting(const std::string& path,
                                             uint32_t* error) = 0;
};

}  // namespace clipgrant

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

// Where a file is on its machine: the same for every path that leads to it,
// whatever its letter case, "..", or hard link.
struct FileIdentity {
  uint32_t volume;  // the volume's serial number
  uint64_t index;   // the file's number on that volume

  bool operator<(const FileIdentity& other) const {
    return volume != other.volume ? volume < other.volume : index < other.index;
  }
};

// How a file is opened.
enum class FileAccess {
  // Reading an existing file; other processes may read and write it
  // meanwhile, so that a look never stands in anyone's way.
  kRead,
  // Reading and writing an existing file, never creating one, while other
  // processes may only read it.
  kAppend,
  // Writing a file that is made anew, or emptied if it exists, while no
  // other process may open it.
  kCreate,
  // Adding to the end of a file, which is made when missing: every write
  // goes to the end, also after another process wrote there, and others may
  // read, write, rename or delete it meanwhile, as a log's readers and its
  // other writers do.
  kLog,
};

// An open file. The destructor closes the handle if Close has not. Every
// operation returns the Windows error code of its call, 0 on success.
class File : public Writer {
 public:
  // Zero bytes read on success means the end of the file.
  virtual uint32_t Read(char* data, uint32_t size, uint32_t* read) = 0;
  virtual uint32_t GetIdentity(FileIdentity* identity) = 0;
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

  // The Windows error when the path's attributes cannot be read: file not
  // found or path not found when nothing is there.
  virtual uint32_t GetAttributes(const std::string& path,
                                 uint32_t* attributes) = 0;
  virtual uint32_t SetAttributes(const std::string& path,
                                 uint32_t attributes) = 0;
  // The first directory entry that matches the path; false when none does.
  virtual bool FindFirst(const std::string& path, FoundFile* found) = 0;
  // Null on failure, with the Windows error code in `error`.
  virtual std::unique_ptr<File> Open(const std::string& path, FileAccess access,
                                     uint32_t* error) = 0;
  // Puts `replacement` in the place of the file at `path`, which keeps its
  // attributes and security; the file that was there is left at `backup`.
  // Results as Windows' ReplaceFile gives them: on
  // ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 the old file is at `backup` and
  // nothing at `path`.
  virtual uint32_t Replace(const std::string& path,
                           const std::string& replacement,
                           const std::string& backup) = 0;
  // Gives a file another name in its folder; fails when that name is taken.
  virtual uint32_t RenameFile(const std::string& from,
                              const std::string& to) = 0;
  virtual uint32_t DeleteFileAt(const std::string& path) = 0;
};

}  // namespace clipgrant

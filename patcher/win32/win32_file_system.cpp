/*
 * The Windows file system behind the File and FileSystem interfaces. Open maps each FileAccess to
 * the rights, sharing, disposition and flags of CreateFileA and wraps the handle in a Win32File.
 * Its calls and the path functions each return 0 or the Windows error of the call. The handle is
 * closed once, by Close or else by the destructor.
 */
#include "patcher/win32/win32_file_system.h"

#include <windows.h>

#include "patcher/win32/file_time.h"
#include "patcher/win32/unique_handle.h"

namespace clipgrant {

namespace {

// GetLastError is read only on failure, right after the call, before anything else can change it.
uint32_t LastErrorUnless(BOOL succeeded) {
  return succeeded ? 0 : GetLastError();
}

class Win32File : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}

  uint32_t Write(const char* data, uint32_t size, uint32_t* written) override {
    DWORD count = 0;
    const uint32_t error =
        LastErrorUnless(WriteFile(handle_.get(), data, size, &count, nullptr));
    *written = count;
    return error;
  }

  uint32_t Read(char* data, uint32_t size, uint32_t* read) override {
    DWORD count = 0;
    const uint32_t error =
        LastErrorUnless(ReadFile(handle_.get(), data, size, &count, nullptr));
    *read = count;
    return error;
  }

  uint32_t GetIdentity(FileIdentity* identity) override {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle_.get(), &information)) {
      return GetLastError();
    }
    // The volume serial and the 64-bit file index together name a file however it is reached,
    // which tells two paths to one policy file apart.
    identity->volume = information.dwVolumeSerialNumber;
    identity->index = (uint64_t{information.nFileIndexHigh} << 32) |
                      information.nFileIndexLow;
    return 0;
  }

  uint32_t GetSize(uint64_t* size) override {
    LARGE_INTEGER value;
    value.QuadPart = 0;
    const uint32_t error =
        LastErrorUnless(GetFileSizeEx(handle_.get(), &value));
    *size = static_cast<uint64_t>(value.QuadPart);
    return error;
  }

  uint32_t SetPosition(uint64_t offset) override {
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(offset);
    return LastErrorUnless(
        SetFilePointerEx(handle_.get(), distance, nullptr, FILE_BEGIN));
  }

  uint32_t Truncate(uint64_t length) override {
    // The position moves to `length` and the file ends there; the position stays at the new end.
    const uint32_t error = SetPosition(length);
    return error != 0 ? error : LastErrorUnless(SetEndOfFile(handle_.get()));
  }

  uint32_t Close() override { return LastErrorUnless(handle_.Close()); }

 private:
  UniqueHandle handle_;
};

}  // namespace

uint32_t Win32FileSystem::GetAttributes(const std::string& path,
                                        uint32_t* attributes) {
  // INVALID_FILE_ATTRIBUTES is the failure value, and it is still stored in `attributes`.
  const DWORD value = GetFileAttributesA(path.c_str());
  *attributes = value;
  return LastErrorUnless(value != INVALID_FILE_ATTRIBUTES);
}

uint32_t Win32FileSystem::SetAttributes(const std::string& path,
                                        uint32_t attributes) {
  return LastErrorUnless(SetFileAttributesA(path.c_str(), attributes));
}

bool Win32FileSystem::FindFirst(const std::string& path, FoundFile* found) {
  WIN32_FIND_DATAA data;
  // Only the first match is read; FindClose ends the search when the function returns.
  const UniqueSearchHandle search(FindFirstFileA(path.c_str(), &data));
  if (!search.valid()) return false;
  found->attributes = data.dwFileAttributes;
  found->last_write_time = FromFileTime(data.ftLastWriteTime);
  return true;
}

std::unique_ptr<File> Win32FileSystem::Open(const std::string& path,
                                            FileAccess access,
                                            uint32_t* error) {
  DWORD rights = GENERIC_READ;
  DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
  DWORD disposition = OPEN_EXISTING;
  DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN;
  switch (access) {
    case FileAccess::kRead:
      // A reader lets others read and write meanwhile; the scan flag hints at a read from start to
      // end.
      break;
    case FileAccess::kAppend:
      rights = GENERIC_READ | GENERIC_WRITE;
      // An append keeps others from writing while it is open, and lets them read.
      sharing = FILE_SHARE_READ;
      flags = FILE_ATTRIBUTE_NORMAL;
      break;
    case FileAccess::kCreate:
      rights = GENERIC_WRITE;
      // The file is made anew, an existing one emptied, and shared with no one while open.
      sharing = 0;
      disposition = CREATE_ALWAYS;
      break;
    case FileAccess::kLog:
      // Without FILE_WRITE_DATA, Windows puts every write at the end.
      rights = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
      // Delete sharing lets the log be renamed or deleted while it is open; OPEN_ALWAYS makes it
      // when missing.
      sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
      disposition = OPEN_ALWAYS;
      flags = FILE_ATTRIBUTE_NORMAL;
      break;
  }
  const HANDLE handle = CreateFileA(path.c_str(), rights, sharing, nullptr,
                                    disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return nullptr;
  }
  *error = 0;
  return std::make_unique<Win32File>(handle);
}

uint32_t Win32FileSystem::Replace(const std::string& path,
                                  const std::string& replacement,
                                  const std::string& backup) {
  // ReplaceFileA puts `replacement` in place of `path` and keeps the old file as `backup`.
  return LastErrorUnless(ReplaceFileA(path.c_str(), replacement.c_str(),
                                      backup.c_str(), 0, nullptr, nullptr));
}

uint32_t Win32FileSystem::RenameFile(const std::string& from,
                                     const std::string& to) {
  return LastErrorUnless(MoveFileA(from.c_str(), to.c_str()));
}

uint32_t Win32FileSystem::DeleteFileAt(const std::string& path) {
  return LastErrorUnless(DeleteFileA(path.c_str()));
}

}  // namespace clipgrant

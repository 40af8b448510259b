#include "patcher/win32/win32_std_handles.h"

#include <windows.h>

namespace clipgrant {

namespace {

HANDLE HandleOf(StdStream stream) {
  switch (stream) {
    case StdStream::kInput:
      return GetStdHandle(STD_INPUT_HANDLE);
    case StdStream::kOutput:
      return GetStdHandle(STD_OUTPUT_HANDLE);
    case StdStream::kError:
      break;
  }
  return GetStdHandle(STD_ERROR_HANDLE);
}

}  // namespace

bool Win32StdHandles::Exists(StdStream stream) {
  // Windows leaves the handle null for a process started without it; an
  // invalid one comes from a parent that closed its own.
  const HANDLE handle = HandleOf(stream);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

bool Win32StdHandles::IsCharacterDevice(StdStream stream) {
  return GetFileType(HandleOf(stream)) == FILE_TYPE_CHAR;
}

uint32_t Win32StdHandles::Write(StdStream stream, const char* data,
                                uint32_t size, uint32_t* written) {
  DWORD count = 0;
  const BOOL succeeded =
      WriteFile(HandleOf(stream), data, size, &count, nullptr);
  *written = count;
  return succeeded ? 0 : GetLastError();
}

uint32_t Win32StdHandles::ReadInput(char* data, uint32_t size, uint32_t* read) {
  DWORD count = 0;
  const BOOL succeeded =
      ReadFile(HandleOf(StdStream::kInput), data, size, &count, nullptr);
  *read = count;
  return succeeded ? 0 : GetLastError();
}

}  // namespace clipgrant

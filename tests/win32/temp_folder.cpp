/*
 * Makes a folder of its own under the temporary folder and removes it, with all it holds, when the
 * TempFolder goes. RemoveTree walks the folder depth first and clears each entry's attributes
 * before deleting it. WriteTextFile and ReadTextFile move whole files in and out through plain
 * Windows calls. Each of them, like the constructor, throws std::runtime_error carrying
 * GetLastError's code when a call fails.
 */
#include "tests/win32/temp_folder.h"

#include <windows.h>

#include <stdexcept>
#include <vector>

#include "patcher/win32/unique_handle.h"

namespace clipgrant {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  // The error code is read here, after the failed call, so no other Windows call may come between
  // the failure and Fail.
  throw std::runtime_error(what + " failed with error " +
                           std::to_string(GetLastError()));
}

void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA entry;
  {
    // The braces close the search handle before RemoveDirectoryA below removes the folder itself.
    const UniqueSearchHandle search(
        FindFirstFileA((folder + "\\*").c_str(), &entry));
    // An invalid handle, as for a missing folder, skips the loop; otherwise entries come one by
    // one until FindNextFileA returns FALSE.
    for (bool more = search.valid(); more;
         more = FindNextFileA(search.get(), &entry) != FALSE) {
      const std::string name = entry.cFileName;
      // Every listing holds these two names for the folder and its parent, and recursing into them
      // would never end.
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      // A read-only entry cannot be deleted.
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveTree(path);
      } else {
        DeleteFileA(path.c_str());
      }
    }
  }
  RemoveDirectoryA(folder.c_str());
}

}  // namespace

TempFolder::TempFolder() {
  char temp[MAX_PATH + 1];
  // GetTempPathA returns the length without the NUL, ending in a backslash, or the size it needs
  // when the buffer is too small; zero or a larger number fails.
  const DWORD length = GetTempPathA(sizeof temp, temp);
  if (length == 0 || length > sizeof temp) Fail("GetTempPath");
  // The process id keeps a 32-bit and a 64-bit run apart, the counter the
  // folders of one run.
  static int made = 0;
  // For process 4242's second folder this gives <temp>\clipgrant-win32-4242-2, since the temporary
  // path already ends in a backslash.
  path_ = std::string(temp, length) + "clipgrant-win32-" +
          std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made);
  if (!CreateDirectoryA(path_.c_str(), nullptr)) Fail("CreateDirectory");
}

TempFolder::~TempFolder() { RemoveTree(path_); }

std::string TempFolder::At(const std::string& name) const {
  return path_ + "\\" + name;
}

void WriteTextFile(const std::string& path, const std::string& text) {
  // No sharing, and CREATE_ALWAYS empties a file that already exists.
  const UniqueHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
  DWORD written = 0;
  if (!file.valid() ||
      !WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()),
                 &written, nullptr) ||
      written != text.size()) {
    Fail("Writing " + path);
  }
}

std::string ReadTextFile(const std::string& path) {
  // Sharing reading and writing lets a file be read while a test still holds its own handle on it.
  const UniqueHandle file(CreateFileA(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) Fail("Opening " + path);
  std::string text;
  std::vector<char> piece(4096);
  DWORD read = 0;
  // Reads 4096 bytes at a time until ReadFile reports zero, the end of the file: a 5000-byte file
  // takes reads of 4096, 904 and 0.
  do {
    if (!ReadFile(file.get(), piece.data(), static_cast<DWORD>(piece.size()),
                  &read, nullptr)) {
      Fail("Reading " + path);
    }
    text.append(piece.data(), read);
  } while (read != 0);
  return text;
}

}  // namespace clipgrant

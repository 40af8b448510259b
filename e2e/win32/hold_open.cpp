// hold_open ACCESS SHARE PATH
//
// Opens PATH the way another Windows program might while clipgrant runs, and
// keeps it open until its standard input gives a line or ends.
//   ACCESS: r (read) or rw (read and write)
//   SHARE:  none, r (others may read) or rw (others may read and write)
// Prints "held" once the file is open, or "error N" with the Windows error
// code and exits 1 when it cannot be opened.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

bool Parse(const char* text, DWORD read, DWORD read_write, DWORD* value) {
  if (std::strcmp(text, "r") == 0) {
    *value = read;
    return true;
  }
  if (std::strcmp(text, "rw") == 0) {
    *value = read_write;
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  DWORD access = 0;
  DWORD share = 0;
  const bool valid =
      argc == 4 &&
      Parse(argv[1], GENERIC_READ, GENERIC_READ | GENERIC_WRITE, &access) &&
      (std::strcmp(argv[2], "none") == 0 ||
       Parse(argv[2], FILE_SHARE_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
             &share));
  if (!valid) {
    std::fputs("usage: hold_open r|rw none|r|rw PATH\n", stderr);
    return 2;
  }
  const HANDLE file =
      CreateFileA(argv[3], access, share, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("error %lu\n", GetLastError());
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  char line[256];
  std::fgets(line, sizeof line, stdin);
  CloseHandle(file);
  return 0;
}

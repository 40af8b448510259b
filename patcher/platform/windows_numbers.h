#pragma once

#include <cstddef>
#include <cstdint>

namespace clipgrant {

// The numbers of the Windows API that the program uses. The logic never
// includes <windows.h>, so they are written out here, once, each beside its
// Windows name; the Windows build holds each to <windows.h>
// (win32/windows_numbers_check.cpp). Those only the tests use are in
// tests/doubles/test_windows_numbers.h.

// Error codes, as GetLastError and the registry functions give them.
constexpr uint32_t kErrorFileNotFound = 2;       // ERROR_FILE_NOT_FOUND
constexpr uint32_t kErrorPathNotFound = 3;       // ERROR_PATH_NOT_FOUND
constexpr uint32_t kErrorTooManyOpenFiles = 4;   // ERROR_TOO_MANY_OPEN_FILES
constexpr uint32_t kErrorAccessDenied = 5;       // ERROR_ACCESS_DENIED
constexpr uint32_t kErrorInvalidHandle = 6;      // ERROR_INVALID_HANDLE
constexpr uint32_t kErrorSharingViolation = 32;  // ERROR_SHARING_VIOLATION
constexpr uint32_t kErrorLockViolation = 33;     // ERROR_LOCK_VIOLATION
constexpr uint32_t kErrorDiskFull = 112;         // ERROR_DISK_FULL
constexpr uint32_t kErrorBrokenPipe = 109;       // ERROR_BROKEN_PIPE
constexpr uint32_t kErrorFilenameTooLong = 206;  // ERROR_FILENAME_EXCED_RANGE
constexpr uint32_t kErrorMoreData = 234;         // ERROR_MORE_DATA
constexpr uint32_t kErrorNoMoreItems = 259;      // ERROR_NO_MORE_ITEMS
// ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, of ReplaceFile: the new file could not
// take the old one's name, which the old file has left already, for the
// backup's.
constexpr uint32_t kErrorUnableToMoveReplacement2 = 1177;

// The longest path the ANSI file functions take, its NUL included.
constexpr size_t kMaxPath = 260;  // MAX_PATH

// File attributes.
constexpr uint32_t kFileAttributeReadOnly = 0x01;   // FILE_ATTRIBUTE_READONLY
constexpr uint32_t kFileAttributeHidden = 0x02;     // FILE_ATTRIBUTE_HIDDEN
constexpr uint32_t kFileAttributeSystem = 0x04;     // FILE_ATTRIBUTE_SYSTEM
constexpr uint32_t kFileAttributeDirectory = 0x10;  // FILE_ATTRIBUTE_DIRECTORY
constexpr uint32_t kFileAttributeArchive = 0x20;    // FILE_ATTRIBUTE_ARCHIVE

// Registry value types: the two that hold text, as JavaHome must.
constexpr uint32_t kRegSz = 1;        // REG_SZ
constexpr uint32_t kRegExpandSz = 2;  // REG_EXPAND_SZ

// Registry access rights. Full access holds no registry-view bit, so the
// view follows from the bitness of the build.
constexpr uint32_t kKeyAllAccess = 0xF003F;   // KEY_ALL_ACCESS
constexpr uint32_t kKeyRead = 0x20019;        // KEY_READ
constexpr uint32_t kKeyWow64_64Key = 0x0100;  // KEY_WOW64_64KEY
constexpr uint32_t kKeyWow64_32Key = 0x0200;  // KEY_WOW64_32KEY

}  // namespace clipgrant

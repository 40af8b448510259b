// Holds every number that patcher/platform/windows_numbers.h writes out to
// the name <windows.h> gives it, when the Windows build compiles.
#include <windows.h>

#include "patcher/platform/windows_numbers.h"

namespace clipgrant {

// These are the error codes the platform code compares against results from Windows. A mismatch
// stops the Windows build instead of mislabeling an error.
static_assert(kErrorFileNotFound == ERROR_FILE_NOT_FOUND);
static_assert(kErrorPathNotFound == ERROR_PATH_NOT_FOUND);
static_assert(kErrorTooManyOpenFiles == ERROR_TOO_MANY_OPEN_FILES);
static_assert(kErrorAccessDenied == ERROR_ACCESS_DENIED);
static_assert(kErrorInvalidHandle == ERROR_INVALID_HANDLE);
static_assert(kErrorSharingViolation == ERROR_SHARING_VIOLATION);
static_assert(kErrorLockViolation == ERROR_LOCK_VIOLATION);
static_assert(kErrorDiskFull == ERROR_DISK_FULL);
static_assert(kErrorBrokenPipe == ERROR_BROKEN_PIPE);
// The header's name differs from the Windows name here; the assertion ties the two together.
static_assert(kErrorFilenameTooLong == ERROR_FILENAME_EXCED_RANGE);
static_assert(kErrorMoreData == ERROR_MORE_DATA);
static_assert(kErrorNoMoreItems == ERROR_NO_MORE_ITEMS);
static_assert(kErrorUnableToMoveReplacement2 ==
              ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);

// Path buffers sized with kMaxPath match what the Windows path calls expect.
static_assert(kMaxPath == MAX_PATH);

// Attribute bits tested and set on values that pass straight through GetAttributes and
// SetAttributes.
static_assert(kFileAttributeReadOnly == FILE_ATTRIBUTE_READONLY);
static_assert(kFileAttributeHidden == FILE_ATTRIBUTE_HIDDEN);
static_assert(kFileAttributeSystem == FILE_ATTRIBUTE_SYSTEM);
static_assert(kFileAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY);
static_assert(kFileAttributeArchive == FILE_ATTRIBUTE_ARCHIVE);

// Registry value types compared against the type QueryValue reports.
static_assert(kRegSz == REG_SZ);
static_assert(kRegExpandSz == REG_EXPAND_SZ);

// Access masks for opening keys. The two WOW64 flags choose the 64-bit or the 32-bit registry
// view.
static_assert(kKeyAllAccess == KEY_ALL_ACCESS);
static_assert(kKeyRead == KEY_READ);
static_assert(kKeyWow64_64Key == KEY_WOW64_64KEY);
static_assert(kKeyWow64_32Key == KEY_WOW64_32KEY);

}  // namespace clipgrant

#pragma once

#include <cstdint>

namespace clipgrant {

// Numbers of the Windows API that only the doubles and the tests use, each
// beside its Windows name; the program's own are in
// patcher/platform/windows_numbers.h.

// Error codes.
constexpr uint32_t kErrorNotEnoughMemory = 8;  // ERROR_NOT_ENOUGH_MEMORY
constexpr uint32_t kErrorBadNetPath = 53;      // ERROR_BAD_NETPATH
constexpr uint32_t kErrorAlreadyExists = 183;  // ERROR_ALREADY_EXISTS

// Registry value types that hold no text.
constexpr uint32_t kRegNone = 0;     // REG_NONE
constexpr uint32_t kRegBinary = 3;   // REG_BINARY
constexpr uint32_t kRegDword = 4;    // REG_DWORD
constexpr uint32_t kRegMultiSz = 7;  // REG_MULTI_SZ
constexpr uint32_t kRegQword = 11;   // REG_QWORD

// The registry access rights that full access has and reading lacks.
constexpr uint32_t kKeySetValue = 0x0002;      // KEY_SET_VALUE
constexpr uint32_t kKeyCreateSubKey = 0x0004;  // KEY_CREATE_SUB_KEY

}  // namespace clipgrant

/*
 * Wraps Windows registry keys behind RegistryKey. OpenLocalMachineKey opens a key under
 * HKEY_LOCAL_MACHINE and returns an owning Win32RegistryKey. Each call on that key goes straight
 * to an ANSI registry function and returns its error code as uint32_t, which is 0 on success.
 */
#include "patcher/win32/win32_registry.h"

#include <windows.h>

namespace clipgrant {

namespace {

// Owns one open key and closes it when destroyed. Copying is deleted so that two objects never
// close the same handle.
class Win32RegistryKey : public RegistryKey {
 public:
  explicit Win32RegistryKey(HKEY key) : key_(key) {}
  ~Win32RegistryKey() override { RegCloseKey(key_); }
  Win32RegistryKey(const Win32RegistryKey&) = delete;
  Win32RegistryKey& operator=(const Win32RegistryKey&) = delete;

  uint32_t QueryInfo(NameKind kind, uint32_t* count,
                     uint32_t* longest) override {
    // The counts are zeroed first because count and longest are written out whatever the error, so
    // a failed query leaves them at 0.
    DWORD subkey_count = 0, subkey_length = 0, value_count = 0,
          value_length = 0;
    const LONG error = RegQueryInfoKeyA(
        key_, nullptr, nullptr, nullptr, &subkey_count, &subkey_length, nullptr,
        &value_count, &value_length, nullptr, nullptr, nullptr);
    const bool subkeys = kind == NameKind::kSubkey;
    *count = subkeys ? subkey_count : value_count;
    *longest = subkeys ? subkey_length : value_length;
    return static_cast<uint32_t>(error);
  }

  uint32_t EnumName(NameKind kind, uint32_t index, char* name,
                    uint32_t* length) override {
    // length goes in as the buffer's size and comes back as the size Windows reports; the returned
    // code tells whether the name fit.
    DWORD size = *length;
    const LONG error = kind == NameKind::kSubkey
                           ? RegEnumKeyExA(key_, index, name, &size, nullptr,
                                           nullptr, nullptr, nullptr)
                           : RegEnumValueA(key_, index, name, &size, nullptr,
                                           nullptr, nullptr, nullptr);
    *length = size;
    return static_cast<uint32_t>(error);
  }

  uint32_t QueryValue(const std::string& name, uint32_t* type, uint8_t* data,
                      uint32_t* size) override {
    DWORD value_type = 0;
    // size works the same way: in, the capacity of data; out, the size Windows reports.
    DWORD value_size = *size;
    const LONG error = RegQueryValueExA(key_, name.c_str(), nullptr,
                                        &value_type, data, &value_size);
    *type = value_type;
    *size = value_size;
    return static_cast<uint32_t>(error);
  }

 private:
  HKEY key_;
};

}  // namespace

std::unique_ptr<RegistryKey> Win32Registry::OpenLocalMachineKey(
    const std::string& path, uint32_t access, uint32_t* error) {
  HKEY key = nullptr;
  *error = static_cast<uint32_t>(
      RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &key));
  // On failure no key object is made: the caller gets null, with the code in error.
  if (*error != ERROR_SUCCESS) return nullptr;
  return std::make_unique<Win32RegistryKey>(key);
}

}  // namespace clipgrant

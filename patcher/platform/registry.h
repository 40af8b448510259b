#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace clipgrant {

// What a key lists: its subkeys or its values.
enum class NameKind { kSubkey, kValue };

// One open registry key; the destructor closes it. Every operation returns
// the Windows error code of its call, 0 on success.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;

  // How many names of the kind the key lists, and the length of the
  // longest in characters without the terminating NUL.
  virtual uint32_t QueryInfo(NameKind kind, uint32_t* count,
                             uint32_t* longest) = 0;
  // The name at `index` in the registry's order. `length` holds the
  // buffer's size in characters on entry, the name's length without its NUL
  // on success.
  virtual uint32_t EnumName(NameKind kind, uint32_t index, char* name,
                            uint32_t* length) = 0;
  // With `data` null only the type and the size are asked for; otherwise
  // `size` holds the buffer's size on entry and the data's on success.
  virtual uint32_t QueryValue(const std::string& name, uint32_t* type,
                              uint8_t* data, uint32_t* size) = 0;
};

class Registry {
 public:
  virtual ~Registry() = default;

  // Opens HKEY_LOCAL_MACHINE\`path` with `access`; never creates the key.
  // Null when the open fails, with the Windows error code in `error`.
  virtual std::unique_ptr<RegistryKey> OpenLocalMachineKey(
      const std::string& path, uint32_t access, uint32_t* error) = 0;
};

}  // namespace clipgrant

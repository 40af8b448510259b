#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "patcher/platform/registry.h"

namespace clipgrant {

// Reads keys under HKEY_LOCAL_MACHINE, opened with the access given (and
// the registry view its bits choose), one open key at a time. Without an
// open key every listing is empty.
class RegistryReader {
 public:
  RegistryReader(Registry& registry, uint32_t access)
      : registry_(registry), access_(access) {}

  // Opens the key by its full path; an open key is closed first. When the
  // open fails, `error` (if given) gets the Windows error code.
  bool OpenKey(const std::string& path, uint32_t* error = nullptr);

  // The names in the registry's enumeration order. A name the registry
  // fails to give is passed over; "no more items" ends the list early, as
  // when entries are deleted while the list is read. `error` (if given)
  // gets the code of the first failure, or 0 when every name was read.
  std::vector<std::string> ListNames(NameKind kind,
                                     uint32_t* error = nullptr) const;

  // The value as text: its data up to the first NUL, and its type
  // (REG_SZ or REG_EXPAND_SZ) in `type` if given. Empty when the value
  // cannot be sized or holds no data; raises a registry failure when the
  // data cannot be fetched or is of a non-string type.
  std::string ReadString(const std::string& name,
                         uint32_t* type = nullptr) const;

 private:
  Registry& registry_;
  const uint32_t access_;
  std::unique_ptr<RegistryKey> key_;
};

}  // namespace clipgrant

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "patcher/platform/registry.h"

namespace clipgrant {

// Reads under HKEY_LOCAL_MACHINE with full access, one open key at a time.
// Without an open key every listing is empty.
class RegistryReader {
 public:
  explicit RegistryReader(Registry& registry) : registry_(registry) {}

  // Opens the key by its full path; an open key is closed first.
  bool OpenKey(const std::string& path);
  void CloseKey() { key_.reset(); }

  // Names in the registry's enumeration order.
  std::vector<std::string> GetKeyNames() const;
  std::vector<std::string> GetValueNames() const;

  // The value as text: its data up to the first NUL. Empty when the value
  // cannot be sized or holds no data; raises a registry failure when the
  // data cannot be fetched or is of a non-string type.
  std::string ReadString(const std::string& name) const;

 private:
  Registry& registry_;
  std::unique_ptr<RegistryKey> key_;
};

}  // namespace clipgrant

#include "tests/doubles/fake_registry.h"

#include <algorithm>
#include <cstring>

#include "patcher/platform/windows_numbers.h"
#include "tests/doubles/text_case.h"

namespace clipgrant {

class FakeRegistryKey : public RegistryKey {
 public:
  FakeRegistryKey(FakeRegistry& registry, FakeKey& key)
      : registry_(registry), key_(key) {
    registry_.most_open_keys_ =
        std::max(registry_.most_open_keys_, ++registry_.open_keys_);
  }
  ~FakeRegistryKey() override { --registry_.open_keys_; }

  uint32_t QueryInfo(uint32_t* subkeys, uint32_t* max_subkey_length,
                     uint32_t* values, uint32_t* max_value_length) override {
    if (const uint32_t error = registry_.faults_.Next(Call::kRegQueryInfo).error) {
      return error;
    }
    *subkeys = static_cast<uint32_t>(key_.subkeys.size());
    *values = static_cast<uint32_t>(key_.values.size());
    size_t longest_subkey = 0, longest_value = 0;
    for (const std::string& name : key_.subkeys) {
      longest_subkey = std::max(longest_subkey, name.size());
    }
    for (const FakeValue& value : key_.values) {
      longest_value = std::max(longest_value, value.name.size());
    }
    *max_subkey_length = Understated(longest_subkey);
    *max_value_length = Understated(longest_value);
    return 0;
  }

  uint32_t EnumKey(uint32_t index, char* name, uint32_t* length) override {
    if (const uint32_t error = registry_.faults_.Next(Call::kRegEnumKey).error) {
      return error;
    }
    if (index >= key_.subkeys.size()) return kErrorNoMoreItems;
    return CopyName(key_.subkeys[index], name, length);
  }

  uint32_t EnumValue(uint32_t index, char* name, uint32_t* length) override {
    if (const uint32_t error = registry_.faults_.Next(Call::kRegEnumValue).error) {
      return error;
    }
    if (index >= key_.values.size()) return kErrorNoMoreItems;
    return CopyName(key_.values[index].name, name, length);
  }

  uint32_t QueryValue(const std::string& name, uint32_t* type, uint8_t* data,
                      uint32_t* size) override {
    const Call call =
        data == nullptr ? Call::kRegQueryValueSize : Call::kRegQueryValueData;
    if (const uint32_t error = registry_.faults_.Next(call).error) return error;
    const auto value = std::find_if(
        key_.values.begin(), key_.values.end(),
        [&](const FakeValue& v) { return Lower(v.name) == Lower(name); });
    if (value == key_.values.end()) return kErrorFileNotFound;
    *type = value->type;
    const uint32_t needed = static_cast<uint32_t>(value->data.size());
    if (data != nullptr) {
      if (*size < needed) {
        *size = needed;
        return kErrorMoreData;
      }
      std::memcpy(data, value->data.data(), needed);
    }
    *size = needed;
    return 0;
  }

 private:
  uint32_t Understated(size_t length) const {
    return static_cast<uint32_t>(
        length - std::min<size_t>(length, key_.understated_name_length));
  }

  // As Windows does: the buffer must hold the name and its NUL.
  static uint32_t CopyName(const std::string& source, char* name,
                           uint32_t* length) {
    if (*length <= source.size()) return kErrorMoreData;
    std::memcpy(name, source.c_str(), source.size() + 1);
    *length = static_cast<uint32_t>(source.size());
    return 0;
  }

  FakeRegistry& registry_;
  FakeKey& key_;
};

FakeKey& FakeRegistry::AddKey(const std::string& path) {
  const size_t slash = path.rfind('\\');
  if (slash != std::string::npos) {
    FakeKey& parent = AddKey(path.substr(0, slash));
    const std::string name = path.substr(slash + 1);
    const bool known = std::any_of(
        parent.subkeys.begin(), parent.subkeys.end(),
        [&](const std::string& s) { return Lower(s) == Lower(name); });
    if (!known) parent.subkeys.push_back(name);
  }
  return keys_[Lower(path)];
}

void FakeRegistry::SetValue(const std::string& path, const std::string& name,
                            uint32_t type, const std::string& data) {
  AddKey(path).values.push_back(FakeValue{name, type, data});
}

FakeKey* FakeRegistry::FindKey(const std::string& path) {
  const auto key = keys_.find(Lower(path));
  return key == keys_.end() ? nullptr : &key->second;
}

std::unique_ptr<RegistryKey> FakeRegistry::OpenLocalMachineKey(
    const std::string& path, uint32_t access) {
  if (faults_.Next(Call::kRegOpen).error != 0) return nullptr;
  FakeKey* key = FindKey(path);
  if (key == nullptr) return nullptr;
  if (key->refuses_full_access && (access & (kKeySetValue | kKeyCreateSubKey)) != 0) {
    return nullptr;
  }
  return std::make_unique<FakeRegistryKey>(*this, *key);
}

}  // namespace clipgrant

/*
 * HKEY_LOCAL_MACHINE in memory. Keys live in a map under lower-case paths as the 64-bit view names
 * them. OpenLocalMachineKey maps the path into the requested view, draws a planned fault for that
 * view path, checks that the key exists and any access refusal, and returns a FakeRegistryKey
 * bound to the FakeKey by reference. Each handle call draws its own planned fault before doing any
 * work, and handles count the keys currently open and the peak of that count.
 */
#include "tests/doubles/fake_registry.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "patcher/ascii_case.h"
#include "patcher/platform/windows_numbers.h"
#include "tests/doubles/test_windows_numbers.h"

namespace clipgrant {

class FakeRegistryKey : public RegistryKey {
 public:
  FakeRegistryKey(FakeRegistry& registry, FakeKey& key, std::string path)
      : registry_(registry), key_(key), path_(std::move(path)) {
    // The peak lets a test see how many keys were open at once.
    registry_.most_open_keys_ =
        std::max(registry_.most_open_keys_, ++registry_.open_keys_);
  }
  ~FakeRegistryKey() override { --registry_.open_keys_; }

  uint32_t QueryInfo(NameKind kind, uint32_t* count,
                     uint32_t* longest) override {
    if (const uint32_t error =
            registry_.faults_.Next(Call::kRegQueryInfo, {path_}).error) {
      return error;
    }
    // Names are copied on each call, so the count reflects the key's current content.
    const std::vector<std::string> names = Names(kind);
    size_t longest_name = 0;
    for (const std::string& name : names) {
      longest_name = std::max(longest_name, name.size());
    }
    *count = static_cast<uint32_t>(names.size());
    *longest = Understated(longest_name);
    return 0;
  }

  uint32_t EnumName(NameKind kind, uint32_t index, char* name,
                    uint32_t* length) override {
    const Call call =
        kind == NameKind::kSubkey ? Call::kRegEnumKey : Call::kRegEnumValue;
    if (const uint32_t error = registry_.faults_.Next(call, {path_}).error) {
      return error;
    }
    const std::vector<std::string> names = Names(kind);
    // An index past the end gives no-more-items, which ends the enumeration.
    if (index >= names.size()) return kErrorNoMoreItems;
    return CopyName(names[index], name, length);
  }

  uint32_t QueryValue(const std::string& name, uint32_t* type, uint8_t* data,
                      uint32_t* size) override {
    // A size-only query (null data) and a data query draw different planned faults.
    const Call call =
        data == nullptr ? Call::kRegQueryValueSize : Call::kRegQueryValueData;
    if (const uint32_t error = registry_.faults_.Next(call, {path_}).error) {
      return error;
    }
    const auto value = std::find_if(
        key_.values.begin(), key_.values.end(), [&](const FakeValue& v) {
          // Names match without regard to case; among duplicates, the first added wins.
          return AsciiLower(v.name) == AsciiLower(name);
        });
    if (value == key_.values.end()) return kErrorFileNotFound;
    *type = value->type;
    const uint32_t needed = static_cast<uint32_t>(value->data.size());
    if (data != nullptr) {
      // With a 4-byte buffer and 6 bytes of data, this reports 6 and more-data.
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
  std::vector<std::string> Names(NameKind kind) const {
    if (kind == NameKind::kSubkey) return key_.subkeys;
    std::vector<std::string> names;
    for (const FakeValue& value : key_.values) names.push_back(value.name);
    return names;
  }

  uint32_t Understated(size_t length) const {
    return static_cast<uint32_t>(
        length - std::min<size_t>(length, key_.understated_name_length));
  }

  // As Windows does: the buffer must hold the name and its NUL.
  static uint32_t CopyName(const std::string& source, char* name,
                           uint32_t* length) {
    // The length must count the NUL: a 5-character name needs at least 6, and on success 5 is
    // returned. On failure, length is left as given.
    if (*length <= source.size()) return kErrorMoreData;
    std::memcpy(name, source.c_str(), source.size() + 1);
    *length = static_cast<uint32_t>(source.size());
    return 0;
  }

  FakeRegistry& registry_;
  // A reference into keys_, which stays valid as std::map gains entries.
  FakeKey& key_;
  std::string path_;  // lower case, in the view it was opened in
};

// For "Software\X\Y", X is listed under Software and Y under X, each name once regardless of case
// and in the case first given.
FakeKey& FakeRegistry::AddKey(const std::string& path) {
  const size_t slash = path.rfind('\\');
  if (slash != std::string::npos) {
    FakeKey& parent = AddKey(path.substr(0, slash));
    const std::string name = path.substr(slash + 1);
    const bool known = std::any_of(parent.subkeys.begin(), parent.subkeys.end(),
                                   [&](const std::string& s) {
                                     return AsciiLower(s) == AsciiLower(name);
                                   });
    if (!known) parent.subkeys.push_back(name);
  }
  return keys_[AsciiLower(path)];
}

void FakeRegistry::SetValue(const std::string& path, const std::string& name,
                            uint32_t type, const std::string& data) {
  // Values are appended, so setting the same name twice adds a second entry that QueryValue never
  // reaches.
  AddKey(path).values.push_back(FakeValue{name, type, data});
}

std::string FakeRegistry::ViewPath(const std::string& path,
                                   uint32_t access) const {
  // An explicit view bit wins; otherwise native_view_32 decides. In the 32-bit view, "SOFTWARE\X"
  // becomes "SOFTWARE\Wow6432Node\X", while "SOFTWARE" alone is left unchanged.
  const bool view32 = (access & kKeyWow64_32Key) != 0 ||
                      ((access & kKeyWow64_64Key) == 0 && native_view_32);
  const std::string software = "software\\";
  if (!view32 || AsciiLower(path).compare(0, software.size(), software) != 0) {
    return path;
  }
  return path.substr(0, software.size()) + kWow6432Node + "\\" +
         path.substr(software.size());
}

FakeKey* FakeRegistry::FindKey(const std::string& path) {
  const auto key = keys_.find(AsciiLower(path));
  return key == keys_.end() ? nullptr : &key->second;
}

std::unique_ptr<RegistryKey> FakeRegistry::OpenLocalMachineKey(
    const std::string& path, uint32_t access, uint32_t* error) {
  // The lower-cased view path keys the fault and the lookup and is stored as the handle's path.
  const std::string view_path = AsciiLower(ViewPath(path, access));
  *error = faults_.Next(Call::kRegOpen, {view_path}).error;
  if (*error != 0) return nullptr;
  FakeKey* key = FindKey(view_path);
  if (key == nullptr) {
    *error = kErrorFileNotFound;
  } else if (key->refuses_full_access &&
             (access & (kKeySetValue | kKeyCreateSubKey)) != 0) {
    *error = kErrorAccessDenied;
  } else if (key->refuses_reading) {
    *error = kErrorAccessDenied;
  }
  if (*error != 0) return nullptr;
  return std::make_unique<FakeRegistryKey>(*this, *key, view_path);
}

}  // namespace clipgrant

#include "patcher/registry_reader.h"

#include <algorithm>
#include <cstdint>

#include "patcher/failures.h"
#include "patcher/platform/windows_numbers.h"

namespace clipgrant {

namespace {

// The registry reports the longest name in UTF-16 units; in a double-byte
// ANSI code page a name can take more bytes than that, so a buffer that is
// too small grows until the name fits, up to the largest name Windows has.
constexpr size_t kLongestName = 2 * 32767 + 1;

}  // namespace

bool RegistryReader::OpenKey(const std::string& path, uint32_t* error) {
  // The key open before is closed first: one key at a time is open.
  key_.reset();
  uint32_t open_error = 0;
  key_ = registry_.OpenLocalMachineKey(path, access_, &open_error);
  if (error != nullptr) *error = open_error;
  return key_ != nullptr;
}

std::vector<std::string> RegistryReader::ListNames(NameKind kind,
                                                   uint32_t* error) const {
  uint32_t ignored = 0;
  uint32_t& first_error = error != nullptr ? *error : ignored;
  first_error = 0;
  uint32_t count = 0;
  uint32_t longest = 0;
  // A key that is not open, or whose listing cannot be sized, lists nothing.
  if (!key_) return {};
  first_error = key_->QueryInfo(kind, &count, &longest);
  if (first_error != 0) return {};
  std::vector<std::string> names;
  std::vector<char> buffer(size_t{longest} + 1);
  for (uint32_t index = 0; index < count; ++index) {
    uint32_t length = static_cast<uint32_t>(buffer.size());
    uint32_t error = key_->EnumName(kind, index, buffer.data(), &length);
    while (error == kErrorMoreData && buffer.size() < kLongestName) {
      buffer.resize(std::min(buffer.size() * 2, kLongestName));
      length = static_cast<uint32_t>(buffer.size());
      error = key_->EnumName(kind, index, buffer.data(), &length);
    }
    if (error == kErrorNoMoreItems) break;
    if (error != 0) {
      if (first_error == 0) first_error = error;
      continue;
    }
    names.emplace_back(buffer.data(), std::min<size_t>(length, buffer.size()));
  }
  return names;
}

std::string RegistryReader::ReadString(const std::string& name,
                                       uint32_t* string_type) const {
  uint32_t type = 0;
  uint32_t size = 0;
  if (string_type != nullptr) *string_type = kRegSz;
  if (!key_ || key_->QueryValue(name, &type, nullptr, &size) != 0 ||
      size == 0) {
    return {};
  }
  std::vector<uint8_t> data(size);
  if (key_->QueryValue(name, &type, data.data(), &size) != 0) {
    RaiseRegistryError("Failed to get data for '" + name + "'");
  }
  if (type != kRegSz && type != kRegExpandSz) {
    RaiseRegistryError("Invalid data type for '" + name + "'");
  }
  if (string_type != nullptr) *string_type = type;
  const auto end = data.begin() + std::min<size_t>(size, data.size());
  return std::string(data.begin(), std::find(data.begin(), end, 0));
}

}  // namespace clipgrant

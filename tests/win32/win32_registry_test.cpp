/*
 * Tests Win32Registry, and the RegistryReader on top of it, against a key the test makes under
 * HKEY_LOCAL_MACHINE\SOFTWARE with the raw registry API. What they read back is compared with what
 * was written. UnderstatingRegistry wraps each key it opens, so the reader has to grow its name
 * buffers on its own. Each test makes its key in SetUp and deletes it in TearDown, and is skipped
 * when the key cannot be made.
 */
#include "patcher/win32/win32_registry.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "patcher/platform/windows_numbers.h"
#include "patcher/registry_reader.h"
#include "patcher/win32/win32_system_info.h"

namespace clipgrant {
namespace {

// Forwards to a real key, but reports its longest name as empty: so the
// registry misjudges a name that takes more ANSI bytes than UTF-16 units in
// a double-byte code page, and every name needs more than the first buffer.
class UnderstatingKey : public RegistryKey {
 public:
  // Takes ownership of the real key; every call except QueryInfo goes straight through.
  explicit UnderstatingKey(std::unique_ptr<RegistryKey> key)
      : key_(std::move(key)) {}

  uint32_t QueryInfo(NameKind kind, uint32_t* count,
                     uint32_t* longest) override {
    // The real count and any error are kept; only the longest length is replaced by zero.
    const uint32_t error = key_->QueryInfo(kind, count, longest);
    *longest = 0;
    return error;
  }
  uint32_t EnumName(NameKind kind, uint32_t index, char* name,
                    uint32_t* length) override {
    return key_->EnumName(kind, index, name, length);
  }
  uint32_t QueryValue(const std::string& name, uint32_t* type, uint8_t* data,
                      uint32_t* size) override {
    return key_->QueryValue(name, type, data, size);
  }

 private:
  std::unique_ptr<RegistryKey> key_;
};

class UnderstatingRegistry : public Registry {
 public:
  std::unique_ptr<RegistryKey> OpenLocalMachineKey(const std::string& path,
                                                   uint32_t access,
                                                   uint32_t* error) override {
    std::unique_ptr<RegistryKey> key =
        registry_.OpenLocalMachineKey(path, access, error);
    // A failed open passes on null, with the error the real registry set.
    if (!key) return nullptr;
    return std::make_unique<UnderstatingKey>(std::move(key));
  }

 private:
  Win32Registry registry_;
};

// A key of the test's own under HKEY_LOCAL_MACHINE\SOFTWARE, in the
// process's registry view, deleted with all it holds at the end.
class Win32RegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    // The result is ignored, as there is usually nothing to delete.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, path_.c_str());  // left by a crash
    const LONG error =
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, path_.c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    if (error != ERROR_SUCCESS) {
      // A null key_ tells TearDown that there is nothing to close or delete.
      key_ = nullptr;
      GTEST_SKIP() << "HKEY_LOCAL_MACHINE\\" << path_
                   << " cannot be made (error " << error
                   << "): the registry tests need an administrator";
    }
  }

  void TearDown() override {
    if (key_ == nullptr) return;
    // Our handle is closed before the tree is deleted, so none of our handles remains on it.
    RegCloseKey(key_);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, path_.c_str());
  }

  void SetValue(const std::string& name, DWORD type,
                const std::vector<uint8_t>& data) {
    ASSERT_EQ(RegSetValueExA(key_, name.c_str(), 0, type, data.data(),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS)
        << name;
  }

  void AddSubkey(const std::string& name) {
    HKEY subkey = nullptr;
    ASSERT_EQ(RegCreateKeyExA(key_, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &subkey, nullptr),
              ERROR_SUCCESS)
        << name;
    RegCloseKey(subkey);
  }

  std::unique_ptr<RegistryKey> OpenTestKey() {
    uint32_t error = 0;
    std::unique_ptr<RegistryKey> key =
        registry_.OpenLocalMachineKey(path_, kKeyRead, &error);
    EXPECT_EQ(error, 0u);
    return key;
  }

  // The process id keeps two runs apart, such as a 32-bit and a 64-bit one at the same time.
  const std::string path_ =
      "SOFTWARE\\clipgrant-win32-test-" + std::to_string(GetCurrentProcessId());
  HKEY key_ = nullptr;
  Win32Registry registry_;
};

// A string literal's bytes, its terminating NUL included.
template <size_t size>
std::vector<uint8_t> Bytes(const char (&text)[size]) {
  // For "x" size is 2, so the vector holds 'x' and 0; "one\0two\0" gives 9 bytes ending in two
  // NULs.
  return std::vector<uint8_t>(text, text + size);
}

TEST_F(Win32RegistryTest, ListingGrowsTheBufferUntilEachNameFits) {
  // The longest names a key and a value may have, and a short one each.
  const std::vector<std::string> subkeys = {"a", std::string(255, 'k')};
  const std::vector<std::string> values = {"b", std::string(16383, 'v')};
  for (const std::string& name : subkeys) AddSubkey(name);
  for (const std::string& name : values) SetValue(name, REG_SZ, Bytes("x"));

  UnderstatingRegistry understating;
  // With each longest reported as 0, the first buffer holds no name, so every listing has to
  // enlarge it before EnumName succeeds.
  RegistryReader reader(understating, kKeyRead);
  ASSERT_TRUE(reader.OpenKey(path_));
  for (const auto& [kind, expected] :
       {std::make_pair(NameKind::kSubkey, subkeys),
        std::make_pair(NameKind::kValue, values)}) {
    // Starts at 1, so the check below shows that ListNames wrote 0.
    uint32_t error = 1;
    std::vector<std::string> names = reader.ListNames(kind, &error);
    // Sorted, because enumeration order is not promised; the expected lists are already in order
    // ("a" before the k's, "b" before the v's).
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(error, 0u);
  }
}

TEST_F(Win32RegistryTest, QueryInfoCountsAndMeasuresEachKindOfName) {
  AddSubkey("a");
  AddSubkey("abc");
  SetValue("a", REG_SZ, Bytes("x"));
  SetValue("abcde", REG_SZ, Bytes("x"));
  SetValue("abcd", REG_SZ, Bytes("x"));
  const std::unique_ptr<RegistryKey> key = OpenTestKey();
  ASSERT_TRUE(key);
  uint32_t count = 0, longest = 0;
  ASSERT_EQ(key->QueryInfo(NameKind::kSubkey, &count, &longest), 0u);
  EXPECT_EQ(count, 2u);
  // Longest counts characters: "abc" gives 3 for subkeys and "abcde" gives 5 for values.
  EXPECT_EQ(longest, 3u);
  ASSERT_EQ(key->QueryInfo(NameKind::kValue, &count, &longest), 0u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(longest, 5u);
}

TEST_F(Win32RegistryTest, EveryTypeOfValueReadsBackAsWritten) {
  const struct {
    const char* name;
    DWORD type;
    std::vector<uint8_t> data;
  } cases[] = {
      {"sz", kRegSz, Bytes("C:\\Program Files\\Java\\jre1.8.0")},
      {"expand_sz", kRegExpandSz, Bytes("%ProgramFiles%\\Java")},
      {"multi_sz", REG_MULTI_SZ, Bytes("one\0two\0")},
      {"binary", REG_BINARY, {0x00, 0x01, 0xfe, 0xff}},
      {"dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
      {"qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"none", REG_NONE, {}},
  };
  for (const auto& c : cases) SetValue(c.name, c.type, c.data);
  const std::unique_ptr<RegistryKey> key = OpenTestKey();
  ASSERT_TRUE(key);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sizing only: for a string the size may count UTF-16 bytes, more than
    // the ANSI text takes.
    uint32_t type = 0;
    uint32_t size = 0;
    // A null data pointer asks only for the type and the size.
    ASSERT_EQ(key->QueryValue(c.name, &type, nullptr, &size), 0u);
    EXPECT_EQ(type, c.type);
    ASSERT_GE(size, c.data.size());
    // One byte more than the reported size, so the read cannot fall short; size then comes back as
    // the bytes written.
    std::vector<uint8_t> data(size + 1);
    size = static_cast<uint32_t>(data.size());
    ASSERT_EQ(key->QueryValue(c.name, &type, data.data(), &size), 0u);
    data.resize(size);
    EXPECT_EQ(data, c.data);
    if (!c.data.empty()) {
      // A buffer one byte short of the data must give more-data, not a partial copy.
      size = static_cast<uint32_t>(c.data.size() - 1);
      EXPECT_EQ(key->QueryValue(c.name, &type, data.data(), &size),
                kErrorMoreData);
    }
  }
}

TEST_F(Win32RegistryTest, FailuresGiveTheWindowsErrorCode) {
  SetValue("a", REG_SZ, Bytes("x"));
  uint32_t error = 0;
  // A missing subkey under an existing key gives file not found.
  EXPECT_EQ(
      registry_.OpenLocalMachineKey(path_ + "\\missing", kKeyRead, &error),
      nullptr);
  EXPECT_EQ(error, kErrorFileNotFound);

  const std::unique_ptr<RegistryKey> key = OpenTestKey();
  ASSERT_TRUE(key);
  uint32_t type = 0, size = 0;
  EXPECT_EQ(key->QueryValue("missing", &type, nullptr, &size),
            kErrorFileNotFound);
  // Past the last name: how a listing learns that names went meanwhile.
  char name[8];
  uint32_t length = sizeof name;
  // Index 1 is past the single value "a", and index 0 of subkeys is past none at all.
  EXPECT_EQ(key->EnumName(NameKind::kValue, 1, name, &length),
            kErrorNoMoreItems);
  length = sizeof name;
  EXPECT_EQ(key->EnumName(NameKind::kSubkey, 0, name, &length),
            kErrorNoMoreItems);
}

TEST_F(Win32RegistryTest, TheAccessChoosesTheRegistryView) {
  const uint32_t views = kKeyWow64_64Key | kKeyWow64_32Key;
  // The view that matches the process's own pointer size is where SetUp made the key.
  const uint32_t own = sizeof(void*) == 8 ? kKeyWow64_64Key : kKeyWow64_32Key;
  uint32_t error = 1;
  EXPECT_NE(registry_.OpenLocalMachineKey(path_, kKeyRead | own, &error),
            nullptr);
  EXPECT_EQ(error, 0u);
  // Where there is only one view, the view bits are ignored.
  const bool one_view = !Win32SystemInfo().HasTwoRegistryViews();
  // views ^ own is the other view. Where there are two views, the key is absent there, so the open
  // fails with file not found.
  EXPECT_EQ(registry_.OpenLocalMachineKey(path_, kKeyRead | (views ^ own),
                                          &error) != nullptr,
            one_view);
  EXPECT_EQ(error, one_view ? 0 : kErrorFileNotFound);
}

}  // namespace
}  // namespace clipgrant

#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "patcher/platform/registry.h"
#include "tests/doubles/fault_plan.h"

namespace clipgrant {

struct FakeValue {
  std::string name;
  uint32_t type;
  std::string data;
};

struct FakeKey {
  std::vector<std::string> subkeys;  // in enumeration order
  std::vector<FakeValue> values;     // in enumeration order
  bool refuses_full_access = false;  // readable, but not with KEY_ALL_ACCESS
  bool refuses_reading = false;      // opened with no access at all
  uint32_t understated_name_length = 0;  // as with double-byte code pages
};

// The 32-bit registry view's keys under SOFTWARE, as the 64-bit view names
// them.
inline const std::string kWow6432Node = "Wow6432Node";

// HKEY_LOCAL_MACHINE in memory. Paths and value names are matched without
// regard to case, as Windows does; subkeys and values enumerate in the order
// they were added. Keys are added by their path in the 64-bit view; an open
// in the 32-bit view finds SOFTWARE\X under SOFTWARE\Wow6432Node\X, as on
// 64-bit Windows.
class FakeRegistry : public Registry {
 public:
  explicit FakeRegistry(FaultPlan& faults) : faults_(faults) {}

  // Makes the key and its parents as needed.
  FakeKey& AddKey(const std::string& path);
  void SetValue(const std::string& path, const std::string& name, uint32_t type,
                const std::string& data);
  FakeKey* FindKey(const std::string& path);

  std::unique_ptr<RegistryKey> OpenLocalMachineKey(const std::string& path,
                                                   uint32_t access,
                                                   uint32_t* error) override;

  // The view an open without a view bit gets: that of the program's
  // bitness.
  bool native_view_32 = false;

  int open_keys() const { return open_keys_; }
  int most_open_keys() const { return most_open_keys_; }

 private:
  friend class FakeRegistryKey;

  std::string ViewPath(const std::string& path, uint32_t access) const;

  FaultPlan& faults_;
  std::map<std::string, FakeKey> keys_;  // by lower-case path
  int open_keys_ = 0;
  int most_open_keys_ = 0;
};

}  // namespace clipgrant

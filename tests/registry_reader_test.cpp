/*
 * Tests RegistryReader against a FakeRegistry whose failures come from a FaultPlan. Each case
 * builds a fresh plan and registry, creates reader with kKeyAllAccess, and calls OpenKey before it
 * lists or reads. Subkey and value names come back in the registry's own order, at full length,
 * even when the key understates its longest name. A failed open leaves nothing listed and an empty
 * read. ReadString returns string data up to its first NUL, returns empty text for empty or
 * unsizable data, and raises ERegistryException for other types or for data it cannot fetch.
 */
#include "patcher/registry_reader.h"

#include <gtest/gtest.h>

#include <functional>

#include "patcher/failures.h"
#include "patcher/platform/windows_numbers.h"
#include "tests/doubles/fake_machine.h"
#include "tests/doubles/test_windows_numbers.h"

namespace clipgrant {
namespace {

using Names = std::vector<std::string>;

const std::string kKey = "SOFTWARE\\Test";

TEST(RegistryReader, ListsNamesWholeInTheRegistrysOrder) {
  FaultPlan faults;
  FakeRegistry registry(faults);
  // 40 characters, more than the 30 the key will claim for its longest name, so a buffer sized
  // only from that claim would cut it.
  const std::string long_name(40, 'L');
  registry.AddKey(kKey + "\\zeta");
  registry.AddKey(kKey + "\\" + long_name);
  registry.AddKey(kKey + "\\Alpha");
  registry.SetValue(kKey, "second", kRegSz, "");
  registry.SetValue(kKey, "First", kRegSz, "");
  // Double-byte names can be longer than the longest length Windows reports.
  registry.FindKey(kKey)->understated_name_length = 30;

  RegistryReader reader(registry, kKeyAllAccess);
  ASSERT_TRUE(reader.OpenKey(kKey));
  EXPECT_EQ(reader.ListNames(NameKind::kSubkey),
            (Names{"zeta", long_name, "Alpha"}));
  EXPECT_EQ(reader.ListNames(NameKind::kValue), (Names{"second", "First"}));
}

TEST(RegistryReader, WithoutAnOpenKeyListsAndReadsNothing) {
  FaultPlan faults;
  FakeRegistry registry(faults);
  registry.SetValue(kKey, "JavaHome", kRegSz, "C:\\jre");
  // The value exists, but the key will not open with full access.
  registry.FindKey(kKey)->refuses_full_access = true;

  RegistryReader reader(registry, kKeyAllAccess);
  EXPECT_FALSE(reader.OpenKey(kKey)) << "opened without full access";
  // A missing subkey fails to open too; after both failures, listing gives nothing and reading
  // gives empty text without raising.
  EXPECT_FALSE(reader.OpenKey(kKey + "\\missing"));
  EXPECT_TRUE(reader.ListNames(NameKind::kSubkey).empty());
  EXPECT_TRUE(reader.ListNames(NameKind::kValue).empty());
  EXPECT_EQ(reader.ReadString("JavaHome"), "");
}

// JavaHome as each case starts it: "C:\\jre" and a NUL, as REG_SZ.
TEST(RegistryReader, ReadsTextUpToTheFirstNulOrRaises) {
  using namespace std::string_literals;
  const std::string kInvalidType = "Invalid data type for 'JavaHome'";
  const std::string kNotFetched = "Failed to get data for 'JavaHome'";
  struct Case {
    const char* name;
    std::function<void(FakeValue&, FaultPlan&)> change;
    std::string text;    // what is read...
    std::string raised;  // ...or the failure's message
  };
  const Case cases[] = {
      {"as set up", [](FakeValue&, FaultPlan&) {}, "C:\\jre", ""},
      {"no terminating NUL",
       [](FakeValue& v, FaultPlan&) { v.data = "C:\\jre"; }, "C:\\jre", ""},
      {"two strings",
       [](FakeValue& v, FaultPlan&) { v.data = "C:\\a\0C:\\b\0"s; }, "C:\\a",
       ""},
      {"only a NUL", [](FakeValue& v, FaultPlan&) { v.data = "\0"s; }, "", ""},
      {"REG_EXPAND_SZ, left unexpanded",
       [](FakeValue& v, FaultPlan&) {
         v.type = kRegExpandSz;
         // The variable reference comes back as written, not expanded.
         v.data = "%JAVA_HOME%\0"s;
       },
       "%JAVA_HOME%", ""},
      // Empty data is empty text whatever the type says.
      {"empty REG_DWORD",
       [](FakeValue& v, FaultPlan&) {
         v.type = kRegDword;
         v.data = "";
       },
       "", ""},
      {"a value that cannot be sized",
       [](FakeValue&, FaultPlan& f) {
         // If the size query fails, the result is empty text, not a failure; only a failed data
         // fetch raises.
         f.FailOn(kKey, Call::kRegQueryValueSize, 5);
       },
       "", ""},
      {"REG_DWORD", [](FakeValue& v, FaultPlan&) { v.type = kRegDword; }, "",
       kInvalidType},
      {"REG_BINARY", [](FakeValue& v, FaultPlan&) { v.type = kRegBinary; }, "",
       kInvalidType},
      {"REG_MULTI_SZ", [](FakeValue& v, FaultPlan&) { v.type = kRegMultiSz; },
       "", kInvalidType},
      {"the data cannot be fetched",
       [](FakeValue&, FaultPlan& f) {
         f.FailOn(kKey, Call::kRegQueryValueData, 5);
       },
       "", kNotFetched},
      // A failed fetch is reported as such, whatever the type.
      {"a REG_DWORD that cannot be fetched",
       [](FakeValue& v, FaultPlan& f) {
         v.type = kRegDword;
         f.FailOn(kKey, Call::kRegQueryValueData, 5);
       },
       "", kNotFetched},
  };
  for (const Case& c : cases) {
    FaultPlan faults;
    FakeRegistry registry(faults);
    registry.SetValue(kKey, "JavaHome", kRegSz, "C:\\jre\0"s);
    // JavaHome is the key's only value, so it is values[0].
    c.change(registry.FindKey(kKey)->values[0], faults);
    RegistryReader reader(registry, kKeyAllAccess);
    ASSERT_TRUE(reader.OpenKey(kKey));
    try {
      EXPECT_EQ(reader.ReadString("JavaHome"), c.text) << c.name;
      // Reached only when nothing was raised, which is correct only for cases that expect no
      // failure.
      EXPECT_EQ(c.raised, "") << c.name << ": no failure raised";
    } catch (const ERegistryException& e) {
      EXPECT_EQ(e.message(), c.raised) << c.name;
    }
  }
}

}  // namespace
}  // namespace clipgrant

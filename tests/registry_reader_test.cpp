#include "patcher/registry_reader.h"

#include <gtest/gtest.h>

#include "patcher/failures.h"
#include "patcher/platform/windows_numbers.h"
#include "tests/doubles/fake_machine.h"

namespace clipgrant {
namespace {

using Names = std::vector<std::string>;

const std::string kKey = "SOFTWARE\\Test";

TEST(RegistryReader, ListsNamesWholeInTheRegistrysOrder) {
  FaultPlan faults;
  FakeRegistry registry(faults);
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
  EXPECT_EQ(reader.ListNames(NameKind::kSubkey), (Names{"zeta", long_name, "Alpha"}));
  EXPECT_EQ(reader.ListNames(NameKind::kValue), (Names{"second", "First"}));
}

TEST(RegistryReader, WithoutAnOpenKeyListsAndReadsNothing) {
  FaultPlan faults;
  FakeRegistry registry(faults);
  registry.SetValue(kKey, "JavaHome", kRegSz, "C:\\jre");
  registry.FindKey(kKey)->refuses_full_access = true;

  RegistryReader reader(registry, kKeyAllAccess);
  EXPECT_FALSE(reader.OpenKey(kKey)) << "opened without full access";
  EXPECT_FALSE(reader.OpenKey(kKey + "\\missing"));
  EXPECT_TRUE(reader.ListNames(NameKind::kSubkey).empty());
  EXPECT_TRUE(reader.ListNames(NameKind::kValue).empty());
  EXPECT_EQ(reader.ReadString("JavaHome"), "");
}

TEST(RegistryReader, ReadsStringsUpToTheFirstNul) {
  struct Case {
    uint32_t type;
    std::string data;
    std::string text;
  };
  using namespace std::string_literals;
  for (const Case& c : {
           Case{kRegSz, "C:\\jre\0"s, "C:\\jre"},
           Case{kRegSz, "C:\\jre"s, "C:\\jre"},  // no terminating NUL
           Case{kRegSz, "C:\\a\0C:\\b\0"s, "C:\\a"},
           Case{kRegSz, "\0"s, ""},
           Case{kRegExpandSz, "%JAVA_HOME%\0"s, "%JAVA_HOME%"},
           // Empty data is empty text whatever the type says.
           Case{kRegDword, ""s, ""},
           Case{kRegBinary, ""s, ""},
       }) {
    FaultPlan faults;
    FakeRegistry registry(faults);
    registry.SetValue(kKey, "JavaHome", c.type, c.data);
    RegistryReader reader(registry, kKeyAllAccess);
    ASSERT_TRUE(reader.OpenKey(kKey));
    EXPECT_EQ(reader.ReadString("JavaHome"), c.text) << c.data;
  }
}

TEST(RegistryReader, RaisesForDataOfOtherTypesAndForAFailedFetch) {
  struct Case {
    uint32_t type;
    bool fetch_fails;
    std::string message;
  };
  using namespace std::string_literals;
  for (const Case& c : {
           Case{kRegDword, false, "Invalid data type for 'JavaHome'"},
           Case{kRegBinary, false, "Invalid data type for 'JavaHome'"},
           Case{kRegMultiSz, false, "Invalid data type for 'JavaHome'"},
           Case{kRegSz, true, "Failed to get data for 'JavaHome'"},
           // A failed fetch is reported as such, whatever the type.
           Case{kRegDword, true, "Failed to get data for 'JavaHome'"},
       }) {
    FaultPlan faults;
    FakeRegistry registry(faults);
    registry.SetValue(kKey, "JavaHome", c.type, "a\0b\0\0"s);
    RegistryReader reader(registry, kKeyAllAccess);
    ASSERT_TRUE(reader.OpenKey(kKey));
    if (c.fetch_fails) faults.Fail(Call::kRegQueryValueData, 0, 5);
    try {
      reader.ReadString("JavaHome");
      ADD_FAILURE() << "no failure raised for " << c.message;
    } catch (const ERegistryException& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(RegistryReader, AValueThatCannotBeSizedReadsAsEmpty) {
  FaultPlan faults;
  FakeRegistry registry(faults);
  registry.SetValue(kKey, "JavaHome", kRegDword, "\x01\x02\x03\x04");
  RegistryReader reader(registry, kKeyAllAccess);
  ASSERT_TRUE(reader.OpenKey(kKey));
  faults.Fail(Call::kRegQueryValueSize, 0, 5);
  EXPECT_EQ(reader.ReadString("JavaHome"), "");
}

}  // namespace
}  // namespace clipgrant

/*
 * Tests the failure report: its text layout, the message each I/O error code gets, how a caught
 * exception becomes a FailureInfo of kind, message and address, and how WriteFailureReport puts
 * the report on a run's standard error. DescribeThrown runs a raising function and describes the
 * exception from inside its catch block. The address tests check that a failure points into the
 * function whose call raised it. The last test gives a FakeMachine a module range over a static
 * array, so that an address inside it turns into a known offset.
 */
#include "patcher/failure_report.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <vector>

#include "patcher/failures.h"
#include "patcher/platform/windows_numbers.h"
#include "patcher/return_address.h"
#include "patcher/windows_errors.h"
#include "tests/doubles/fake_machine.h"

namespace clipgrant {
namespace {

// The offset is printed as eight upper-case hex digits padded with zeros, so 0x1A2B gives
// 00001A2B. A period is added to the message unless it already ends in one or is empty, and each
// line ends in CR LF.
TEST(FailureReport, NamesTheKindTheModuleAndTheOffsetInEightHexDigits) {
  struct Case {
    uint32_t offset;
    std::string message;
    std::string report;
  };
  for (const Case& c : {
           Case{0x1A2B, "Disk full",
                "Exception EInOutError in module clipgrant.exe at 00001A2B.\r\n"
                "Disk full.\r\n"},
           Case{0xDEADBEEF, "Already ends.",
                "Exception EInOutError in module clipgrant.exe at DEADBEEF.\r\n"
                "Already ends.\r\n"},
           Case{0, "",
                "Exception EInOutError in module clipgrant.exe at 00000000.\r\n"
                "\r\n"},
       }) {
    EXPECT_EQ(FormatFailureReport("EInOutError", "clipgrant.exe", c.offset,
                                  c.message),
              c.report);
  }
}

// Codes without a text of their own, such as 32 and 0, get "I/O error" followed by the code in
// decimal.
TEST(FailureReport, GivesEachIOErrorCodeItsMessage) {
  const std::pair<uint32_t, const char*> cases[] = {
      {2, "File not found"},
      {3, "Invalid filename"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {100, "Read beyond end of file"},
      {101, "Disk full"},
      {106, "Invalid numeric input"},
      {32, "I/O error 32"},
      {0, "I/O error 0"},
  };
  for (const auto& [code, message] : cases) {
    EXPECT_EQ(InOutErrorMessage(code), message) << code;
  }
}

// DescribeCurrentException is called inside the catch block, where the thrown exception is still
// the current one. If nothing is thrown, the test fails and an empty FailureInfo comes back.
FailureInfo DescribeThrown(const std::function<void()>& raise) {
  try {
    raise();
  } catch (...) {
    return DescribeCurrentException();
  }
  ADD_FAILURE() << "nothing was raised";
  return {};
}

TEST(FailureReport, DescribesEveryKindOfFailure) {
  const FailureInfo io = DescribeThrown([] { RaiseInOutError(101); });
  EXPECT_EQ(io.kind, "EInOutError");
  EXPECT_EQ(io.message, "Disk full");

  const FailureInfo registry =
      DescribeThrown([] { RaiseRegistryError("Invalid data type for 'X'"); });
  EXPECT_EQ(registry.kind, "ERegistryException");
  EXPECT_EQ(registry.message, "Invalid data type for 'X'");

  // std::bad_alloc comes from no raising call of the program, so its address is null.
  const FailureInfo memory = DescribeThrown([] { throw std::bad_alloc(); });
  EXPECT_EQ(memory.kind, "EOutOfMemory");
  EXPECT_EQ(memory.message, "Out of memory");
  EXPECT_EQ(memory.address, nullptr);
}

// Raises an I/O or a registry failure from the first or the second of two
// calls.
CLIPGRANT_NOINLINE void RaiseFromOneOfTwoCalls(bool registry, bool second) {
  // Each kind has two raising calls on separate lines, so the two calls have two call sites in one
  // function.
  if (registry) {
    if (second) RaiseRegistryError("second");
    RaiseRegistryError("first");
  }
  if (second) RaiseInOutError(kErrorAccessDenied);
  RaiseInOutError(kErrorFileNotFound);
}

// A failure is placed at the call that raised it: two calls in one
// function, reached from one place, give two addresses in that function.
TEST(FailureReport, AFailureNamesTheCallThatRaisedIt) {
  // Each place must lie after the function's entry and less than 0x1000 bytes past it, which is
  // taken as inside the function's body.
  const uintptr_t function =
      reinterpret_cast<uintptr_t>(&RaiseFromOneOfTwoCalls);
  for (const bool registry : {false, true}) {
    std::vector<uintptr_t> places;
    for (const bool second : {false, true}) {
      const FailureInfo failure = DescribeThrown(
          [registry, second] { RaiseFromOneOfTwoCalls(registry, second); });
      places.push_back(reinterpret_cast<uintptr_t>(failure.address));
    }
    // Different places for the first and the second call show that the address belongs to the
    // raising call, not to the function's entry or to the caller.
    EXPECT_NE(places[0], places[1]) << "registry: " << registry;
    for (const uintptr_t place : places) {
      EXPECT_GT(place, function);
      EXPECT_LT(place - function, 0x1000u) << "not in the raising function";
    }
  }
}

// The report goes to standard error, followed by an empty line; the place
// is an offset into the module that holds it.
TEST(FailureReport, NamesTheModuleAndTheOffsetOfThePlace) {
  // A place at image + 0x1A2B in this 0x4000-byte module gives the offset 00001A2B. A null place
  // with the wider module range gives the program's module at offset 0. A string literal outside
  // the image gives an empty module name.
  static const char image[0x4000] = {};  // stands for a loaded module
  const char* const elsewhere = "a place outside the module";
  struct Case {
    const char* name;
    bool image_is_the_module;  // otherwise every address from 64 KiB up
    const void* place;
    std::string report;
  };
  const Case cases[] = {
      {"a known place", true, image + 0x1A2B,
       "Exception EInOutError in module clipgrant.exe at 00001A2B.\r\n"},
      {"an unknown place: the program's module, offset 0", false, nullptr,
       "Exception EInOutError in module clipgrant.exe at 00000000.\r\n"},
      {"a place in no module", true, elsewhere,
       "Exception EInOutError in module  at 00000000.\r\n"},
  };
  for (const Case& c : cases) {
    FakeMachine machine;
    if (c.image_is_the_module) {
      machine.modules.base = reinterpret_cast<uintptr_t>(image);
      machine.modules.size = sizeof image;
    }
    clipgrant::Run run = machine.NewRun();

    WriteFailureReport(run, FailureInfo{"EInOutError", "Disk full", c.place});

    // The header comes first, then the message with its period, then an empty line. Standard
    // output stays empty.
    EXPECT_EQ(machine.std_handles.error, c.report + "Disk full.\r\n\r\n")
        << c.name;
    EXPECT_EQ(machine.std_handles.output, "") << c.name;
  }
}

}  // namespace
}  // namespace clipgrant

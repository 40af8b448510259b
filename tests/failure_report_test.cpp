#include "patcher/failure_report.h"

#include <gtest/gtest.h>

#include <new>
#include <regex>

#include "patcher/failures.h"
#include "tests/doubles/fake_machine.h"

namespace clipgrant {
namespace {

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

TEST(FailureReport, GivesEachIOErrorCodeItsMessage) {
  const std::pair<uint32_t, const char*> cases[] = {
      {2, "File not found"},       {3, "Invalid filename"},
      {4, "Too many open files"},  {5, "File access denied"},
      {100, "Read beyond end of file"}, {101, "Disk full"},
      {106, "Invalid numeric input"},   {32, "I/O error 32"},
      {0, "I/O error 0"},
  };
  for (const auto& [code, message] : cases) {
    EXPECT_EQ(InOutErrorMessage(code), message) << code;
  }
}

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
  EXPECT_NE(io.address, nullptr);

  const FailureInfo registry =
      DescribeThrown([] { RaiseRegistryError("Invalid data type for 'X'"); });
  EXPECT_EQ(registry.kind, "ERegistryException");
  EXPECT_EQ(registry.message, "Invalid data type for 'X'");

  const FailureInfo memory = DescribeThrown([] { throw std::bad_alloc(); });
  EXPECT_EQ(memory.kind, "EOutOfMemory");
  EXPECT_EQ(memory.message, "Out of memory");
  EXPECT_EQ(memory.address, nullptr);
}

TEST(FailureReport, GoesToStandardErrorWithAnEmptyLineAfterIt) {
  FakeMachine machine;
  clipgrant::Run run = machine.NewRun();
  WriteFailureReport(run,
                     FailureInfo{"EOutOfMemory", "Out of memory", nullptr});
  // Where the failure arose is unknown: the program's own module, offset 0.
  EXPECT_EQ(machine.std_handles.error,
            "Exception EOutOfMemory in module clipgrant.exe at 00000000.\r\n"
            "Out of memory.\r\n\r\n");
  EXPECT_EQ(machine.std_handles.output, "");
}

}  // namespace
}  // namespace clipgrant

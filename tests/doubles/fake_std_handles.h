#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "patcher/platform/std_handles.h"
#include "tests/doubles/fake_console.h"
#include "tests/doubles/fault_plan.h"

namespace clipgrant {

// A stretch of standard output and the console attribute it was written in.
struct Segment {
  uint16_t attribute;
  std::string text;
  bool operator==(const Segment& other) const {
    return attribute == other.attribute && text == other.text;
  }
};

// Output as a console shows it: neighbours of one colour run together.
std::vector<Segment> Screen(const std::vector<Segment>& pieces);

// For readable test failures.
void PrintTo(const Segment& segment, std::ostream* os);

// Standard handles over a FakeConsole, or over a redirected output file when
// the console is detached.
class FakeStdHandles : public StdHandles {
 public:
  FakeStdHandles(FakeConsole& console, FaultPlan& faults)
      : console_(console), faults_(faults) {}

  bool Exists(StdStream stream) override;
  bool IsCharacterDevice(StdStream stream) override;
  uint32_t Write(StdStream stream, const char* data, uint32_t size,
                 uint32_t* written) override;
  uint32_t ReadInput(char* data, uint32_t size, uint32_t* read) override;

  // No standard output handle at all, as for a program started without
  // standard handles: writes to it fail with ERROR_INVALID_HANDLE, and
  // the console (detach it too) has none to work on.
  bool output_missing = false;
  std::string input;           // what is left to read
  bool input_is_pipe = false;  // its end is a broken pipe, not zero bytes
  std::string output;          // all bytes on standard output
  std::vector<std::string> output_writes;  // one entry per write call
  int output_write_calls = 0;              // those that failed too
  std::vector<Segment> segments;           // output by attribute
  std::string error;                       // all bytes on standard error
  int reads = 0;

 private:
  FakeConsole& console_;
  FaultPlan& faults_;
};

}  // namespace clipgrant

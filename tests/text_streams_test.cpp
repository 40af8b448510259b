/*
 * Tests the two text streams under the program. TextOutput gathers text in a 128-byte buffer and
 * passes it to a Writer when the buffer fills; in write-through mode it also passes on whatever is
 * left at the end of every Write or WriteLine. SkipInputLine reads standard input in 128-byte
 * pieces until a line end or the end of input. RecordingWriter stands in for the Writer and
 * records each call's size and bytes; it can also fail or accept fewer bytes than asked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcher/failures.h"
#include "patcher/text/std_input.h"
#include "patcher/text/text_output.h"
#include "tests/doubles/fake_machine.h"

namespace clipgrant {
namespace {

// Takes writes and records their sizes; can fail or fall short.
class RecordingWriter : public Writer {
 public:
  uint32_t Write(const char* data, uint32_t size, uint32_t* written) override {
    *written = 0;
    // A failed call records nothing and leaves written at 0.
    if (error != 0) return error;
    *written = std::min(size, limit);
    sizes.push_back(size);
    bytes.append(data, *written);
    return 0;
  }
  uint32_t error = 0;
  uint32_t limit = UINT32_MAX;
  std::vector<uint32_t> sizes;
  std::string bytes;
};

TEST(TextOutput, OnAFileWritesOnlyFullBuffersUntilFlushed) {
  RecordingWriter writer;
  TextOutput out(writer, /*write_through=*/false);
  const std::string line(150, 'x');

  // 150 bytes plus CRLF make 152: one full buffer of 128 goes out. The remaining 24, plus "ab" and
  // a line end, make the 28 that wait for Flush.
  out.WriteLine(line);  // 152 bytes
  out.Write("ab");
  out.WriteLine("");
  EXPECT_EQ(writer.sizes, (std::vector<uint32_t>{128}));

  out.Flush();
  EXPECT_EQ(writer.sizes, (std::vector<uint32_t>{128, 28}));
  EXPECT_EQ(writer.bytes, line + "\r\nab\r\n");
}

TEST(TextOutput, OnAConsoleEveryStatementGoesOutAtOnce) {
  RecordingWriter writer;
  TextOutput out(writer, /*write_through=*/true);

  out.Write("prompt");
  out.WriteLine(std::string(130, 'y'));

  // "prompt" goes out alone as 6 bytes; 130 bytes plus CRLF make 132, which goes out as 128 and
  // then 4.
  EXPECT_EQ(writer.sizes, (std::vector<uint32_t>{6, 128, 4}));
}

TEST(TextOutput, AFailedOrShortWriteRaisesAnIOErrorAndDropsTheBuffer) {
  struct Case {
    uint32_t error;
    uint32_t limit;
    uint32_t expected_code;
  };
  // A refused write keeps its own code. A write that takes 3 of the 6 bytes of "text\r\n" raises
  // 101.
  for (const Case& c : {Case{112, UINT32_MAX, 112}, Case{0, 3, 101}}) {
    RecordingWriter writer;
    writer.error = c.error;
    writer.limit = c.limit;
    TextOutput out(writer, /*write_through=*/true);
    try {
      out.WriteLine("text");
      ADD_FAILURE() << "no failure raised";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.code(), c.expected_code);
    }
    writer.error = 0;
    writer.sizes.clear();
    out.Flush();
    // The buffer is dropped on failure, so Flush has nothing left to write again.
    EXPECT_TRUE(writer.sizes.empty()) << "the failed bytes were written again";
  }
}

TEST(StdInput, ReadsUpToTheFirstLineEndOrTheEndOfInput) {
  struct Case {
    std::string input;
    bool pipe;
    int reads;
    size_t left;
  };
  const std::string tail(200, 'z');
  for (const Case& c : {
           Case{"", false, 1, 0},  // empty file
           Case{"", true, 1, 0},   // closed pipe
           Case{"typed words\r\n" + tail, false, 1, 200 + 13 - 128},
           Case{std::string(300, 'w') + "\n", false, 3, 0},
           Case{"no line end", false, 2, 0},
       }) {
    FakeMachine machine;
    machine.std_handles.input = c.input;
    machine.std_handles.input_is_pipe = c.pipe;
    SkipInputLine(machine.std_handles);
    EXPECT_EQ(machine.std_handles.reads, c.reads) << c.input;
    EXPECT_EQ(machine.std_handles.input.size(), c.left) << c.input;
  }
}

TEST(StdInput, AFailedReadRaisesAnIOError) {
  FakeMachine machine;
  machine.std_handles.input = "line\r\n";
  // The first read fails, and its Windows error becomes the I/O error's code.
  machine.faults.Fail(Call::kStdRead, 0, 6);
  try {
    SkipInputLine(machine.std_handles);
    ADD_FAILURE() << "no failure raised";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.code(), 6u);
  }
}

}  // namespace
}  // namespace clipgrant

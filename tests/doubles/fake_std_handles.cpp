/*
 * Standard streams in memory. Error writes append to `error`. Output writes append to `output`,
 * are recorded per call, and, with a console attached, are printed to it and kept as segments
 * merged by colour. Input is handed out from the `input` string. Every write and read draws a
 * planned fault first.
 */
#include "tests/doubles/fake_std_handles.h"

#include <algorithm>
#include <cstring>

#include "patcher/platform/windows_numbers.h"
#include "tests/doubles/test_windows_numbers.h"

namespace clipgrant {

namespace {

// Adjacent pieces of one attribute join: {7,"a"}, {7,"b"}, {14,"c"} become {7,"ab"}, {14,"c"}.
void AppendMerged(std::vector<Segment>& screen, const Segment& piece) {
  if (!screen.empty() && screen.back().attribute == piece.attribute) {
    screen.back().text += piece.text;
  } else {
    screen.push_back(piece);
  }
}

}  // namespace

// This merges the same way as Write, so expected text compares equal however it was split.
std::vector<Segment> Screen(const std::vector<Segment>& pieces) {
  std::vector<Segment> screen;
  for (const Segment& piece : pieces) AppendMerged(screen, piece);
  return screen;
}

void PrintTo(const Segment& segment, std::ostream* os) {
  *os << "{" << segment.attribute << ", \"";
  for (char c : segment.text) {
    if (c == '\r') {
      *os << "\\r";
    } else if (c == '\n') {
      *os << "\\n";
    } else {
      *os << c;
    }
  }
  *os << "\"}";
}

bool FakeStdHandles::Exists(StdStream stream) {
  return stream != StdStream::kOutput || !output_missing;
}

bool FakeStdHandles::IsCharacterDevice(StdStream stream) {
  // Only output can be missing or not a console; error and input always count as present character
  // devices.
  return stream != StdStream::kOutput || (console_.attached && !output_missing);
}

uint32_t FakeStdHandles::Write(StdStream stream, const char* data,
                               uint32_t size, uint32_t* written) {
  *written = 0;
  const std::string text(data, size);
  if (stream == StdStream::kError) {
    if (const uint32_t failure = faults_.Next(Call::kStdErrWrite).error) {
      return failure;
    }
    error += text;
  } else {
    ++output_write_calls;
    // The fault is drawn before the missing check, so a missing handle still uses up its planned
    // fault.
    const Fault fault = faults_.Next(Call::kStdOutWrite);
    if (output_missing) return kErrorInvalidHandle;
    if (fault.error != 0) return fault.error;
    // A limit makes a short write: with size 10 and limit 4, four bytes are taken and reported
    // written.
    const std::string taken = text.substr(0, fault.limit.value_or(size));
    output += taken;
    output_writes.push_back(taken);
    if (console_.attached) {
      console_.Print(taken);
      // The segment takes the console's attribute at the moment of the write.
      AppendMerged(segments, Segment{console_.attribute(), taken});
    }
    size = static_cast<uint32_t>(taken.size());
  }
  *written = size;
  return 0;
}

// Hands out as much of the input as fits.
uint32_t FakeStdHandles::ReadInput(char* data, uint32_t size, uint32_t* read) {
  ++reads;
  *read = 0;
  if (const uint32_t failure = faults_.Next(Call::kStdRead).error) {
    return failure;
  }
  // Empty input ends the stream: broken pipe for a pipe, and zero bytes with success otherwise.
  if (input.empty()) return input_is_pipe ? kErrorBrokenPipe : 0;
  const size_t count = std::min<size_t>(size, input.size());
  std::memcpy(data, input.data(), count);
  input.erase(0, count);
  *read = static_cast<uint32_t>(count);
  return 0;
}

}  // namespace clipgrant

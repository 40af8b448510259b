/*
 * Tests Win32StdHandles against real files, pipes and the NUL device by pointing the process's
 * standard input, output and error at them while a SwappedStdHandle lives. Each test opens its
 * handles in a TempFolder, swaps them in, calls the class and checks what it returns. Scopes are
 * arranged so the swaps are undone and the handles closed before files are read back or a pipe end
 * is judged. Input is read in three-byte pieces, so even a short text takes several calls.
 */
#include "patcher/win32/win32_std_handles.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "patcher/platform/windows_numbers.h"
#include "patcher/win32/unique_handle.h"
#include "tests/win32/swapped_std_handle.h"
#include "tests/win32/temp_folder.h"

namespace clipgrant {
namespace {

class Win32StdHandlesTest : public testing::Test {
 protected:
  // CREATE_ALWAYS empties any file of that name; the caller owns the returned handle, which is
  // INVALID_HANDLE_VALUE on failure.
  HANDLE NewFile(const std::string& name) {
    return CreateFileA(folder_.At(name).c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  // Standard input up to where a read gives no bytes, in small pieces;
  // `last_error` gets that read's result.
  std::string ReadAll(uint32_t* last_error) {
    std::string text;
    // Three bytes makes "from a file" come in reads of 3, 3, 3 and 2 bytes before a fifth read
    // returns 0.
    char piece[3];
    uint32_t read = 0;
    do {
      *last_error = handles_.ReadInput(piece, sizeof piece, &read);
      // The final read gives 0 bytes, so appending it adds nothing.
      text.append(piece, read);
    } while (*last_error == 0 && read != 0);
    // Whether the loop ended at zero bytes or at an error, the last call must report no bytes
    // read.
    EXPECT_EQ(read, 0u);
    return text;
  }

  // Members are destroyed after the test body's locals, so the folder outlives every handle opened
  // in it.
  TempFolder folder_;
  Win32StdHandles handles_;
};

TEST_F(Win32StdHandlesTest, EachStreamWritesToItsOwnHandle) {
  {
    const UniqueHandle output(NewFile("output"));
    const UniqueHandle error(NewFile("error"));
    const SwappedStdHandle swap_output(STD_OUTPUT_HANDLE, output.get());
    const SwappedStdHandle swap_error(STD_ERROR_HANDLE, error.get());
    uint32_t written = 0;
    ASSERT_EQ(handles_.Write(StdStream::kOutput, "to output", 9, &written), 0u);
    EXPECT_EQ(written, 9u);
    ASSERT_EQ(handles_.Write(StdStream::kError, "to error", 8, &written), 0u);
    EXPECT_EQ(written, 8u);
  }
  EXPECT_EQ(ReadTextFile(folder_.At("output")), "to output");
  EXPECT_EQ(ReadTextFile(folder_.At("error")), "to error");
}

TEST_F(Win32StdHandlesTest, InputEndsAtTheEndOfAFileAndAtABrokenPipe) {
  WriteTextFile(folder_.At("input"), "from a file");
  const UniqueHandle file(CreateFileA(folder_.At("input").c_str(), GENERIC_READ,
                                      0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  // Starts nonzero, so a 0 afterwards shows that ReadAll set it.
  uint32_t error = 1;
  {
    const SwappedStdHandle swap_input(STD_INPUT_HANDLE, file.get());
    EXPECT_EQ(ReadAll(&error), "from a file");
  }
  EXPECT_EQ(error, 0u);

  HANDLE read_end = nullptr, write_end = nullptr;
  // Size 0 takes the default pipe buffer, which holds the 11 bytes, so WriteFile completes with
  // nothing reading yet.
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  const UniqueHandle reader(read_end);
  {
    // Closing the writer when this scope ends leaves the reader to see a broken pipe once the
    // bytes are drained.
    const UniqueHandle writer(write_end);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer.get(), "from a pipe", 11, &written, nullptr));
  }
  {
    const SwappedStdHandle swap_input(STD_INPUT_HANDLE, reader.get());
    EXPECT_EQ(ReadAll(&error), "from a pipe");
  }
  // The writer has closed its end: the program takes this as the end too.
  EXPECT_EQ(error, kErrorBrokenPipe);
}

// NUL is a character device, while a disk file and a pipe end are not; one of each sits behind a
// different stream.
TEST_F(Win32StdHandlesTest, OnlyACharacterDeviceCountsAsOne) {
  const UniqueHandle device(CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, 0,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
  const UniqueHandle file(NewFile("output"));
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
  const UniqueHandle reader(read_end), writer(write_end);

  const SwappedStdHandle swap_input(STD_INPUT_HANDLE, device.get());
  const SwappedStdHandle swap_output(STD_OUTPUT_HANDLE, file.get());
  const SwappedStdHandle swap_error(STD_ERROR_HANDLE, writer.get());
  EXPECT_TRUE(handles_.IsCharacterDevice(StdStream::kInput));
  EXPECT_FALSE(handles_.IsCharacterDevice(StdStream::kOutput));
  EXPECT_FALSE(handles_.IsCharacterDevice(StdStream::kError));
}

// A program started without standard handles finds them null; a parent
// that closed its own may leave them invalid.
TEST_F(Win32StdHandlesTest, AHandleThatIsNullOrInvalidDoesNotExist) {
  const UniqueHandle file(NewFile("output"));
  {
    const SwappedStdHandle swap_output(STD_OUTPUT_HANDLE, file.get());
    EXPECT_TRUE(handles_.Exists(StdStream::kOutput));
  }
  for (const HANDLE missing : {HANDLE{nullptr}, INVALID_HANDLE_VALUE}) {
    const SwappedStdHandle swap_output(STD_OUTPUT_HANDLE, missing);
    EXPECT_FALSE(handles_.Exists(StdStream::kOutput));
    // What a write to it gives, which the modes no longer meet.
    uint32_t written = 0;
    // Write must report a nonzero error for either missing handle.
    EXPECT_NE(handles_.Write(StdStream::kOutput, "x", 1, &written), 0u);
  }
}

}  // namespace
}  // namespace clipgrant

/*
 * Tests Win32Console against a console screen buffer made for each test, reading back cells,
 * attributes and cursor through the console API itself. SetUp puts the buffer behind the standard
 * output only while the Win32Console is constructed, so the console has to take its handle then. A
 * second test puts a file behind the standard output and checks that each call fails without
 * writing to it.
 */
#include "console/win32/win32_console.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "patcher/win32/unique_handle.h"
#include "tests/win32/swapped_std_handle.h"
#include "tests/win32/temp_folder.h"

namespace clipgrant {
namespace {

// Console attribute words: background colour in the high four bits, foreground in the low four.
constexpr uint16_t kYellowOnBlue = 0x1E;
constexpr uint16_t kWhiteOnRed = 0x4F;

// A Win32Console on a screen buffer of its own, made in the process's
// console and never shown.
class Win32ConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    // buffer_ is made along with the fixture; without a console its handle is invalid, and the
    // error saved then explains the skip.
    if (!buffer_.valid()) {
      GTEST_SKIP() << "no console to make a screen buffer in (error "
                   << buffer_error_
                   << "): run the tests in a console window, under Wine "
                      "in a terminal";
    }
    CONSOLE_SCREEN_BUFFER_INFO info;
    ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer_.get(), &info));
    width_ = info.dwSize.X;
    height_ = info.dwSize.Y;
    // The swap is undone when SetUp returns, so later calls reach the test buffer only through the
    // handle the console took when it was made.
    const SwappedStdHandle output(STD_OUTPUT_HANDLE, buffer_.get());
    console_ = std::make_unique<Win32Console>();
  }

  // Reads count characters from `from` onward, running on into the next rows; the result is cut to
  // what was read, so a short read shows as a shorter string.
  std::string Characters(CellPosition from, DWORD count) {
    std::string text(count, '?');
    DWORD read = 0;
    EXPECT_TRUE(ReadConsoleOutputCharacterA(buffer_.get(), &text[0], count,
                                            {from.x, from.y}, &read));
    text.resize(read);
    return text;
  }

  std::vector<WORD> Attributes(CellPosition from, DWORD count) {
    std::vector<WORD> attributes(count);
    DWORD read = 0;
    EXPECT_TRUE(ReadConsoleOutputAttribute(buffer_.get(), attributes.data(),
                                           count, {from.x, from.y}, &read));
    attributes.resize(read);
    return attributes;
  }

  // Static, because it runs in a member initializer; GetLastError is saved at once, so SetUp
  // reports the creation's own error.
  static HANDLE NewBuffer(DWORD* error) {
    const HANDLE buffer =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  CONSOLE_TEXTMODE_BUFFER, nullptr);
    *error = GetLastError();
    return buffer;
  }

  DWORD buffer_error_ = 0;
  // Declared after buffer_error_, so that field is set to 0 first and NewBuffer's write to it is
  // not overwritten.
  const UniqueHandle buffer_{NewBuffer(&buffer_error_)};
  int16_t width_ = 0;
  int16_t height_ = 0;
  std::unique_ptr<Win32Console> console_;
};

TEST_F(Win32ConsoleTest, TellsTheBuffersSizeAndTheTextAttributeSet) {
  console_->SetTextAttribute(kYellowOnBlue);
  ScreenBufferInfo info{};
  ASSERT_TRUE(console_->GetScreenBufferInfo(&info));
  EXPECT_EQ(info.width, width_);
  EXPECT_EQ(info.height, height_);
  EXPECT_EQ(info.attributes, kYellowOnBlue);
}

// With a width of 80, a fill of 4 from column 78 covers columns 78 and 79 of row 0, then columns 0
// and 1 of row 1. On the last row only columns 78 and 79 are left, so just 2 of the 10 are
// written.
TEST_F(Win32ConsoleTest, FillingCharactersRunsOnRowAfterRowToTheEnd) {
  const int16_t right = static_cast<int16_t>(width_ - 2);
  const int16_t bottom = static_cast<int16_t>(height_ - 1);
  EXPECT_EQ(console_->FillCharacter('x', 4, {right, 0}), 4u);
  EXPECT_EQ(Characters({static_cast<int16_t>(right - 1), 0}, 6), " xxxx ");
  EXPECT_EQ(console_->FillCharacter('y', 10, {right, bottom}), 2u);
  EXPECT_EQ(Characters({static_cast<int16_t>(right - 1), bottom}, 3), " yy");
}

TEST_F(Win32ConsoleTest, FillingAttributesRunsOnRowAfterRowToTheEnd) {
  const int16_t right = static_cast<int16_t>(width_ - 2);
  const int16_t bottom = static_cast<int16_t>(height_ - 1);
  // The attribute a fresh buffer starts with, read before any fill.
  const WORD plain = Attributes({0, 0}, 1).at(0);
  const WORD w = kWhiteOnRed;
  EXPECT_EQ(console_->FillAttribute(w, 4, {right, 0}), 4u);
  EXPECT_EQ(Attributes({static_cast<int16_t>(right - 1), 0}, 6),
            (std::vector<WORD>{plain, w, w, w, w, plain}));
  EXPECT_EQ(console_->FillAttribute(w, 10, {right, bottom}), 2u);
  EXPECT_EQ(Attributes({static_cast<int16_t>(right - 1), bottom}, 3),
            (std::vector<WORD>{plain, w, w}));
}

TEST_F(Win32ConsoleTest, PutsTheCursorInColumnAndRow) {
  console_->SetCursorPosition({3, 2});
  CONSOLE_SCREEN_BUFFER_INFO info;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(buffer_.get(), &info));
  EXPECT_EQ(info.dwCursorPosition.X, 3);
  EXPECT_EQ(info.dwCursorPosition.Y, 2);
}

// With a file behind the standard output, each query reports failure or zero cells, and the
// setters must write nothing into the file.
TEST(Win32ConsoleWithoutConsoleTest, EveryCallFailsQuietlyOnAFile) {
  const TempFolder folder;
  const std::string path = folder.At("output");
  {
    const UniqueHandle file(
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid());
    const SwappedStdHandle output(STD_OUTPUT_HANDLE, file.get());
    Win32Console console;
    ScreenBufferInfo info{};
    EXPECT_FALSE(console.GetScreenBufferInfo(&info));
    EXPECT_EQ(console.FillCharacter(' ', 80, {0, 0}), 0u);
    EXPECT_EQ(console.FillAttribute(kWhiteOnRed, 80, {0, 0}), 0u);
    console.SetCursorPosition({3, 2});
    console.SetTextAttribute(kYellowOnBlue);
  }
  // The inner braces close the file first; it must still be empty.
  EXPECT_EQ(ReadTextFile(path), "");
}

}  // namespace
}  // namespace clipgrant

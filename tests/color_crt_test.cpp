#include "console/color_crt.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/doubles/fake_console.h"
#include "tests/doubles/fault_plan.h"

namespace clipgrant {
namespace {

constexpr uint16_t kWhiteOnBlue = 0x1F;

void ExpectBlank(const FakeConsole& console, int width, int height,
                 uint16_t attribute) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      ASSERT_EQ(console.At(x, y).character, ' ') << x << "," << y;
      ASSERT_EQ(console.At(x, y).attribute, attribute) << x << "," << y;
    }
  }
}

TEST(ColorCRT, ClearScreenBlanksTheWholeBufferInTheAttributeInForce) {
  struct Size {
    int16_t width;
    int16_t height;
  };
  // The second is a Windows 10 console's default buffer: more cells than
  // 16 bits can count.
  for (const Size size : {Size{80, 300}, Size{120, 9001}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" +
                 std::to_string(size.height));
    FaultPlan faults;
    FakeConsole console(faults, size.width, size.height, kWhiteOnBlue);
    console.SetCursorPosition({5, int16_t(size.height - 1)});
    console.Print("scroll-back text");
    ColorCRT crt(console);

    crt.ClearScreen();

    ExpectBlank(console, size.width, size.height, kWhiteOnBlue);
    EXPECT_EQ(console.cursor().x, 0);
    EXPECT_EQ(console.cursor().y, 0);

    crt.SetTextAttribute(kBrightRed);
    crt.ClearScreen();
    ExpectBlank(console, size.width, size.height, kBrightRed);
  }
}

// The attributes go to as many cells as the character fill reports
// blanked, not to as many as it was asked for.
TEST(ColorCRT, ClearScreenColoursOnlyTheCellsItBlanked) {
  FaultPlan faults;
  FakeConsole console(faults, 80, 25, kWhiteOnBlue);
  console.character_fill_shortfall = 30;
  ColorCRT crt(console);
  crt.SetTextAttribute(kBrightRed);

  crt.ClearScreen();

  EXPECT_EQ(console.At(49, 24).character, ' ');
  EXPECT_EQ(console.At(49, 24).attribute, kBrightRed);
  EXPECT_EQ(console.At(50, 24).character, '?');
  EXPECT_EQ(console.At(50, 24).attribute, kWhiteOnBlue);
}

// Without the buffer's size there is nothing to clear: no cell is
// guessed at, and the cursor stays where it is.
TEST(ColorCRT, ClearScreenTouchesNothingWhenTheBufferCannotBeRead) {
  FaultPlan faults;
  FakeConsole console(faults, 80, 25, kWhiteOnBlue);
  console.SetCursorPosition({7, 3});
  faults.Fail(Call::kConsoleGetInfo, 0, 5);
  ColorCRT crt(console);

  crt.ClearScreen();

  for (int y = 0; y < 25; ++y) EXPECT_EQ(console.Row(y), std::string(80, '?'));
  EXPECT_EQ(console.At(0, 0).attribute, kWhiteOnBlue);
  EXPECT_EQ(console.cursor().x, 7);
  EXPECT_EQ(console.cursor().y, 3);
}

TEST(ColorCRT, MoveCursorTakesTheColumnThenTheRow) {
  FaultPlan faults;
  FakeConsole console(faults, 80, 25, kWhiteOnBlue);
  ColorCRT crt(console);

  crt.MoveCursor(7, 3);

  EXPECT_EQ(console.cursor().x, 7);
  EXPECT_EQ(console.cursor().y, 3);
}

}  // namespace
}  // namespace clipgrant

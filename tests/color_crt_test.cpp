#include "console/color_crt.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/doubles/fake_console.h"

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
    FakeConsole console(size.width, size.height, kWhiteOnBlue);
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
  FakeConsole console(80, 25, kWhiteOnBlue);
  console.character_fill_shortfall = 30;
  ColorCRT crt(console);
  crt.SetTextAttribute(kBrightRed);

  crt.ClearScreen();

  EXPECT_EQ(console.attribute_fill_count, 80u * 25 - 30);
  EXPECT_EQ(console.At(49, 24).character, ' ');
  EXPECT_EQ(console.At(49, 24).attribute, kBrightRed);
  EXPECT_EQ(console.At(50, 24).character, '?');
  EXPECT_EQ(console.At(50, 24).attribute, kWhiteOnBlue);
}

TEST(ColorCRT, NewTextTakesTheNewAttributeAndOldTextKeepsItsOwn) {
  FakeConsole console(80, 25, kWhiteOnBlue);
  ColorCRT crt(console);
  crt.ClearScreen();
  console.Print("old");

  crt.SetTextAttribute(kBrightRed);
  console.Print("new");

  EXPECT_EQ(console.Row(0).substr(0, 6), "oldnew");
  EXPECT_EQ(console.At(0, 0).attribute, kWhiteOnBlue);
  EXPECT_EQ(console.At(3, 0).attribute, kBrightRed);  // black background
}

TEST(ColorCRT, ChangesNothingWhenOutputIsNoConsole) {
  FakeConsole console(80, 25, kWhiteOnBlue);
  console.Print("kept");
  console.attached = false;
  ColorCRT crt(console);

  crt.ClearScreen();
  crt.SetTextAttribute(kBrightGreen);
  crt.MoveCursor(0, 0);

  EXPECT_EQ(console.Row(0).substr(0, 4), "kept");
  EXPECT_EQ(console.attribute(), kWhiteOnBlue);
  EXPECT_EQ(console.cursor().x, 4);
}

}  // namespace
}  // namespace clipgrant

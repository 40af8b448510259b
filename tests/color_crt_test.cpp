#include "console/color_crt.h"

#include <gtest/gtest.h>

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
  FakeConsole console(80, 300, kWhiteOnBlue);
  console.SetCursorPosition({5, 299});
  console.Print("scroll-back text");
  ColorCRT crt(console);

  crt.ClearScreen();

  ExpectBlank(console, 80, 300, kWhiteOnBlue);
  EXPECT_EQ(console.cursor().x, 0);
  EXPECT_EQ(console.cursor().y, 0);

  crt.SetTextAttribute(kBrightRed);
  crt.ClearScreen();
  ExpectBlank(console, 80, 300, kBrightRed);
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

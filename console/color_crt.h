#pragma once

#include <cstdint>

#include "console/console.h"

namespace clipgrant {

// Console character attributes: low nibble foreground, high nibble
// background. All four are on black, so setting one also blackens the
// background of the text that follows.
constexpr uint16_t kBrightGreen = 10;
constexpr uint16_t kBrightRed = 12;
constexpr uint16_t kYellow = 14;
constexpr uint16_t kBrightWhite = 15;

// Screen control for the console behind standard output. It writes no text
// itself, and on anything that is not a console it changes nothing.
class ColorCRT {
 public:
  explicit ColorCRT(Console& console) : console_(console) {}

  // Blanks the whole screen buffer, scroll-back included, in the attribute
  // now in force and puts the cursor on the buffer's top-left cell.
  void ClearScreen();
  // The attribute stays in force after the process ends: nothing restores
  // the one the console had before.
  void SetTextAttribute(uint16_t attribute);
  // The attribute now in force; false when standard output is no console.
  bool GetTextAttribute(uint16_t* attribute);
  void MoveCursor(int16_t column, int16_t row);

 private:
  Console& console_;
};

}  // namespace clipgrant

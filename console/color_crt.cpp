/*
 * Forwards screen control to the Console interface: ClearScreen reads the buffer's size and
 * attribute, blanks every cell, recolours the cells it blanked and puts the cursor at the top-left
 * cell.
 */
#include "console/color_crt.h"

namespace clipgrant {

void ColorCRT::ClearScreen() {
  ScreenBufferInfo info{};
  // Not a console (output redirected): there is nothing to clear.
  if (!console_.GetScreenBufferInfo(&info)) return;

  // Widened before multiplying, because a 120 by 9001 buffer has 1,080,120 cells, far beyond
  // int16_t.
  const int32_t cells = int32_t{info.width} * int32_t{info.height};
  if (cells <= 0) return;

  const CellPosition origin{0, 0};
  const uint32_t blanked =
      console_.FillCharacter(' ', static_cast<uint32_t>(cells), origin);
  console_.FillAttribute(info.attributes, blanked, origin);
  MoveCursor(0, 0);
}

void ColorCRT::SetTextAttribute(uint16_t attribute) {
  console_.SetTextAttribute(attribute);
}

bool ColorCRT::GetTextAttribute(uint16_t* attribute) {
  ScreenBufferInfo info{};
  if (!console_.GetScreenBufferInfo(&info)) return false;
  *attribute = info.attributes;
  return true;
}

void ColorCRT::MoveCursor(int16_t column, int16_t row) {
  console_.SetCursorPosition(CellPosition{column, row});
}

}  // namespace clipgrant

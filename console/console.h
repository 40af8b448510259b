#pragma once

#include <cstdint>

namespace clipgrant {

// A zero-based cell of the screen buffer: column X, row Y.
struct CellPosition {
  int16_t x;
  int16_t y;
};

struct ScreenBufferInfo {
  int16_t width;
  int16_t height;
  uint16_t attributes;  // the attribute now in force
};

// The console operations ColorCRT needs, all on the console that standard
// output is attached to. The real implementation forwards each one to the
// Windows console API; every call fails quietly when standard output is no
// console.
class Console {
 public:
  virtual ~Console() = default;

  virtual bool GetScreenBufferInfo(ScreenBufferInfo* info) = 0;
  // Both fills run from `origin` in reading order, row after row, and return
  // how many cells they changed.
  virtual uint32_t FillCharacter(char character, uint32_t count,
                                 CellPosition origin) = 0;
  virtual uint32_t FillAttribute(uint16_t attribute, uint32_t count,
                                 CellPosition origin) = 0;
  virtual void SetCursorPosition(CellPosition position) = 0;
  virtual void SetTextAttribute(uint16_t attribute) = 0;
};

}  // namespace clipgrant

#pragma once

#include <windows.h>

#include "console/console.h"

namespace clipgrant {

// The console behind the standard output handle, taken once when the object
// is made. The handle belongs to the process: it is neither tested nor
// closed here.
class Win32Console : public Console {
 public:
  Win32Console();

  bool GetScreenBufferInfo(ScreenBufferInfo* info) override;
  uint32_t FillCharacter(char character, uint32_t count,
                         CellPosition origin) override;
  uint32_t FillAttribute(uint16_t attribute, uint32_t count,
                         CellPosition origin) override;
  void SetCursorPosition(CellPosition position) override;
  void SetTextAttribute(uint16_t attribute) override;

 private:
  HANDLE output_;
};

}  // namespace clipgrant

/*
 * Implements Console on the Win32 console API for the standard output handle taken at
 * construction. Each method converts CellPosition to COORD, and a failure comes back as false or
 * as a zero count.
 */
#include "console/win32/win32_console.h"

namespace clipgrant {

namespace {

COORD ToCoord(CellPosition position) {
  COORD coord;
  coord.X = position.x;
  coord.Y = position.y;
  return coord;
}

}  // namespace

Win32Console::Win32Console() : output_(GetStdHandle(STD_OUTPUT_HANDLE)) {}

bool Win32Console::GetScreenBufferInfo(ScreenBufferInfo* info) {
  CONSOLE_SCREEN_BUFFER_INFO raw;
  // dwSize is the size of the whole screen buffer, not of the visible window, so ClearScreen also
  // covers the scroll-back.
  if (!GetConsoleScreenBufferInfo(output_, &raw)) return false;
  info->width = raw.dwSize.X;
  info->height = raw.dwSize.Y;
  info->attributes = raw.wAttributes;
  return true;
}

uint32_t Win32Console::FillCharacter(char character, uint32_t count,
                                     CellPosition origin) {
  DWORD written = 0;
  // A failed fill reports zero cells, so ClearScreen then recolours none.
  return FillConsoleOutputCharacterA(output_, character, count, ToCoord(origin),
                                     &written)
             ? written
             : 0;
}

uint32_t Win32Console::FillAttribute(uint16_t attribute, uint32_t count,
                                     CellPosition origin) {
  DWORD written = 0;
  return FillConsoleOutputAttribute(output_, attribute, count, ToCoord(origin),
                                    &written)
             ? written
             : 0;
}

void Win32Console::SetCursorPosition(CellPosition position) {
  // The result is dropped, so when there is no console the call fails without effect.
  SetConsoleCursorPosition(output_, ToCoord(position));
}

void Win32Console::SetTextAttribute(uint16_t attribute) {
  SetConsoleTextAttribute(output_, attribute);
}

}  // namespace clipgrant

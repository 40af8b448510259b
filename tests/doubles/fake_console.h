#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "tests/doubles/fault_plan.h"

namespace clipgrant {

struct Cell {
  char character;
  uint16_t attribute;
};

// A console screen buffer in memory. Text printed to it lands at the
// cursor in the attribute in force, as on a real console; a detached
// console (output redirected) fails every call and changes nothing. A
// failure of GetScreenBufferInfo alone, as with a handle that may write to
// the buffer but not read it, is injected through the fault plan.
class FakeConsole : public Console {
 public:
  FakeConsole(FaultPlan& faults, int16_t width, int16_t height,
              uint16_t attribute);

  bool GetScreenBufferInfo(ScreenBufferInfo* info) override;
  uint32_t FillCharacter(char character, uint32_t count,
                         CellPosition origin) override;
  uint32_t FillAttribute(uint16_t attribute, uint32_t count,
                         CellPosition origin) override;
  void SetCursorPosition(CellPosition position) override;
  void SetTextAttribute(uint16_t attribute) override;

  // What the console does with bytes written to standard output.
  void Print(const std::string& text);

  bool attached = true;
  // The character fill changes this many cells fewer than it is asked for,
  // and says so.
  uint32_t character_fill_shortfall = 0;
  const Cell& At(int x, int y) const { return cells_[Index(x, y)]; }
  std::string Row(int y) const;
  CellPosition cursor() const { return cursor_; }
  uint16_t attribute() const { return attribute_; }

 private:
  size_t Index(int x, int y) const { return size_t(y) * width_ + x; }
  // Changes `count` cells from `origin` on; returns how many it changed.
  template <typename Change>
  uint32_t Fill(uint32_t count, CellPosition origin, Change change);
  void NewLine();

  FaultPlan& faults_;
  int16_t width_;
  int16_t height_;
  uint16_t attribute_;
  CellPosition cursor_{0, 0};
  std::vector<Cell> cells_;
};

}  // namespace clipgrant

/*
 * Implements the in-memory console as a row-major vector of width-by-height cells. Fills write
 * into it, Print writes at the cursor, and a new line past the last row scrolls it. When the
 * console is detached, buffer info, fills, cursor moves and attribute changes do nothing. When
 * attached, each buffer-info request takes one entry from the fault plan.
 */
#include "tests/doubles/fake_console.h"

#include <algorithm>

namespace clipgrant {

FakeConsole::FakeConsole(FaultPlan& faults, int16_t width, int16_t height,
                         uint16_t attribute)
    : faults_(faults),
      width_(width),
      height_(height),
      attribute_(attribute),
      cells_(size_t(width) * height, Cell{'?', attribute}) {}

bool FakeConsole::GetScreenBufferInfo(ScreenBufferInfo* info) {
  // The fault plan is consulted only when the console is attached, because the detached check
  // comes first.
  if (!attached || faults_.Next(Call::kConsoleGetInfo).error != 0) {
    return false;
  }
  *info = ScreenBufferInfo{width_, height_, attribute_};
  return true;
}

uint32_t FakeConsole::FillCharacter(char character, uint32_t count,
                                    CellPosition origin) {
  // The shortfall is subtracted without going below zero. E.g. 2000 cells asked with a shortfall
  // of 30 changes 1970 cells, the last being column 49 of row 24 on an 80x25 buffer.
  count -= std::min(count, character_fill_shortfall);
  return Fill(count, origin, [&](Cell& cell) { cell.character = character; });
}

uint32_t FakeConsole::FillAttribute(uint16_t attribute, uint32_t count,
                                    CellPosition origin) {
  return Fill(count, origin, [&](Cell& cell) { cell.attribute = attribute; });
}

template <typename Change>
uint32_t FakeConsole::Fill(uint32_t count, CellPosition origin, Change change) {
  if (!attached) return 0;
  const size_t start = Index(origin.x, origin.y);
  // Clamped at the buffer's end, so an oversized count changes and reports only the cells that
  // exist.
  const size_t end = std::min(cells_.size(), start + count);
  for (size_t i = start; i < end; ++i) change(cells_[i]);
  return static_cast<uint32_t>(end - start);
}

void FakeConsole::SetCursorPosition(CellPosition position) {
  if (attached) cursor_ = position;
}

void FakeConsole::SetTextAttribute(uint16_t attribute) {
  if (attached) attribute_ = attribute;
}

void FakeConsole::Print(const std::string& text) {
  for (char c : text) {
    if (c == '\r') {
      cursor_.x = 0;
    } else if (c == '\n') {
      NewLine();
    } else {
      cells_[Index(cursor_.x, cursor_.y)] = Cell{c, attribute_};
      // Writing into the last column wraps to the start of the next line.
      if (++cursor_.x == width_) {
        cursor_.x = 0;
        NewLine();
      }
    }
  }
}

void FakeConsole::NewLine() {
  // Above the last row, the cursor just moves down. On the last row it stays where it is, and the
  // content moves up instead.
  if (cursor_.y + 1 < height_) {
    ++cursor_.y;
    return;
  }
  // Scroll the buffer up by one row.
  std::copy(cells_.begin() + width_, cells_.end(), cells_.begin());
  // The new bottom row is blank in the attribute in force.
  std::fill(cells_.end() - width_, cells_.end(), Cell{' ', attribute_});
}

std::string FakeConsole::Row(int y) const {
  std::string row;
  for (int x = 0; x < width_; ++x) row += At(x, y).character;
  return row;
}

}  // namespace clipgrant

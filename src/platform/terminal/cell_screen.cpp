/*
 * Cell edits all go through put(), which flags a cell, its row and the screen only when the value
 * differs. A renderer reads those flags, then calls acceptChanges() to start the next round.
 * write() and clear() leave the cursor alone, while teletype() draws at it and moves it.
 */
#include "platform/terminal/cell_screen.h"

#include <algorithm>

namespace platform {

CellScreen::CellScreen() {
  changed_.fill(true);
  rowChanged_.fill(true);
}

void CellScreen::put(int row, int column, Cell value) {
  // Nothing is checked here: callers keep row in 0..24 and column in 0..79.
  const int i = index(row, column);
  if (cells_[i] == value) return;
  cells_[i] = value;
  changed_[i] = true;
  rowChanged_[static_cast<std::size_t>(row)] = true;
  anyChanged_ = true;
}

void CellScreen::write(int row, int column, std::uint8_t attribute, std::string_view text) {
  if (row < 0 || row >= kRows) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Text is clipped, not wrapped: "ABCD" at column -2 leaves C and D in columns 0 and 1.
    const long c = column + static_cast<long>(i);
    if (c < 0) continue;
    if (c >= kColumns) break;
    put(row, static_cast<int>(c), Cell{static_cast<std::uint8_t>(text[i]), attribute});
  }
}

void CellScreen::clear(std::uint8_t attribute) {
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) put(r, c, Cell{' ', attribute});
}

void CellScreen::scrollUp() {
  // Top to bottom, so each row is copied before the next one overwrites it.
  for (int r = 1; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) put(r - 1, c, cells_[index(r, c)]);
  for (int c = 0; c < kColumns; ++c) put(kRows - 1, c, Cell{' ', 7});
}

void CellScreen::teletype(std::string_view text, std::uint8_t attribute) {
  for (const char ch : text) {
    if (ch == '\r') {
      cursorColumn_ = 0;
    } else if (ch == '\n') {
      if (cursorRow_ == kRows - 1)
        scrollUp();
      else
        ++cursorRow_;
    } else {
      put(cursorRow_, cursorColumn_, Cell{static_cast<std::uint8_t>(ch), attribute});
      // The wrap comes at once: a character in the last cell scrolls the screen and leaves the
      // cursor at row 24, column 0.
      if (++cursorColumn_ == kColumns) {
        cursorColumn_ = 0;
        if (cursorRow_ == kRows - 1)
          scrollUp();
        else
          ++cursorRow_;
      }
    }
  }
}

void CellScreen::setBorder(std::uint8_t colour) {
  if (border_ == colour) return;
  border_ = colour;
  borderChanged_ = true;
  anyChanged_ = true;
}

void CellScreen::setCursor(int row, int column) {
  // teletype() relies on this range when it calls put().
  cursorRow_ = std::clamp(row, 0, kRows - 1);
  cursorColumn_ = std::clamp(column, 0, kColumns - 1);
}

std::string CellScreen::rowText(int row) const {
  return text(row, 0, kColumns);
}

std::string CellScreen::text(int row, int column, int length) const {
  std::string out;
  if (row < 0 || row >= kRows) return out;
  for (int c = std::max(column, 0); c < std::min(column + length, kColumns); ++c)
    out.push_back(static_cast<char>(cells_[index(row, c)].character));
  return out;
}

void CellScreen::markAllChanged() {
  changed_.fill(true);
  rowChanged_.fill(true);
  anyChanged_ = true;
  borderChanged_ = true;
}

// Call this only after drawing; a change dropped here stays unflagged until its cell differs
// again.
void CellScreen::acceptChanges() {
  changed_.fill(false);
  rowChanged_.fill(false);
  anyChanged_ = false;
  borderChanged_ = false;
}

}  // namespace platform

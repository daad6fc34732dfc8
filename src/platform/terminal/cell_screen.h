// The 80 x 25 text screen as a plain model: cells, border colour and cursor. Both machines draw
// into one; the terminal machine sends only the cells that changed since its last flush.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class CellScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 7;
    bool operator==(const Cell&) const = default;
  };

  CellScreen();

  void write(int row, int column, std::uint8_t attribute, std::string_view text);
  void clear(std::uint8_t attribute);
  // DOS console output at the cursor: CR to column 0, LF one row down (scrolling at the bottom),
  // other bytes written and the cursor advanced, wrapping at the right edge.
  void teletype(std::string_view text, std::uint8_t attribute);

  void setBorder(std::uint8_t colour);
  void setCursor(int row, int column);

  const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
  // The characters of one row, as code-page-437 bytes.
  std::string rowText(int row) const;
  std::string text(int row, int column, int length) const;
  std::uint8_t border() const { return border_; }
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }

  // Change tracking for a renderer, by cell and by row: a clock tick changes two cells, and the
  // renderer need look at only the rows that changed.
  bool changed(int row, int column) const { return changed_[index(row, column)]; }
  bool rowChanged(int row) const { return rowChanged_[static_cast<std::size_t>(row)]; }
  bool anyChanged() const { return anyChanged_; }
  bool borderChanged() const { return borderChanged_; }
  void markAllChanged();
  void acceptChanges();

 private:
  static int index(int row, int column) { return row * kColumns + column; }
  void put(int row, int column, Cell value);
  void scrollUp();

  std::array<Cell, kRows * kColumns> cells_{};
  std::array<bool, kRows * kColumns> changed_{};
  std::array<bool, kRows> rowChanged_{};
  bool anyChanged_ = true;
  bool borderChanged_ = true;
  std::uint8_t border_ = 0;
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
};

}  // namespace platform

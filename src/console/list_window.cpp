/*
 * Computes where a list window's cursor row and top entry go for a movement key, and redraws the
 * pointer. The move has to be worked out before the pointer is moved, since markRow must still
 * name the old row for the scroll test.
 */
#include "console/list_window.h"

#include <algorithm>

#include "console/constants.h"
#include "console/primitives.h"
#include "console/program_state.h"

namespace vellobox {

ListMove ListNavigate(int row, int top, int markRow, int count) {
  ListMove move{false, row, top};
  const std::string& key = state.scanKey;
  if (key.empty()) return move;
  switch (key[0]) {
    case kScanHome:
      move.row = 0;
      move.top = 0;
      break;
    case kScanUp:  // at the top row the window scrolls instead
      move.row = std::max(row - 1, 0);
      if (markRow == move.row) move.top = std::max(top - 1, 0);
      break;
    case kScanPgUp:
      move.top = std::max(top - 8, 0);
      break;
    case kScanEnd:
      move.row = std::min(count - 1, 7);
      move.top = std::max(count - 8, 0);
      break;
    case kScanDown:  // at the bottom row the window scrolls instead
      move.row = std::min({row + 1, 7, count - 1});
      // With 20 entries and the pointer on row 7, top 5 becomes 6; it stops at 12, where the last
      // entry fills the bottom row.
      if (markRow == move.row) move.top = std::min(std::max(count - 8, 0), top + 1);
      break;
    case kScanPgDn:
      move.top = std::max(std::min(top + 8, count - 8), 0);
      break;
    default:
      return move;
  }
  move.changed = true;
  return move;
}

bool MoveInWindow(int& row, int& top, int markRow, int count) {
  const ListMove move = ListNavigate(row, top, markRow, count);
  row = move.row;
  top = move.top;
  return move.changed;
}

void MovePointer(int firstRow, int column, int& markRow, int row) {
  // Erasing comes first so that the pointer survives when row equals markRow.
  WriteAt(firstRow + markRow, column, listAttr, " ");
  WriteAt(firstRow + row, column, pointerAttr, "\x10");
  markRow = row;
}

}  // namespace vellobox

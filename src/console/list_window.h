// The cursor and scroll arithmetic of every 8-row list window.
#pragma once

#include "console/key_codes.h"

namespace vellobox {

// Home, Up, PgUp, End, Down and PgDn: the scan characters a list window moves by.
constexpr bool IsMovementScan(char scan) {
  return scan == kScanHome || scan == kScanUp || scan == kScanPgUp || scan == kScanEnd ||
         scan == kScanDown || scan == kScanPgDn;
}

struct ListMove {
  bool changed = false;  // scanKey was one of the six movement keys
  int row = 0;
  int top = 0;
};

// Applies Home, Up, PgUp, End, Down or PgDn (read from scanKey) to a window given by its cursor
// row, its top entry, the row its pointer is drawn on and the length of its list. Draws nothing.
ListMove ListNavigate(int row, int top, int markRow, int count);

// ListNavigate on a window's own row and top, which take the new values; true when it reported
// a change (the caller then redraws its list and moves its pointer).
bool MoveInWindow(int& row, int& top, int markRow, int count);

// Moves a window's pointer (character 16) from markRow to row, in the given column of the
// screen rows that start at firstRow; markRow becomes row.
void MovePointer(int firstRow, int column, int& markRow, int row);

}  // namespace vellobox

// The cursor and scroll arithmetic of every 8-row list window.
#pragma once

namespace vellobox {

struct ListMove {
  int changed = 0;  // 1 when scanKey was one of the six movement keys
  int row = 0;
  int top = 0;
};

// Applies Home, Up, PgUp, End, Down or PgDn (read from scanKey) to a window given by its cursor
// row, its top entry, the row its pointer is drawn on and the length of its list. Draws nothing.
ListMove ListNavigate(int row, int top, int markRow, int count);

}  // namespace vellobox

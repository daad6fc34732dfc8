#include "console/list_window.h"

#include <gtest/gtest.h>

#include "console/program_state.h"

namespace vellobox {
namespace {

struct NavigateCase {
  const char* key;
  int row, top, markRow, count;
  bool changed;
  int newRow, newTop;
};

TEST(ListNavigateTest, AppliesTheSixMovementKeys) {
  const NavigateCase cases[] = {
      {"P", 2, 0, 2, 3, true, 2, 0},   // Down on the last of three: no move, still a change
      {"P", 7, 0, 7, 20, true, 7, 1},  // Down on the bottom row scrolls
      {"P", 3, 0, 3, 20, true, 4, 0},
      {"P", 7, 12, 7, 20, true, 7, 12},  // the last entry is already on
                                         // the bottom row
      {"Q", 0, 0, 0, 20, true, 0, 8},
      {"Q", 5, 8, 5, 20, true, 5, 12},
      {"Q", 3, 0, 3, 5, true, 3, 0},
      {"O", 2, 0, 2, 20, true, 7, 12},
      {"O", 0, 0, 0, 3, true, 2, 0},
      {"G", 6, 9, 6, 20, true, 0, 0},
      {"H", 0, 5, 0, 20, true, 0, 4},  // Up on the top row scrolls
      {"H", 0, 5, 3, 20, true, 0, 5},  // the pointer was drawn elsewhere: no scroll
      {"H", 4, 5, 4, 20, true, 3, 5},
      {"I", 4, 5, 4, 20, true, 4, 0},
      {"I", 4, 12, 4, 20, true, 4, 4},
      {"K", 4, 5, 4, 20, false, 4, 5},  // not a movement key
      {" ", 4, 5, 4, 20, false, 4, 5},
      {"", 4, 5, 4, 20, false, 4, 5},
  };
  for (const NavigateCase& c : cases) {
    state.scanKey = c.key;
    const ListMove move = ListNavigate(c.row, c.top, c.markRow, c.count);
    EXPECT_EQ(move.changed, c.changed) << "key " << c.key << " row " << c.row << " top " << c.top;
    EXPECT_EQ(move.row, c.newRow) << "key " << c.key << " row " << c.row << " top " << c.top;
    EXPECT_EQ(move.top, c.newTop) << "key " << c.key << " row " << c.row << " top " << c.top;
  }
}

}  // namespace
}  // namespace vellobox

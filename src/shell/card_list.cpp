/*
 * Draws the card list and the file box from the shared program state, eight rows each, starting at
 * screen row 6. Drawing the rows and moving the pointer beside them are separate calls, and the
 * state remembers where each pointer was last drawn.
 */
#include "shell/card_list.h"

#include <algorithm>
#include <string>

#include "cards/card_store.h"
#include "console/number_text.h"
#include "console/primitives.h"
#include "shell/program_state.h"

namespace vellobox {

namespace {
// Shown over the card text area while the store is empty: six lines of 36 characters.
const std::string kEmptyStorePanel[] = {
    "\xDA" + std::string(34, '\xC4') + "\xBF",    "\xB3  There are no cards in memory.   \xB3",
    "\xB3                                  \xB3", "\xB3  <A> adds a card, <L> loads a    \xB3",
    "\xB3  card file, <Q> quits.           \xB3", "\xC0" + std::string(34, '\xC4') + "\xD9",
};

// The blank goes first, so that the mark survives when the old and new rows are the same.
void MovePointer(int column, int& markRow, int row) {
  WriteAt(6 + markRow, column, 7, " ");
  WriteAt(6 + row, column, 4, "\x10");
  markRow = row;
}
}  // namespace

void DrawCardList() {
  // Shifts 0 and 1 both start at the first character; a shift of 5 skips four.
  const std::size_t from = static_cast<std::size_t>(std::max(state.listShift, 1) - 1);
  for (int r = 0; r < 8; ++r) {
    const std::string number = "   " + std::to_string(state.listTop + r + 1);
    // Keeps the last three characters: 7 becomes "  7", 42 becomes " 42".
    WriteAt(6 + r, 8, 4, number.substr(number.size() - 3));
    const int index = state.listTop + r;
    const std::string title = index < kCardSlots ? FirstLine(state.cards[index]) : std::string();
    WriteAt(6 + r, 14, 7, PadCut(Mid(title, from, 40), 40));
  }
  if (state.cardCount == 0)
    for (int line = 0; line < 6; ++line) WriteAt(7 + line, 16, 6, kEmptyStorePanel[line]);
}

void MoveCardPointer() {
  MovePointer(12, state.listMarkRow, state.listRow);
}

void DrawFileList() {
  for (int r = 0; r < 8; ++r) {
    const int index = state.fileTop + r;
    const std::string entry = index < kFileSlots ? state.fileEntries[index] : std::string();
    WriteAt(6 + r, 58, 7, PadCut(entry, 14));
  }
}

void MoveFilePointer() {
  MovePointer(56, state.fileMarkRow, state.fileRow);
}

}  // namespace vellobox

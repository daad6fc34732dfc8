/*
 * Paints the card list box from the shared program state. Each of screen rows 6 to 13 holds a
 * number at column 8, the pointer at column 12 and text at column 14, so the rows and the pointer
 * can be redrawn separately.
 */
#include "cards/card_list.h"

#include <algorithm>
#include <string>

#include "cards/card_store.h"
#include "console/constants.h"
#include "console/list_window.h"
#include "console/number_text.h"
#include "console/primitives.h"
#include "console/program_state.h"

namespace vellobox {

namespace {
// Shown over the card text area while the store is empty: six lines of 36 characters.
const std::string kEmptyStorePanel[] = {
    "\xDA" + std::string(34, '\xC4') + "\xBF",    "\xB3  There are no cards in memory.   \xB3",
    "\xB3                                  \xB3", "\xB3  <A> adds a card, <L> loads a    \xB3",
    "\xB3  card file, <Q> quits.           \xB3", "\xC0" + std::string(34, '\xC4') + "\xD9",
};
}  // namespace

void DrawCardList() {
  // listShift counts from 1, and 0 is taken as 1: a shift of 5 gives offset 4, so the text starts
  // at the fifth character.
  const std::size_t from = static_cast<std::size_t>(std::max(state.listShift, 1) - 1);
  for (int r = 0; r < 8; ++r) {
    WriteAt(6 + r, 8, numberAttr, RowNumber(state.listTop + r + 1));
    const int index = state.listTop + r;
    // A row past the last slot gets an empty title instead of a read beyond the array.
    const std::string title = index < kCardSlots ? FirstLine(state.cards[index]) : std::string();
    WriteAt(6 + r, 14, listAttr, PadCut(Mid(title, from, 40), 40));
  }
  // Drawn after the rows, which would otherwise overwrite it.
  if (state.cardCount == 0)
    for (int line = 0; line < 6; ++line) WriteAt(7 + line, 16, valueAttr, kEmptyStorePanel[line]);
}

void MoveCardPointer() {
  MovePointer(6, 12, state.listMarkRow, state.listRow);
}

void DrawSeparatorRow() {
  WriteAt(7, 8, frameAttr, std::string(3, '\xCD'));
  WriteAt(7, 12, frameAttr, "\xCD");
  WriteAt(7, 14, frameAttr, std::string(40, '\xCD'));
}

void BlankPointerColumn() {
  for (int row = 6; row <= 13; ++row) WriteAt(row, 12, pointerAttr, " ");
}

void RedrawCardBox() {
  DrawCardList();
  // Clears the separator's mark and any old pointer from column 12 before the list's own pointer
  // is drawn.
  BlankPointerColumn();
  MoveCardPointer();
}

}  // namespace vellobox

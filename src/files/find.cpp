#include "files/find.h"

#include <algorithm>
#include <string>

#include "cards/card_list.h"
#include "cards/card_store.h"
#include "console/constants.h"
#include "console/field_editor.h"
#include "console/menu_state.h"
#include "console/message_row.h"
#include "console/number_text.h"
#include "console/primitives.h"
#include "console/program_state.h"
#include "console/status_panel.h"

namespace vellobox {

namespace {
bool EndedWithEsc() {
  return state.lastKey == std::string(1, kEsc);
}

// A place at or beyond cardCount holds no card and never matches.
bool CardMatches(int index) {
  return index < state.cardCount &&
         UpperCase(state.cards[index]).find(state.searchText) != std::string::npos;
}

// The Amount report: "1 match found." but "0 matches found.", "2 matches found."
std::string AmountText(int matches) {
  return std::to_string(matches) + " match" + (matches == 1 ? " " : "es ") +
         "found. (press any key)";
}

// Reads the search text and the mode letter into searchText and lastKey; false when the user
// left either prompt with Esc or gave no text.
bool AskSearch() {
  state.messageText = "Enter String: \"" + std::string(20, ' ') + "\"";
  ShowMessage();
  // The field stands between the two double quotes.
  const std::string text = EditField(kMessageRow, 37, 20, state.searchText,
                                     digitChars + upperChars + lowerChars + punctChars, "");
  // Kept even when the prompt is left with Esc: the next Find offers it again.
  state.searchText = TrimRight(UpperCase(text));
  if (EndedWithEsc() || state.searchText.empty()) return false;

  state.messageText = "<A>mount, <E>xtract, <F>irst, <N>ext, or <X>clude:  ";
  ShowMessage();
  const std::string mode = UpperCase(EditField(kMessageRow, 65, 1, "N", "AaEeFfNnXx", ""));
  if (EndedWithEsc()) return false;
  state.lastKey = mode;
  return true;
}

void SearchCards() {
  const std::string mode = state.lastKey;
  const bool jump = mode == "F" || mode == "N";
  int i = mode == "N" ? std::min(SelectedCard() + 1, state.cardCount) : 0;
  state.messageText = "Working. . .";
  ShowMessage();

  int matches = 0;
  int found = -1;
  do {
    const bool match = CardMatches(i);
    if (match) ++matches;
    if (jump && match) {
      found = i;
      break;
    }
    const bool remove = (mode == "E" && !match) || (mode == "X" && match);
    if (remove && i < state.cardCount) {
      RemoveCard(i);
      // The card that moved into place i is examined next.
      i = std::max(i - 1, -1);
      RefreshStatus();
    }
    RefreshClock();
    ++i;
  } while (i <= state.cardCount - 1);

  state.listTop = 0;
  state.listRow = 0;
  if (mode == "A") {
    state.messageText = AmountText(matches);
    ShowMessage();
    while (PollKey().empty()) RefreshClock();
  }
  if (found >= 0) ShowCardInList(found);
  DrawCardList();
  MoveCardPointer();
}
}  // namespace

void FindCommand() {
  SetMenuState(MenuState::kDisabled);
  if (AskSearch()) SearchCards();
  ShowMessage();
  SetMenuState(MenuState::kEnabled);
  state.lastKey.clear();
}

}  // namespace vellobox

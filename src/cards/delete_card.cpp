#include "cards/delete_card.h"

#include <algorithm>
#include <string>

#include "cards/card_list.h"
#include "cards/card_store.h"
#include "console/menu_state.h"
#include "console/message_row.h"
#include "console/program_state.h"
#include "console/status_panel.h"

namespace vellobox {

void DeleteCard() {
  const std::string answer = AskYesNo("Delete this entry? (Y/N)  ", QuestionSound::kSilent);
  if (answer == "Y") {
    RemoveCard(SelectedCard());
    // The window scrolls back by one card when it would show past the end, and the cursor
    // follows, so that it stays on the card behind the deleted one.
    const int lastTop = std::max(state.cardCount - 8, 0);
    if (state.listTop > lastTop) {
      state.listTop = lastTop;
      state.listRow = std::min({state.listRow + 1, state.cardCount, 8});
    }
    if (state.listTop + state.listRow > state.cardCount - 1)
      state.listRow = std::max(state.listRow - 1, 0);
    DrawCardList();
    RefreshStatus();
    MoveCardPointer();
  }
  ShowMessage();
  state.lastKey.clear();
  SetMenuState(MenuState::kEnabled);
}

}  // namespace vellobox

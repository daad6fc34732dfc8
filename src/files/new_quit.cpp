#include "files/new_quit.h"

#include <string>

#include "cards/card_list.h"
#include "cards/card_store.h"
#include "console/constants.h"
#include "console/menu_state.h"
#include "console/message_row.h"
#include "console/primitives.h"
#include "console/program_end.h"
#include "console/program_state.h"
#include "console/status_panel.h"

namespace vellobox {

void NewCommand() {
  SetMenuState(MenuState::kDisabled);
  if (AskYesNo("Erase file in memory? (Y/N)  ", QuestionSound::kBeep) == "Y") {
    if (state.cardCount > 0) state.cardsChanged = true;
    ClearStore();
    state.fileName = kUnnamedFile;
    state.savedTime.clear();
    // SAVED then shows today's date instead of the erased file's.
    state.savedDate.clear();
    state.listRow = 0;
    state.listTop = 0;
    RefreshStatus();
    // The status refresh redraws PATH only after a drive change or a load.
    ShowPath();
    DrawCardList();
    MoveCardPointer();
  }
  ShowMessage();
  SetMenuState(MenuState::kEnabled);
  state.lastKey.clear();
}

void QuitCommand() {
  SetMenuState(MenuState::kDisabled);
  const std::string answer = AskYesNo("Exit to DOS? (Y/N)  ", QuestionSound::kBeep);
  ShowMessage();
  WriteAt(23, 1, screenAttr, " ");
  if (answer == "Y") EndProgram();
  state.lastKey.clear();
  SetMenuState(MenuState::kEnabled);
}

}  // namespace vellobox

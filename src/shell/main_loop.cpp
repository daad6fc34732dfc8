/*
 * Runs the program between commands: each pass takes a key, refreshes the clock and offers the key
 * to one command after another. The commands get no arguments; the key reaches them through the
 * shared state, as a character in lastKey or a scan code in scanKey. Moving through the card list
 * comes last and is passed over while the store is empty.
 */
#include "shell/main_loop.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "cards/card_editor.h"
#include "cards/card_list.h"
#include "cards/delete_card.h"
#include "cards/dialler.h"
#include "console/constants.h"
#include "console/key_codes.h"
#include "console/key_input.h"
#include "console/list_window.h"
#include "console/menu_state.h"
#include "console/message_row.h"
#include "console/options.h"
#include "console/primitives.h"
#include "console/program_state.h"
#include "console/status_panel.h"
#include "files/find.h"
#include "files/load_merge.h"
#include "files/new_quit.h"
#include "files/save_command.h"
#include "shell/version_line.h"

namespace vellobox {

namespace {
// A key found in the lookup text after its first character; a blank and no key never match.
bool KeyIn(const std::string& key, std::string_view lookup) {
  if (key.empty()) return false;
  const std::size_t at = lookup.find(key);
  return at != std::string_view::npos && at >= 1;
}

// The leading blank only fills index 0, where KeyIn accepts no match; a key put there in its place
// would not count.
const std::string kCommandKeys = std::string(" ACDEFLMNQS") + kCr + kEsc;
const std::string kCommandScans = {' ', kScanIns, kScanDel, kCr};
}  // namespace

void MainLoop() {
  for (;;) {
    TakeKey(KeyForm::kCommand);
    RefreshClock();
    // A message left by the previous command goes at the next key.
    if (state.ctrlDown || !state.lastKey.empty()) ShowMessage();
    if (state.ctrlDown) OptionsMode();
    if (KeyIn(state.lastKey, kCommandKeys) || KeyIn(state.scanKey, kCommandScans)) {
      // A command key undoes a sideways shift of the list even when CommandCanRun then turns the
      // command down.
      state.listShift = 0;
      DrawCardList();
    }

    // Each test sees what the commands before it left: a command returns with lastKey empty.
    const std::string enter(1, kCr);
    if ((state.lastKey == "A" || KeyIs(state.scanKey, kScanIns)) && CommandCanRun('A')) {
      // Ins arrives in scanKey, so the letter is set for it; CardEditor also serves E and Enter.
      state.lastKey = "A";
      CardEditor();
    }
    if (state.lastKey == "C" && CommandCanRun('C')) DialCard();
    if ((KeyIs(state.scanKey, kScanDel) || state.lastKey == "D") && CommandCanRun('D'))
      DeleteCard();
    if ((state.lastKey == enter || state.lastKey == "E") && CommandCanRun('E')) CardEditor();
    // Enter on an empty store adds the first card.
    if (state.lastKey == enter && state.cardCount == 0) {
      state.lastKey = "A";
      CardEditor();
    }
    if (state.lastKey == "F" && CommandCanRun('F')) FindCommand();
    if (state.lastKey == "L" && CommandCanRun('L')) LoadOrMerge();
    if (state.lastKey == "M" && CommandCanRun('M')) LoadOrMerge();
    if (state.lastKey == "N" && CommandCanRun('N')) NewCommand();
    if ((state.lastKey == "Q" || state.lastKey == std::string(1, kEsc)) && CommandCanRun('Q'))
      QuitCommand();
    if (state.lastKey == "S" && CommandCanRun('S')) SaveCommand();
    if (state.lastKey == "V") ShowVersion();

    if (state.cardCount > 0) {
      bool changed = false;
      if (KeyIs(state.scanKey, kScanLeft)) {
        state.listShift = 1;
        changed = true;
      } else if (KeyIs(state.scanKey, kScanRight)) {
        // Right goes on by 5 up to 217: from 215 it gives 217, not 220. Left does not step back
        // but goes to 1 at once.
        state.listShift = std::min(state.listShift + 5, 217);
        changed = true;
      } else {
        changed = MoveInWindow(state.listRow, state.listTop, state.listMarkRow, state.cardCount);
      }
      if (changed) {
        DrawCardList();
        MoveCardPointer();
      }
    }
  }
}

}  // namespace vellobox

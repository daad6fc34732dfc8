// The menu panel's hot-key letters and the line and caption above the menu, and which of their
// commands can run while the store is empty.
#pragma once

namespace vellobox {

// Whether the command of a menu letter can run now: C, D, E, F, M and N need a card, the others
// run on an empty store too.
bool CommandCanRun(char letter);

enum class MenuState {
  kDisabled,  // dashes in every letter place and a plain line: a command runs
  kEnabled,   // the letters of the commands that can run now in red, and the Ctrl caption
};
void SetMenuState(MenuState menu);

}  // namespace vellobox

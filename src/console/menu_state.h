// The menu panel's hot-key letters and the line and caption above the menu.
#pragma once

namespace vellobox {

enum class MenuState {
  kDisabled,  // dashes in every letter place and a plain line: a command runs
  kEnabled,   // the letters of the commands that can run now in red, and the Ctrl caption
};
void SetMenuState(MenuState menu);

}  // namespace vellobox

// Ending the work on the cards in memory.
#pragma once

namespace vellobox {

// "Erase file in memory?": a yes empties the store and starts an unnamed file; nothing on disk
// changes. Returns with lastKey empty and the menu letters enabled.
void NewCommand();

// "Exit to DOS?": a yes ends the program; otherwise it returns with lastKey empty.
void QuitCommand();

}  // namespace vellobox

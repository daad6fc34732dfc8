// Ending the work on the cards in memory.
#pragma once

namespace vellobox {

// "Exit to DOS?": a yes ends the program; otherwise it returns with lastKey empty.
void QuitCommand();

}  // namespace vellobox

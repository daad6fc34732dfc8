// Ending the work on the cards in memory.
#pragma once

#include <string>

namespace vellobox {

// "Exit to DOS?": a yes ends the program; otherwise it returns with lastKey empty.
void QuitCommand();
// Asks a yes/no question on the message row; the answer upper-cased, empty after Esc.
std::string AskYesNo(const std::string& question);

}  // namespace vellobox

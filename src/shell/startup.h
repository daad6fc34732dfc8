// The program's entry: prepares the state, refuses a display that is not 80 columns wide or a
// directory without VELLOBOX.EXE, reads the settings, draws the main screen and enters the main
// loop. Ends only through the program end or a refusal.
#pragma once

namespace vellobox {

[[noreturn]] void StartProgram();

}  // namespace vellobox

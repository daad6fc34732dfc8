// Holding Ctrl on the main screen: set the date, the time, the printer port or the serial port.
#pragma once

namespace vellobox {

// Runs while Ctrl is held, or until one dialog has run; returns with lastKey empty.
void OptionsMode();
void ShowOptionsPrompt();

}  // namespace vellobox

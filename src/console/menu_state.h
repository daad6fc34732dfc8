// The menu panel's hot-key letters and the line and caption above the menu.
#pragma once

namespace vellobox {

// Enabled (1): the letters of the commands that can run now in red and the Ctrl caption;
// disabled (0): dashes in every letter place and a plain line.
void SetMenuState(int enabled);

}  // namespace vellobox

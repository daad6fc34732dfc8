// The rescue file: when a session ends without Quit (a hang-up, a termination) while the cards
// differ from the file last loaded or saved, they are kept in VBRESCUE.VLX in the start
// directory, which the next start there mentions.
#pragma once

#include <string>

namespace vellobox {

// Writes the cards to a rescue file when they changed since the last Load or Save and the store
// holds any; answers whether a file was written.
bool KeepRescueFile();
// The start-up notice about a rescue file this program wrote in the start directory, or empty.
std::string RescueNotice();

}  // namespace vellobox

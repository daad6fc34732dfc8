// The rescue file: when a session ends without Quit (a hang-up, a termination, a signal, no
// memory left) while the cards differ from the file last loaded or saved, they are kept in
// VBRESCUE.VLX in the start directory (or the next free rescue name, or another place), which
// the next start there mentions.
#pragma once

#include <string>

#include "platform/machine.h"

namespace vellobox {

// The cards to keep, as a rescue reads them: the store in its order, the card open in the editor
// as the editor holds it; nothing when nothing changed since the last Load or Save or the store
// is empty. It reads only and allocates nothing, so that the machine may read it from a signal
// handler while the program waits.
platform::RescueSource CardsToRescue();
// Writes the cards to a rescue file when there are any to keep; answers whether a file was
// written.
bool KeepRescueFile();
// The start-up notice about a rescue file of a session started in the start directory, or
// empty.
std::string RescueNotice();

}  // namespace vellobox

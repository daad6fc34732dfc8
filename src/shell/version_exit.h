// The version line of the V key, and the program's end.
#pragma once

namespace vellobox {

// Shows the version line until any key; the key is not acted on.
void ShowVersion();
// Selects the drive and directory that were current at start-up again.
void RestoreStartDirectory();
// Border black, cursor below the frame, the start-up drive and directory current again; ends.
[[noreturn]] void EndProgram();

}  // namespace vellobox

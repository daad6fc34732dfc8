// The program's end after Quit, and the way back to the start-up drive and directory.
#pragma once

namespace vellobox {

// Selects the drive and directory that were current at start-up again.
void RestoreStartDirectory();
// Border black, cursor below the frame, the start-up drive and directory current again; ends.
[[noreturn]] void EndProgram();

}  // namespace vellobox

/*
 * Resets the border and cursor and returns to the starting directory before ending the program.
 */
#include "console/program_end.h"

#include "console/program_state.h"
#include "platform/machine.h"

namespace vellobox {

void RestoreStartDirectory() {
  if (state.startDirectory.empty()) return;
  // Disks count from 0, so a path starting with C selects disk 2.
  platform::disk().selectDisk(state.startDirectory[0] - 'A');
  platform::disk().changeDirectory(state.startDirectory);
}

void EndProgram() {
  platform::screen().setBorder(0);
  platform::screen().setCursor(23, 0);
  RestoreStartDirectory();
  platform::endProgram(0);
}

}  // namespace vellobox

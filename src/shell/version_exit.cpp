/*
 * Shows a version text until a key comes, and ends the program after putting back the drive and
 * directory it started in.
 */
#include "shell/version_exit.h"

#include "console/primitives.h"
#include "platform/machine.h"
#include "shell/constants.h"
#include "shell/program_state.h"
#include "shell/screen_layout.h"
#include "shell/status_panel.h"

namespace vellobox {

void ShowVersion() {
  state.messageText = "\"VELLOBOX(tm)\" version 1.10  (Press <SPACE> to continue)";
  ShowMessage();
  while (PollKey().empty()) RefreshClock();
  state.lastKey.clear();
  WriteAt(22, 6, frameAttr, doubleLine);
}

void RestoreStartDirectory() {
  if (state.startDirectory.empty()) return;
  // The drive letter becomes a number counted from 0: C gives 2.
  platform::disk().selectDisk(state.startDirectory[0] - 'A');
  platform::disk().changeDirectory(state.startDirectory);
}

void EndProgram() {
  platform::screen().setBorder(0);
  platform::screen().setCursor(23, 0);
  // This has to come first, as endProgram does not return.
  RestoreStartDirectory();
  platform::endProgram(0);
}

}  // namespace vellobox

#include "shell/version_line.h"

#include "console/constants.h"
#include "console/message_row.h"
#include "console/primitives.h"
#include "console/program_state.h"
#include "console/status_panel.h"

namespace vellobox {

std::string VersionText() {
  return "\"VELLOBOX(tm)\" version " + std::string(kVersionNumber);
}

void ShowVersion() {
  state.messageText = VersionText() + "  (Press <SPACE> to continue)";
  ShowMessage();
  // The key that ends the wait is dropped whole: scanKey keeps the V's, so nothing moves.
  while (PollKey().empty()) RefreshClock();
  state.lastKey.clear();
  WriteAt(kMessageRow, 6, frameAttr, doubleLine);
}

}  // namespace vellobox

/*
 * Sends the editor's lines to the printer one at a time; the first step that fails stops the rest
 * and leads to a single alert.
 */
#include "cards/card_printer.h"

#include <string>

#include "console/constants.h"
#include "console/message_row.h"
#include "console/number_text.h"
#include "console/primitives.h"
#include "console/program_state.h"
#include "console/status_panel.h"
#include "platform/machine.h"

namespace vellobox {

void PrintCard() {
  state.messageText = "Printing . . .";
  ShowMessage();
  platform::Printer& printer = platform::printer();
  // The printer digit is character 8 of portSettings; anything but 1-3 reaches no printer.
  const int port = state.portSettings.size() > 7 ? state.portSettings[7] - '0' : 0;
  bool ok = printer.open(port).ok();
  // lineCount includes the terminator entry, so a card of one line prints that line and then a
  // blank one.
  for (int i = 0; ok && i < state.lineCount; ++i) {
    ok = printer.write("     " + std::string(Mid(state.editLines[i], 0, 70)) + crLf).ok();
    RefreshClock();
  }
  // A failure on closing counts as a failed print too.
  if (ok) ok = printer.close().ok();
  if (!ok) {
    AlertError("Printer not responding. . .");
    printer.close();
  }
  ShowMessage();
}

}  // namespace vellobox

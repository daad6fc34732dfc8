#include "console/options.h"

#include <string>

#include "console/constants.h"
#include "console/date_time.h"
#include "console/field_editor.h"
#include "console/key_codes.h"
#include "console/key_input.h"
#include "console/menu_state.h"
#include "console/message_row.h"
#include "console/number_text.h"
#include "console/primitives.h"
#include "console/program_state.h"
#include "console/settings.h"
#include "console/status_panel.h"

namespace vellobox {

namespace {
const std::string kEscKey(1, kEsc);

struct ClockDialog {
  std::string prompt;
  int column;
  int width;
  std::string mask;
  std::string (*current)();
  bool (*apply)(std::string_view);
  std::string error;
};

const ClockDialog kDateDialog{"Enter date (MM-DD-YYYY):" + std::string(11, ' '),
                              48,
                              10,
                              "  X  X    ",
                              SystemDate,
                              SetSystemDate,
                              "Invalid Date Entered..."};
const ClockDialog kTimeDialog{"Enter time in 24 hour format:" + std::string(9, ' '),
                              51,
                              8,
                              "  X  X  ",
                              SystemTime,
                              SetSystemTime,
                              "Invalid Time Entered..."};

void RunClockDialog(const ClockDialog& dialog) {
  state.messageText = dialog.prompt;
  ShowMessage();
  const std::string enteredText = RemoveBlanks(EditField(
      kMessageRow, dialog.column, dialog.width, dialog.current(), digitChars, dialog.mask));
  // Enter, or a movement key that the field turns into Enter, applies the entry; Esc does not.
  if (!enteredText.empty() && state.lastKey == std::string(1, kCr) && !dialog.apply(enteredText)) {
    AlertError(dialog.error);
    ShowMessage();
  }
  state.lastKey = kEscKey;
}

// The serial digit is character 7 of portSettings, the printer digit character 8.
void RunPortDialog(const std::string& prompt, int column, std::size_t digitAt,
                   const std::string& device) {
  state.messageText = prompt;
  ShowMessage();
  const std::string answer = EditField(
      kMessageRow, column, 1, state.portSettings.substr(digitAt, 1), digitChars, std::string());
  ShowMessage();
  const std::int64_t port = NumberValue(answer);
  if (port >= 1 && port <= 9 && state.lastKey != kEscKey) {
    state.portSettings[digitAt] = answer[0];
    state.messageText = "Setting default to " + device + answer;
    ShowMessage();
    // The digit holds for this run either way; the user is told when the next run will not
    // have it.
    SaveSetting("09", state.portSettings.substr(6, 2));
  }
  ShowMessage();
}
}  // namespace

void ShowOptionsPrompt() {
  state.messageText = "<D>ate, <T>ime, <P>rinter or <S>erial port";
  ShowMessage();
}

void OptionsMode() {
  SetMenuState(MenuState::kDisabled);
  ShowOptionsPrompt();
  while (state.ctrlDown) {
    // Ctrl released ends the mode in the pass that sees the release, so no key is lost to it.
    TakeKey(KeyForm::kCommand);
    bool dialogRan = true;
    if (KeyIs(state.lastKey, kCtrlD))
      RunClockDialog(kDateDialog);
    else if (KeyIs(state.lastKey, kCtrlT))
      RunClockDialog(kTimeDialog);
    else if (KeyIs(state.lastKey, kCtrlS))
      RunPortDialog("Enter modem COM: port (1-9):  ", 54, 6, "COM:");
    else if (KeyIs(state.lastKey, kCtrlP))
      RunPortDialog("Enter printer LPT: port (1-9):  ", 55, 7, "LPT:");
    else
      dialogRan = false;
    RefreshClock();
    if (dialogRan) break;
  }
  SetMenuState(MenuState::kEnabled);
  ShowMessage();
  state.lastKey.clear();
}

}  // namespace vellobox

#include "cards/dialler.h"

#include <algorithm>
#include <string>
#include <vector>

#include "cards/card_list.h"
#include "cards/card_store.h"
#include "cards/phone_numbers.h"
#include "console/constants.h"
#include "console/field_editor.h"
#include "console/key_codes.h"
#include "console/key_input.h"
#include "console/list_window.h"
#include "console/menu_state.h"
#include "console/message_row.h"
#include "console/number_text.h"
#include "console/primitives.h"
#include "console/program_state.h"
#include "console/settings.h"
#include "console/status_panel.h"
#include "platform/machine.h"

namespace vellobox {

namespace {
const std::string kEscKey(1, kEsc);
const std::string kCrKey(1, kCr);
const std::string kCodeChars = upperChars + digitChars + lowerChars + punctChars;
constexpr int kDialFirstRow = 8;  // screen row of window row 0
constexpr int kDialRows = 6;

struct CodesDialog {
  std::string prompt;
  const std::string& builtIn;
  std::string number;  // of the setting's record in the executable
  const std::string& help;
};

const CodesDialog kCallingDialog{"Edit calling codes: ", dialDefault, "10", dialHelp};
const CodesDialog kHangupDialog{"Edit hang-up codes: ", hangupDefault, "11", hangupHelp};

// The serial port digit is character 7 of portSettings; the platform refuses what is no port.
std::string PortDigit() {
  return state.portSettings.substr(6, 1);
}

// Opens the port, writes one command line and closes the port again, also after a failure; any
// failure of the three counts as one. The key that asked for the line is used up, so an Esc that
// hung up does not end the dialler as well.
bool SendLine(const std::string& line) {
  platform::SerialPort& serial = platform::serial();
  const bool sent = serial.open(static_cast<int>(NumberValue(PortDigit()))).ok() &&
                    serial.write(line + crLf).ok();
  state.lastKey.clear();
  const bool closed = serial.close().ok();
  return sent && closed;
}

void ShowText(const std::string& text) {
  state.messageText = text;
  ShowMessage();
}

// The first line of the card stays in view above the numbers, with the separator below it.
void DrawDiallerHeading(const std::string& title) {
  WriteAt(6, 8, numberAttr, "   ");
  WriteAt(6, 14, listAttr, PadCut(title, 40));
  DrawSeparatorRow();
}

// A key while the call is on hangs up, Space through the hang-up codes dialog, whose Esc keeps
// the call. Enter and Esc hang up alike.
void HandleCallKey() {
  if (state.lastKey == " ") {
    EditModemCodes(CodesKind::kHangup);
    if (state.lastKey == kEscKey) {
      state.lastKey.clear();
      return;
    }
  }
  HangUp();
}

void DiallerKeyLoop() {
  for (;;) {
    if (state.lastKey == kEscKey && !state.callActive) return;
    RefreshClock();
    TakeKey(KeyForm::kCommand);
    if (MoveInWindow(state.dialRow, state.dialTop, state.dialMarkRow, state.dialCount)) {
      DrawDialList();
      MoveDialPointer();
    }
    // The state at the start of the pass decides: the key that hung up never dials as well.
    if (state.callActive) {
      if (!state.lastKey.empty()) HandleCallKey();
    } else if (state.lastKey == " ") {
      EditModemCodes(CodesKind::kCalling);
      if (state.lastKey == kEscKey)
        state.lastKey.clear();
      else
        DialNumber();  // the key that ended the dialog dials too
    } else if (state.lastKey == kCrKey) {
      DialNumber();
    }
  }
}
}  // namespace

void DialCard() {
  SetMenuState(MenuState::kDisabled);
  state.dialNumbers.fill(std::string());
  const std::string title = FirstLine(state.cards[SelectedCard()]);
  const std::vector<std::string> found = PickNumbers(title);
  std::copy(found.begin(), found.end(), state.dialNumbers.begin());
  state.dialCount = static_cast<int>(found.size());
  state.dialTop = state.dialRow = state.dialMarkRow = 0;
  state.callActive = false;

  if (state.dialCount > 0) {
    DrawDialList();
    BlankPointerColumn();
    MoveDialPointer();
    DrawDiallerHeading(title);
    ShowText(dialHelp);
    DiallerKeyLoop();
  }

  ShowMessage();
  RedrawCardBox();
  state.lastKey.clear();
  SetMenuState(MenuState::kEnabled);
}

void DrawDialList() {
  // The list window moves over eight rows; the dialler shows six of them.
  if (state.dialRow == kDialRows && KeyIs(state.scanKey, kScanDown)) {
    state.dialTop = std::min(state.dialTop + 1, state.dialCount - kDialRows);
    state.dialRow = kDialRows - 1;
  }
  if (KeyIs(state.scanKey, kScanEnd)) {
    state.dialTop = std::max(state.dialCount - kDialRows, 0);
    state.dialRow = std::min({state.dialRow, kDialRows - 1, state.dialCount});
  }
  for (int r = 0; r < kDialRows; ++r) {
    WriteAt(kDialFirstRow + r, 8, numberAttr, RowNumber(state.dialTop + r + 1));
    WriteAt(kDialFirstRow + r, 14, listAttr, PadCut(state.dialNumbers[state.dialTop + r], 40));
  }
}

void MoveDialPointer() {
  MovePointer(kDialFirstRow, 12, state.dialMarkRow, state.dialRow);
}

void DialNumber() {
  const std::string number = DialString(state.dialNumbers[state.dialTop + state.dialRow]);
  ShowText("Calling: " + number + " . . .");
  if (SendLine(RemoveBlanks(state.callingCodes.substr(6)) + number)) {
    state.callActive = true;
    ShowText(hangupHelp);
    return;
  }
  AlertError("COM" + PortDigit() + ": not ready...");
  state.callActive = false;
  ShowText(dialHelp);
}

void HangUp() {
  ShowText("Hanging up . . .");
  if (SendLine(RemoveBlanks(state.hangupCodes.substr(6)))) {
    state.callActive = false;
    ShowText(dialHelp);
    return;
  }
  AlertError("Call Cancelled . . .");
  state.callActive = false;
  state.lastKey = kEscKey;  // the dialler ends at the next pass of its key loop
}

void EditModemCodes(CodesKind kind) {
  const CodesDialog& dialog = kind == CodesKind::kCalling ? kCallingDialog : kHangupDialog;
  std::string& setting = kind == CodesKind::kCalling ? state.callingCodes : state.hangupCodes;
  const std::string marker = setting.substr(0, 6);
  const std::string old = setting.substr(6);
  // 62 characters: the prompt centred, its 40 blanks at columns 30 to 69 under the field.
  ShowText(dialog.prompt + "\"" + std::string(40, ' ') + "\"");
  for (;;) {
    const std::string value =
        TrimRight(UpperCase(EditField(kMessageRow, 30, 40, setting.substr(6), kCodeChars, "")));
    if (state.lastKey == kEscKey) break;
    setting = marker + PadCut(value, 40);
    if (value.rfind("DEFAULT", 0) != 0) break;
    setting = marker + dialog.builtIn;  // and the field opens again, showing them
  }
  if (state.lastKey == kEscKey) {
    ShowText(dialog.help);
    return;
  }
  if (setting.substr(6) != old) {
    ShowText("Saving new codes . . .");
    // The codes hold for this run either way; the user is told when the next run will not
    // have them, and the dialler's help comes back as after its other errors.
    if (!SaveSetting(dialog.number, setting.substr(6))) ShowText(dialog.help);
  }
}

}  // namespace vellobox

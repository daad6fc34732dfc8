// The Call command: the telephone numbers of the selected card's first line listed in the card
// list box, one of them dialled through a modem on the serial port, and the hang-up.
#pragma once

namespace vellobox {

// Lists the numbers and runs the dialler's key loop until Esc while no call is on, or a failed
// hang-up. A card without a number ends it at once, with nothing shown. Ends with lastKey empty.
void DialCard();

// Six numbers from dialTop on screen rows 8-13, after fitting the window to six rows for the
// Down or End that scanKey holds.
void DrawDialList();
void MoveDialPointer();
// Dials the chosen number: the calling codes without blanks, the number, CR LF.
void DialNumber();
// Sends the hang-up codes; when that fails the dialler ends.
void HangUp();

enum class CodesKind { kCalling, kHangup };
// Edits the calling or hang-up codes on the message row; DEFAULT brings back the built-in codes.
// The codes are written into the executable when Enter leaves them changed. Esc keeps the codes
// as they stood before the field, and lastKey tells the caller how the dialog ended.
void EditModemCodes(CodesKind kind);

}  // namespace vellobox

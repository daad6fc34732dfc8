// The message row at the bottom of the frame: every message, prompt and yes/no question.
#pragma once

#include <string>

namespace vellobox {

// The message row: the bottom edge of the frame, row 22.
constexpr int kMessageRow = 22;

// Shows messageText centred on the message row and empties it; an empty text restores the frame
// edge.
void ShowMessage();
// Asks a yes/no question ending in "(Y/N)" and two blanks, with its answer field on the last
// blank; the answer upper-cased, empty after Esc. The row is left for the caller to clear.
enum class QuestionSound { kSilent, kBeep };
std::string AskYesNo(const std::string& question, QuestionSound sound);
// A beep and a red screen border for `steps` timing steps of up to about 0.6 s each, the clock
// kept running.
void FlashAlert(int steps);
// An error: errorPrefix and the text on the row, with the 5-step alert. The row keeps the
// message for the caller to clear or replace.
void AlertError(const std::string& text);

}  // namespace vellobox

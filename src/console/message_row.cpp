#include "console/message_row.h"

#include <algorithm>
#include <cstdlib>

#include "console/constants.h"
#include "console/field_editor.h"
#include "console/primitives.h"
#include "console/program_state.h"
#include "console/status_panel.h"
#include "platform/machine.h"

namespace vellobox {

namespace {
// The longest message that has a start column: it covers the frame corners and sides.
constexpr std::size_t kLongestMessage = 78;

// (78 - length) / 2, a half going to the even neighbour.
int MessageColumn(int length) {
  const int twice = 78 - length;
  int column = twice / 2;
  if (twice % 2 != 0 && column % 2 != 0) ++column;
  return column;
}

// Nothing the alert shows changes before the step can end (61 hundredths past its start), the
// seconds roll over, or TIME turns to the next second at the half: the loop sleeps until the
// first of these instead of reading the clock again and again.
int AlertWait(int target, int hundredths) {
  int next = std::min(target + 31, 100);
  if (hundredths < 50) next = std::min(next, 50);
  return std::max(next - hundredths, 1);
}
}  // namespace

void ShowMessage() {
  const std::string text = state.messageText.substr(0, kLongestMessage);
  const int length = static_cast<int>(text.size());
  WriteAt(kMessageRow, 6, frameAttr, doubleLine);
  if (length > 0) WriteAt(kMessageRow, MessageColumn(length), messageAttr, " " + text + " ");
  state.messageText.clear();
}

std::string AskYesNo(const std::string& question, QuestionSound sound) {
  state.messageText = question;
  ShowMessage();
  if (sound == QuestionSound::kBeep) Beep();
  // The field stands on the question's last blank.
  const int length = static_cast<int>(question.size());
  const std::string answer =
      UpperCase(EditField(kMessageRow, length + (78 - length) / 2, 1, "Y", "NnYy", ""));
  return state.lastKey == std::string(1, kEsc) ? std::string() : answer;
}

void FlashAlert(int steps) {
  platform::screen().setBorder(4);
  Beep();
  int counter = 0;
  int target = 0;
  while (counter < steps) {
    const int hundredths = platform::clock().time().hundredths;
    if (target == 0) target = hundredths + 30;
    // A step ends 0.6 s after it began, or earlier when the seconds roll over.
    if (std::abs(target - hundredths) > 30) {
      target = 0;
      ++counter;
    }
    RefreshClock();
    if (target != 0) platform::clock().sleep(AlertWait(target, hundredths));
  }
  platform::screen().setBorder(0);
}

void AlertError(const std::string& text) {
  state.messageText = errorPrefix + text;
  ShowMessage();
  FlashAlert(5);
}

}  // namespace vellobox

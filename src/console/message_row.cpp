#include "console/message_row.h"

#include "console/constants.h"
#include "console/field_editor.h"
#include "console/primitives.h"
#include "console/program_state.h"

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
}  // namespace

void ShowMessage() {
  const std::string text = state.messageText.substr(0, kLongestMessage);
  const int length = static_cast<int>(text.size());
  WriteAt(22, 6, frameAttr, doubleLine);
  if (length > 0) WriteAt(22, MessageColumn(length), redAttr, " " + text + " ");
  state.messageText.clear();
}

std::string AskYesNo(const std::string& question, QuestionSound sound) {
  state.messageText = question;
  ShowMessage();
  if (sound == QuestionSound::kBeep) Beep();
  // The field stands on the question's last blank.
  const int length = static_cast<int>(question.size());
  const std::string answer =
      UpperCase(EditField(22, length + (78 - length) / 2, 1, "Y", "NnYy", ""));
  return state.lastKey == std::string(1, kEsc) ? std::string() : answer;
}

void AlertError(const std::string& text) {
  state.messageText = errorPrefix + text;
  ShowMessage();
  FlashAlert(5);
}

}  // namespace vellobox

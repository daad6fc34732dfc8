#include "files/new_quit.h"

#include "console/field_editor.h"
#include "console/menu_state.h"
#include "console/primitives.h"
#include "shell/constants.h"
#include "shell/program_state.h"
#include "shell/screen_layout.h"
#include "shell/version_exit.h"

namespace vellobox {

std::string AskYesNo(const std::string& question) {
  state.messageText = question;
  ShowMessage();
  Beep();
  const int length = static_cast<int>(question.size());
  const std::string answer =
      UpperCase(EditField(22, length + (78 - length) / 2, 1, "Y", "NnYy", ""));
  return state.lastKey == std::string(1, kEsc) ? std::string() : answer;
}

void QuitCommand() {
  SetMenuState(0);
  const std::string answer = AskYesNo("Exit to DOS? (Y/N)  ");
  ShowMessage();
  WriteAt(23, 1, 7, " ");
  if (answer == "Y") EndProgram();
  state.lastKey.clear();
  SetMenuState(1);
}

}  // namespace vellobox

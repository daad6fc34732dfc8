#include "files/new_quit.h"

#include <string>

#include "console/constants.h"
#include "console/menu_state.h"
#include "console/message_row.h"
#include "console/primitives.h"
#include "console/program_end.h"
#include "console/program_state.h"

namespace vellobox {

void QuitCommand() {
  SetMenuState(0);
  const std::string answer = AskYesNo("Exit to DOS? (Y/N)  ", QuestionSound::kBeep);
  ShowMessage();
  WriteAt(23, 1, greyAttr, " ");
  if (answer == "Y") EndProgram();
  state.lastKey.clear();
  SetMenuState(1);
}

}  // namespace vellobox

#include "console/menu_state.h"

#include <string>

#include "console/constants.h"
#include "console/primitives.h"
#include "console/program_state.h"

namespace vellobox {

namespace {
struct MenuLetter {
  char letter;
  int row;
  int column;
  bool needsCard;
};
constexpr MenuLetter kLetters[] = {
    {'A', 17, 46, false}, {'C', 18, 46, true},  {'D', 19, 46, true}, {'E', 20, 46, true},
    {'F', 21, 46, true},  {'L', 17, 62, false}, {'M', 18, 62, true}, {'N', 19, 62, true},
    {'Q', 20, 62, false}, {'S', 21, 62, true},
};
}  // namespace

void SetMenuState(MenuState menu) {
  const bool cardsPresent = state.cardCount > 0;
  for (const MenuLetter& m : kLetters) {
    if (menu == MenuState::kEnabled && (!m.needsCard || cardsPresent))
      WriteAt(m.row, m.column, hotKeyAttr, std::string(1, m.letter));
    else
      WriteAt(m.row, m.column, frameAttr, "-");
  }
  WriteAt(16, 45, hotKeyAttr, std::string(28, '\xC4'));
  if (menu == MenuState::kEnabled) {
    WriteAt(16, 49, frameAttr, " <    > system time ");
    WriteAt(16, 51, hotKeyAttr, "Ctrl");
  }
}

}  // namespace vellobox

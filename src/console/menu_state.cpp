#include "console/menu_state.h"

#include <string>

#include "console/constants.h"
#include "console/primitives.h"
#include "console/program_state.h"

namespace vellobox {

namespace {
enum class CardNeed {
  kNone,  // the command runs on an empty store, and its letter is shown
  kCard,  // the command runs only while the store holds a card, and its letter is shown only then
  // Save runs on an empty store too (it writes an empty file), but its letter is shown only
  // while there are cards to save.
  kLetterOnly,
};

struct MenuLetter {
  char letter;
  int row;
  int column;
  CardNeed need;
};
constexpr MenuLetter kLetters[] = {
    {'A', 17, 46, CardNeed::kNone}, {'C', 18, 46, CardNeed::kCard},
    {'D', 19, 46, CardNeed::kCard}, {'E', 20, 46, CardNeed::kCard},
    {'F', 21, 46, CardNeed::kCard}, {'L', 17, 62, CardNeed::kNone},
    {'M', 18, 62, CardNeed::kCard}, {'N', 19, 62, CardNeed::kCard},
    {'Q', 20, 62, CardNeed::kNone}, {'S', 21, 62, CardNeed::kLetterOnly},
};
}  // namespace

bool CommandCanRun(char letter) {
  for (const MenuLetter& m : kLetters)
    if (m.letter == letter) return m.need != CardNeed::kCard || state.cardCount > 0;
  return true;
}

void SetMenuState(MenuState menu) {
  const bool cardsPresent = state.cardCount > 0;
  for (const MenuLetter& m : kLetters) {
    if (menu == MenuState::kEnabled && (m.need == CardNeed::kNone || cardsPresent))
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

/*
 * Paints the fixed parts of the main screen straight into character cells, given as row, column
 * and attribute. Later writes cover earlier ones, so the order matters: the double frame first,
 * the two boxes over its top edge, then the joints, the labels, the menu and the titles. The card
 * and file names inside the boxes are drawn elsewhere.
 */
#include "shell/screen_layout.h"

#include <string>

#include "console/constants.h"
#include "console/menu_state.h"
#include "console/message_row.h"
#include "console/primitives.h"
#include "platform/machine.h"
#include "shell/version_line.h"

namespace vellobox {

namespace {
std::string Chars(std::initializer_list<unsigned char> codes) {
  std::string out;
  for (const unsigned char c : codes) out.push_back(static_cast<char>(c));
  return out;
}

std::string Repeat(unsigned char code, std::size_t count) {
  return std::string(count, static_cast<char>(code));
}
}  // namespace

void DrawScreen() {
  platform::screen().clear(screenAttr);
  platform::screen().setCursor(0, 0);

  WriteAt(12, 5, frameAttr, Chars({201}) + doubleLine + Chars({187}));
  for (int row = 13; row <= 21; ++row) {
    WriteAt(row, 5, frameAttr, Chars({186}));
    WriteAt(row, 74, frameAttr, Chars({186}));
  }
  WriteAt(kMessageRow, 5, frameAttr, Chars({200}) + doubleLine + Chars({188}));

  // Seven characters fill columns 7 to 13, the 40 of the card text columns 14 to 53, and the
  // corner stands at 54. The second box follows at once, from 55 to 72.
  WriteAt(5, 7, frameAttr,
          Chars({218, 196, 196, 196, 194, 196, 194}) + Repeat(196, 40) + Chars({191}));
  WriteAt(5, 55, frameAttr, Chars({218, 196, 194}) + Repeat(196, 14) + Chars({191}));
  WriteAt(14, 7, frameAttr,
          Chars({192, 196, 196, 196, 193, 196, 193}) + Repeat(196, 40) + Chars({217}));
  WriteAt(14, 55, frameAttr, Chars({192, 196, 193}) + Repeat(196, 14) + Chars({217}));
  // Row 12 is one of these rows, so the four joints below have to be written after this loop or it
  // would wipe them.
  for (int row = 6; row <= 13; ++row) {
    WriteAt(row, 7, frameAttr, Chars({179, ' ', ' ', ' ', 179, ' ', 179}));
    WriteAt(row, 54, frameAttr, Chars({179, 179, ' ', 179}) + std::string(14, ' ') + Chars({179}));
    WriteAt(row, 14, valueAttr, std::string(40, ' '));
  }
  // Where the frame's top edge runs through the boxes it joins their sides.
  WriteAt(12, 7, frameAttr, Chars({181}));
  WriteAt(12, 55, frameAttr, Chars({181}));
  WriteAt(12, 54, frameAttr, Chars({198}));
  WriteAt(12, 72, frameAttr, Chars({198}));

  const char* const labels[] = {
      " PATH:", "SAVED:", " SIZE:", "CARDS:", " FREE:", " TIME:", " DATE:"};
  for (int i = 0; i < 7; ++i) WriteAt(15 + i, 7, frameAttr, labels[i]);

  DrawMenuPanel();

  WriteAt(2, 9, frameAttr, "\"VELLOBOX(tm)\" the card file for names, numbers and addresses");
  WriteAt(3, 10, versionAttr,
          "v" + std::string(kVersionNumber) +
              "  Keeps your cards, finds them, prints them and dials them");
}

void DrawMenuPanel() {
  WriteAt(15, 55, frameAttr, "OPTIONS:");
  // Each line is 28 characters wide, so drawing the panel again covers whatever stood in columns
  // 45 to 72.
  const char* const lines[] = {"<A>dd entry     <L>oad file ", "<C>all          <M>erge file",
                               "<D>elete entry  <N>ew file  ", "<E>dit entry    <Q>uit      ",
                               "<F>ind entry    <S>ave file "};
  for (int i = 0; i < 5; ++i) WriteAt(17 + i, 45, frameAttr, lines[i]);
  // This comes after the lines, which would otherwise overwrite the letters it sets.
  SetMenuState(MenuState::kEnabled);
}

}  // namespace vellobox

#include "platform/terminal/terminal_picture.h"

#include <algorithm>
#include <string_view>

#include "platform/terminal/cell_screen.h"

namespace platform {

int videoColumnsFor(int columns, int rows) {
  if (columns >= CellScreen::kColumns && rows >= CellScreen::kRows) return CellScreen::kColumns;
  // An 80-column window that is too low must not pass for an 80-column display.
  return columns == CellScreen::kColumns ? CellScreen::kColumns - 1 : columns;
}

PicturePlace picturePlace(int columns, int rows) {
  return {std::max(0, (rows - CellScreen::kRows) / 2),
          std::max(0, (columns - CellScreen::kColumns) / 2)};
}

int terminalColourOf(int pcColour) {
  // The PC puts blue in bit 0 and red in bit 2; terminals the other way round.
  static constexpr int kBase[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kBase[pcColour & 7] + (pcColour & 8);
}

CellLook cellLookOf(std::uint8_t attribute, int colours) {
  CellLook look;
  look.blink = (attribute & 0x80) != 0;
  look.background = terminalColourOf((attribute >> 4) & 7);
  const int foreground = attribute & 15;
  if (colours >= 16) {
    look.foreground = terminalColourOf(foreground);
  } else {
    look.foreground = terminalColourOf(foreground & 7);
    look.bold = (foreground & 8) != 0;
  }
  return look;
}

CellLook borderLookOf(std::uint8_t colour, int colours) {
  CellLook look;
  look.background = terminalColourOf(colours >= 16 ? colour & 15 : colour & 7);
  return look;
}

char lineDrawingKeyOf(std::uint8_t byte) {
  // Bytes 176-219: shades, then the single and double box-drawing set, then the full block.
  static constexpr std::string_view kBoxes =
      "aaaxuuukkuxkjjjkmvwtqntt"
      "mlvwtqnvvwwmmllnnjl0";
  if (byte >= 176 && byte <= 219) return kBoxes[byte - 176];
  switch (byte) {
    case 4:
      return '`';  // diamond
    case 16:
    case 26:
      return '+';  // right arrow
    case 17:
    case 27:
      return ',';  // left arrow
    case 24:
    case 30:
      return '-';  // up arrow
    case 25:
    case 31:
      return '.';  // down arrow
    case 156:
      return '}';  // pound sign
    case 227:
      return '{';  // pi
    case 241:
      return 'g';  // plus or minus
    case 242:
      return 'z';  // greater than or equal
    case 243:
      return 'y';  // less than or equal
    case 248:
      return 'f';  // degree
    case 249:
    case 250:
      return '~';  // bullet
    default:
      return 0;
  }
}

}  // namespace platform

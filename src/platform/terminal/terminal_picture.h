// How the 80 x 25 picture lands on a terminal window: the column count the video-mode query
// answers, where the picture stands, and how a cell's colour attribute and byte are shown with
// the colours and glyphs the terminal has. Pure, so that tests need no terminal.
#pragma once

#include <cstdint>

namespace platform {

// The video-mode query for a window of this size: 80 when the whole picture fits, else the real
// column count (79 for an 80-column window that is too low, so that start-up refuses it).
int videoColumnsFor(int columns, int rows);

// The window position of the picture's top-left cell: centred, or at the top-left corner of a
// window too small to hold it, which then shows what fits.
struct PicturePlace {
  int row = 0;
  int column = 0;
};
PicturePlace picturePlace(int columns, int rows);

// A terminal colour number (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan,
// 7 white; 8-15 their bright forms) for a PC colour (0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light grey; 8-15 their bright forms). Everything that shows a PC colour
// on a terminal asks here: the display, and the plain output before the full screen.
int terminalColourOf(int pcColour);

// How one attribute is shown on a terminal of `colours` colours: 16 or more give bright
// foregrounds their own colours; 8 show them as bold.
struct CellLook {
  int foreground = 7;  // terminal colour number
  int background = 0;
  bool bold = false;
  bool blink = false;
};
CellLook cellLookOf(std::uint8_t attribute, int colours);
// The look of a border cell: a blank in the border colour.
CellLook borderLookOf(std::uint8_t colour, int colours);

// The line-drawing character nearest a code-page-437 byte, as the VT100 alternate-character
// key ncurses indexes its ACS table by ('q' horizontal line, 'x' vertical line, ...), or 0 when
// the byte has none and its nearest ASCII character stands in for it. Double lines map onto
// single ones, for terminals that cannot show the glyphs.
char lineDrawingKeyOf(std::uint8_t byte);

}  // namespace platform

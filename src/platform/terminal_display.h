// The cell screen drawn on a real terminal through ncursesw: the picture centred in the window,
// the border colour around it, glyphs and colours as the terminal can show them, and only the
// cells that changed sent.
#pragma once

#include <array>
#include <cstdio>
#include <string>

#include "platform/cell_screen.h"
#include "platform/terminal_picture.h"

struct screen;

namespace platform {

class TerminalDisplay {
 public:
  TerminalDisplay() = default;
  ~TerminalDisplay();
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  // Starts ncurses on the terminal, staying on the normal screen so that the picture is still
  // there after the end. False when the terminal cannot be used.
  bool open(std::FILE* output, std::FILE* input, int outputFd);
  bool isOpen() const { return screen_ != nullptr; }

  // Sends the cells that changed since the last call, and everything when asked to (after a
  // resize or a stop). True when anything was sent; `resized` tells whether the window size
  // changed.
  bool render(CellScreen& cells, bool redrawAll, bool& resized);
  void ringBell();

  // What an end sends after ncurses has let go: attributes off, the cursor shown and standing
  // on the picture's row 23, column 0, where the shell goes on below the frame.
  std::string endBytes() const;
  // What taking the terminal up again after a stop sends: the cursor hidden.
  std::string resumeBytes() const;

  // Lets ncurses go; the picture stays on the terminal.
  void close();

 private:
  bool updateSize();
  void paintBorder(std::uint8_t colour);
  void drawCell(int row, int column, const CellScreen::Cell& cell);
  short pairFor(const CellLook& look);
  unsigned lookAttributes(const CellLook& look) const;

  struct screen* screen_ = nullptr;
  int outputFd_ = -1;
  bool utf8_ = false;
  int colours_ = 0;  // 0: no colours, attributes only
  int columns_ = 0;
  int rows_ = 0;
  // Colour pairs are made as looks appear, so that 8-colour terminals with few pairs suffice.
  std::array<std::array<short, 16>, 16> pairs_{};
  short nextPair_ = 1;
};

}  // namespace platform

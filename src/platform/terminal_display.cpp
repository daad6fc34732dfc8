#include "platform/terminal_display.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <cwchar>

#include "platform/cp437.h"
#include "platform/terminal_tty.h"

// Last: term.h names every capability as a macro (lines, columns, bell, ...).
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <langinfo.h>
#include <term.h>

namespace platform {

namespace {

// tputs hands the bytes of a capability, its padding worked out, to a function without context.
std::string* tputsTarget = nullptr;
int appendByte(int byte) {
  tputsTarget->push_back(static_cast<char>(byte));
  return byte;
}

std::string capability(const char* value) {
  std::string bytes;
  if (value == nullptr) return bytes;
  tputsTarget = &bytes;
  tputs(value, 1, appendByte);
  tputsTarget = nullptr;
  return bytes;
}

}  // namespace

TerminalDisplay::~TerminalDisplay() {
  close();
}

bool TerminalDisplay::open(std::FILE* output, std::FILE* input, int outputFd) {
  std::setlocale(LC_CTYPE, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  outputFd_ = outputFd;
  screen_ = newterm(nullptr, output, input);
  if (screen_ == nullptr) return false;
  set_term(screen_);
  // The machine reads the keyboard itself; ncurses must not hold back output for typed keys.
  typeahead(-1);
  nonl();
  leaveok(stdscr, TRUE);
  curs_set(0);
  // ncurses switches to the alternate screen, whose contents vanish at the end; the picture
  // must stay, as under DOS. So its start-up output goes out now and the terminal goes back to
  // the normal screen at once, where the first render draws everything anew. endwin would
  // switch once more, so the end does without it (see close()).
  doupdate();
  tty::writeAll(outputFd_, capability(exit_ca_mode));
  clearok(curscr, TRUE);
  if (has_colors() && start_color() == OK) {
    // Default colours keep endwin from clearing the bottom row of the picture.
    use_default_colors();
    colours_ = COLORS >= 16 ? 16 : 8;
  }
  columns_ = COLS;
  rows_ = LINES;
  // The window's own size counts: LINES and COLUMNS in the environment, which ncurses prefers,
  // may be left over from a window of another size.
  updateSize();
  return true;
}

void TerminalDisplay::close() {
  if (screen_ == nullptr) return;
  // No endwin: it would leave the alternate screen once more, bringing back what the terminal
  // showed before the start in place of the picture. The end bytes and the saved tty modes
  // (terminal_tty) undo what ncurses changed: attributes, cursor visibility and position.
  delscreen(screen_);
  screen_ = nullptr;
}

bool TerminalDisplay::updateSize() {
  int width = 0;
  int height = 0;
  if (!tty::windowSize(outputFd_, width, height)) return false;
  if (width == columns_ && height == rows_) return false;
  resize_term(height, width);
  columns_ = width;
  rows_ = height;
  return true;
}

bool TerminalDisplay::render(CellScreen& cells, bool redrawAll, bool& resized) {
  resized = false;
  if (screen_ == nullptr) return false;
  if (redrawAll) {
    resized = updateSize();
    clearok(curscr, TRUE);
    cells.markAllChanged();
  }
  if (!cells.anyChanged()) return false;
  if (cells.borderChanged()) paintBorder(cells.border());
  const PicturePlace place = picturePlace(columns_, rows_);
  for (int r = 0; r < CellScreen::kRows && place.row + r < rows_; ++r)
    for (int c = 0; c < CellScreen::kColumns && place.column + c < columns_; ++c)
      if (cells.changed(r, c)) drawCell(place.row + r, place.column + c, cells.cell(r, c));
  cells.acceptChanges();
  wnoutrefresh(stdscr);
  doupdate();
  return true;
}

void TerminalDisplay::paintBorder(std::uint8_t colour) {
  const CellLook look = borderLookOf(colour, colours_);
  const PicturePlace place = picturePlace(columns_, rows_);
  cchar_t blank;
  const wchar_t text[2] = {L' ', 0};
  setcchar(&blank, text, lookAttributes(look), pairFor(look), nullptr);
  for (int r = 0; r < rows_; ++r) {
    const bool pictureRow = r >= place.row && r < place.row + CellScreen::kRows;
    for (int c = 0; c < columns_; ++c) {
      const bool pictureColumn = c >= place.column && c < place.column + CellScreen::kColumns;
      if (!(pictureRow && pictureColumn)) mvwadd_wch(stdscr, r, c, &blank);
    }
  }
}

void TerminalDisplay::drawCell(int row, int column, const CellScreen::Cell& cell) {
  const CellLook look = cellLookOf(cell.attribute, colours_);
  const unsigned attributes = lookAttributes(look);
  const short pair = pairFor(look);
  if (utf8_) {
    wchar_t glyph = static_cast<wchar_t>(cp437ToUnicode(cell.character));
    // A glyph the terminal's locale would not show one cell wide gives way to its ASCII form.
    if (wcwidth(glyph) != 1) glyph = static_cast<wchar_t>(cp437ToAscii(cell.character));
    const wchar_t text[2] = {glyph, 0};
    cchar_t shown;
    setcchar(&shown, text, attributes, pair, nullptr);
    mvwadd_wch(stdscr, row, column, &shown);
    return;
  }
  const char key = lineDrawingKeyOf(cell.character);
  const chtype glyph =
      key != 0 ? NCURSES_ACS(key)
               : static_cast<chtype>(static_cast<unsigned char>(cp437ToAscii(cell.character)));
  mvwaddch(stdscr, row, column, glyph | attributes | static_cast<chtype>(COLOR_PAIR(pair)));
}

short TerminalDisplay::pairFor(const CellLook& look) {
  if (colours_ == 0) return 0;
  short& pair = pairs_[look.foreground & 15][look.background & 15];
  if (pair == 0 && nextPair_ < COLOR_PAIRS) {
    if (init_pair(nextPair_, static_cast<short>(look.foreground),
                  static_cast<short>(look.background)) == OK)
      pair = nextPair_++;
  }
  return pair;
}

unsigned TerminalDisplay::lookAttributes(const CellLook& look) const {
  attr_t attributes = A_NORMAL;
  if (look.bold) attributes |= A_BOLD;
  if (look.blink) attributes |= A_BLINK;
  if (colours_ == 0) {
    // Without colours: a light background as reverse video, a bright foreground as bold.
    if (look.background != 0) attributes |= A_REVERSE;
    if (look.foreground >= 8) attributes |= A_BOLD;
  }
  return static_cast<unsigned>(attributes);
}

void TerminalDisplay::ringBell() {
  if (screen_ != nullptr) beep();
}

std::string TerminalDisplay::endBytes() const {
  if (screen_ == nullptr) return {};
  const PicturePlace place = picturePlace(columns_, rows_);
  const int row = std::min(place.row + 23, rows_ - 1);
  std::string bytes = capability(exit_attribute_mode) + capability(cursor_normal);
  if (cursor_address != nullptr) bytes += capability(tiparm(cursor_address, row, place.column));
  return bytes;
}

std::string TerminalDisplay::resumeBytes() const {
  if (screen_ == nullptr) return {};
  return capability(cursor_invisible);
}

}  // namespace platform

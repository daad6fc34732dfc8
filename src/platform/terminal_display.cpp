#include "platform/terminal_display.h"

#include <termios.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <utility>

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

// Whether a newline written to the tty reaches the terminal as it is: output processing off, or
// no carriage return put before it. Only then is a newline a move one row down.
bool newlineStaysNewline(int fd) {
  termios modes{};
  if (tcgetattr(fd, &modes) != 0) return false;
  return (modes.c_oflag & OPOST) == 0 || (modes.c_oflag & ONLCR) == 0;
}

// A capability with one or two numbers, when the terminal has it.
std::optional<std::string> withNumbers(const char* value, int first) {
  if (value == nullptr) return std::nullopt;
  return capability(tiparm(value, first));
}

void keepShorter(std::optional<std::string>& best, std::optional<std::string> candidate) {
  if (candidate && (!best || candidate->size() < best->size())) best = std::move(candidate);
}

// A capability sent `count` times, for the short moves where that beats its numbered form.
std::optional<std::string> repeated(const std::string& value, int count) {
  constexpr int kMostRepeats = 4;
  if (value.empty() || count > kMostRepeats) return std::nullopt;
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += value;
  return bytes;
}

// Looks packed into 16 bits: foreground, background, then the attributes.
constexpr std::uint16_t kBold = 1 << 8;
constexpr std::uint16_t kBlink = 1 << 9;
constexpr std::uint16_t kReverse = 1 << 10;
constexpr std::uint16_t kAttributes = kBold | kBlink | kReverse;
int foregroundOf(std::uint16_t look) {
  return look & 15;
}
int backgroundOf(std::uint16_t look) {
  return (look >> 4) & 15;
}

// What a line-drawing key shows on a terminal without that character: the usual ASCII
// stand-ins of curses.
char lineDrawingStandIn(char key) {
  switch (key) {
    case 'q':
    case 'p':
    case 'r':
      return '-';
    case 'x':
      return '|';
    case 'a':
      return ':';
    case 'f':
      return '\'';
    case 'g':
    case 'h':
    case 'i':
    case '0':
      return '#';
    case 'o':
      return '~';
    case 's':
      return '_';
    case '~':
      return 'o';
    case ',':
    case 'y':
      return '<';
    case '+':
      return '>';
    case '.':
      return 'v';
    case '-':
      return '^';
    case 'z':
      return '>';
    case '{':
      return '*';
    case '|':
      return '!';
    case '}':
      return 'f';
    default:
      return '+';  // corners, tees, crossings, the diamond
  }
}

}  // namespace

TerminalDisplay::~TerminalDisplay() {
  close();
}

bool TerminalDisplay::open(int outputFd) {
  std::setlocale(LC_CTYPE, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  outputFd_ = outputFd;
  int status = 0;
  if (setupterm(nullptr, outputFd, &status) != OK) return false;
  terminal_ = cur_term;
  if (cursor_address == nullptr) {
    close();
    return false;
  }
  wrapOff_ = capability(exit_am_mode);
  wrapOn_ = capability(enter_am_mode);
  enterInsert_ = capability(enter_insert_mode);
  exitInsert_ = capability(exit_insert_mode);
  insertOne_ = parm_ich != nullptr ? capability(tiparm(parm_ich, 1)) : capability(insert_character);
  if (!auto_right_margin)
    lastCell_ = LastCell::kPlain;
  else if (!wrapOff_.empty() && !wrapOn_.empty())
    lastCell_ = LastCell::kWrapOff;
  else if (eat_newline_glitch)
    lastCell_ = LastCell::kPlain;
  else if ((!enterInsert_.empty() && !exitInsert_.empty()) || !insertOne_.empty())
    lastCell_ = LastCell::kInsert;
  else
    lastCell_ = LastCell::kLeft;
  exitAttributes_ = capability(exit_attribute_mode);
  // Attributes that could not be turned off again are not used.
  if (!exitAttributes_.empty()) {
    bold_ = capability(enter_bold_mode);
    blink_ = capability(enter_blink_mode);
    reverse_ = capability(enter_reverse_mode);
  }
  left1_ = capability(cursor_left);
  right1_ = capability(cursor_right);
  up1_ = capability(cursor_up);
  // Where the way down is a newline, each render decides on it (below).
  down1_ = cursor_down != nullptr && std::strcmp(cursor_down, "\n") != 0 ? capability(cursor_down)
                                                                         : std::string();
  carriageReturn_ = capability(carriage_return);

  colours_ = 0;
  if (max_colors >= 8 && set_a_foreground != nullptr && set_a_background != nullptr) {
    colours_ = max_colors >= 16 ? 16 : 8;
    for (int i = 0; i < colours_; ++i) {
      foregrounds_[i] = capability(tiparm(set_a_foreground, i));
      backgrounds_[i] = capability(tiparm(set_a_background, i));
    }
  }

  for (int key = 0; key < 128; ++key) {
    lineDrawing_[key] = lineDrawingStandIn(static_cast<char>(key));
    lineDrawingAlternate_[key] = false;
  }
  std::string start = capability(cursor_invisible);
  if (!utf8_ && acs_chars != nullptr && enter_alt_charset_mode != nullptr &&
      exit_alt_charset_mode != nullptr) {
    enterLineDrawing_ = capability(enter_alt_charset_mode);
    exitLineDrawing_ = capability(exit_alt_charset_mode);
    for (const char* pair = acs_chars; pair[0] != 0 && pair[1] != 0; pair += 2) {
      const auto key = static_cast<unsigned char>(pair[0]);
      if (key >= 128) continue;
      lineDrawing_[key] = pair[1];
      lineDrawingAlternate_[key] = true;
    }
    start += capability(ena_acs);
  }

  columns_ = 0;
  rows_ = 0;
  updateSize();
  forget();
  tty::writeAll(outputFd_, start);
  return true;
}

void TerminalDisplay::close() {
  if (terminal_ == nullptr) return;
  // The end bytes and the saved tty modes (terminal_tty) undo what the display changed:
  // attributes, cursor visibility and position.
  del_curterm(terminal_);
  terminal_ = nullptr;
}

bool TerminalDisplay::updateSize() {
  int width = 0;
  int height = 0;
  if (!tty::windowSize(outputFd_, width, height)) {
    if (columns_ > 0) return false;
    // No window to ask: the size the terminal description gives.
    width = columns > 0 ? columns : CellScreen::kColumns;
    height = lines > 0 ? lines : CellScreen::kRows;
  }
  if (width == columns_ && height == rows_) return false;
  columns_ = width;
  rows_ = height;
  return true;
}

void TerminalDisplay::forget() {
  const auto cells = static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_);
  shown_.assign(cells, Face{});
  pending_.assign(cells, 0);
  pen_ = Pen{};
}

TerminalDisplay::Face TerminalDisplay::faceOf(const CellLook& look, char32_t glyph) const {
  Face face;
  std::uint16_t packed = 0;
  if (look.bold) packed |= kBold;
  if (look.blink) packed |= kBlink;
  if (colours_ > 0) {
    packed |= static_cast<std::uint16_t>((look.foreground & 15) | (look.background & 15) << 4);
  } else {
    // Without colours: a light background as reverse video, a bright foreground as bold.
    if (look.background != 0) packed |= kReverse;
    if (look.foreground >= 8) packed |= kBold;
  }
  face.look = packed;
  std::string bytes;
  appendUtf8(bytes, glyph);
  std::copy(bytes.begin(), bytes.end(), face.bytes.begin());
  face.length = static_cast<std::uint8_t>(bytes.size());
  return face;
}

TerminalDisplay::Face TerminalDisplay::faceOf(const CellScreen::Cell& cell) const {
  const CellLook look = cellLookOf(cell.attribute, colours_);
  if (utf8_) {
    char32_t glyph = cp437ToUnicode(cell.character);
    // A glyph the terminal's locale would not show one cell wide gives way to its ASCII form.
    if (wcwidth(static_cast<wchar_t>(glyph)) != 1)
      glyph = static_cast<unsigned char>(cp437ToAscii(cell.character));
    return faceOf(look, glyph);
  }
  const char key = lineDrawingKeyOf(cell.character);
  if (key == 0) return faceOf(look, static_cast<unsigned char>(cp437ToAscii(cell.character)));
  const auto index = static_cast<unsigned char>(key);
  Face face = faceOf(look, U' ');
  face.bytes[0] = lineDrawing_[index];
  face.lineDrawing = lineDrawingAlternate_[index];
  return face;
}

void TerminalDisplay::want(int row, int column, const Face& face) {
  const bool last = row == rows_ - 1 && column == columns_ - 1;
  if (last && (lastCell_ == LastCell::kLeft || (lastCell_ == LastCell::kInsert && columns_ < 2)))
    return;
  const int index = row * columns_ + column;
  if (shown_[index] == face) return;
  changes_.push_back(Change{row, column, face});
  pending_[index] = 1;
}

bool TerminalDisplay::render(CellScreen& cells, bool redrawAll, bool& resized) {
  resized = false;
  if (terminal_ == nullptr) return false;
  if (redrawAll) {
    resized = updateSize();
    forget();
    cells.markAllChanged();
  }
  if (!cells.anyChanged()) return false;
  // A newline is the way down only while the tty adds no carriage return to it: the machine
  // sets raw mode once the display is open, and a stop gives the shell its modes back.
  if (cursor_down != nullptr && std::strcmp(cursor_down, "\n") == 0)
    down1_ = newlineStaysNewline(outputFd_) ? "\n" : "";
  const PicturePlace place = picturePlace(columns_, rows_);
  changes_.clear();
  if (cells.borderChanged()) {
    const Face border = faceOf(borderLookOf(cells.border(), colours_), U' ');
    for (int r = 0; r < rows_; ++r) {
      const bool pictureRow = r >= place.row && r < place.row + CellScreen::kRows;
      for (int c = 0; c < columns_; ++c) {
        const bool pictureColumn = c >= place.column && c < place.column + CellScreen::kColumns;
        if (!(pictureRow && pictureColumn)) want(r, c, border);
      }
    }
  }
  for (int r = 0; r < CellScreen::kRows && place.row + r < rows_; ++r)
    for (int c = 0; c < CellScreen::kColumns && place.column + c < columns_; ++c)
      if (cells.changed(r, c)) want(place.row + r, place.column + c, faceOf(cells.cell(r, c)));
  cells.acceptChanges();
  if (changes_.empty()) return false;
  std::sort(changes_.begin(), changes_.end(), [](const Change& a, const Change& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });

  // Row by row, or one look after the other (each in row order): whichever is shorter.
  Pen byRows = pen_;
  std::string bytes = emit(changes_, byRows);
  std::vector<std::uint32_t> looks;                         // in the order they first appear
  std::vector<std::pair<std::size_t, std::size_t>> ranked;  // (look's place, change)
  ranked.reserve(changes_.size());
  for (std::size_t i = 0; i < changes_.size(); ++i) {
    const Face& face = changes_[i].face;
    const std::uint32_t key = face.look | (face.lineDrawing ? 1U << 16 : 0U);
    const auto found = std::find(looks.begin(), looks.end(), key);
    ranked.emplace_back(static_cast<std::size_t>(found - looks.begin()), i);
    if (found == looks.end()) looks.push_back(key);
  }
  std::sort(ranked.begin(), ranked.end());
  std::vector<Change> byLook;
  byLook.reserve(changes_.size());
  for (const auto& [place, i] : ranked) byLook.push_back(changes_[i]);
  Pen byLooks = pen_;
  std::string lookBytes = emit(byLook, byLooks);
  if (lookBytes.size() < bytes.size()) {
    bytes.swap(lookBytes);
    byRows = byLooks;
  }
  pen_ = byRows;
  for (const Change& c : changes_) {
    const int index = c.row * columns_ + c.column;
    shown_[index] = c.face;
    pending_[index] = 0;
  }
  tty::writeAll(outputFd_, bytes);
  return true;
}

std::string TerminalDisplay::emit(const std::vector<Change>& order, Pen& pen) const {
  std::string out;
  for (const Change& c : order) {
    if (c.row == rows_ - 1 && c.column == columns_ - 1 && lastCell_ != LastCell::kPlain) {
      paintLastCell(out, pen, c.face);
      continue;
    }
    moveTo(out, pen, c.row, c.column);
    paint(out, pen, c.face);
  }
  return out;
}

void TerminalDisplay::moveTo(std::string& out, Pen& pen, int row, int column) const {
  if (pen.row == row && pen.column == column) return;
  // Moves are safe only outside the line-drawing set, and with attributes or colours on only
  // where the terminal says so.
  if (pen.lineDrawing) {
    out += exitLineDrawing_;
    pen.lineDrawing = false;
  }
  if (!move_standout_mode && pen.styleKnown && (colours_ > 0 || pen.look != 0)) {
    out += exitAttributes_;
    pen.styleKnown = false;
  }
  out += travel(pen, row, column);
  pen.row = row;
  pen.column = column;
}

void TerminalDisplay::paint(std::string& out, Pen& pen, const Face& face) const {
  out += restyle(pen, face.look, face.lineDrawing);
  pen.styleKnown = true;
  pen.look = face.look;
  pen.lineDrawing = face.lineDrawing;
  out.append(face.bytes.data(), face.length);
  // After the last column the cursor waits to wrap, or has wrapped: which, depends on the
  // terminal.
  if (++pen.column >= columns_) pen.row = pen.column = -1;
}

void TerminalDisplay::paintLastCell(std::string& out, Pen& pen, const Face& face) const {
  const int row = rows_ - 1;
  const int column = columns_ - 1;
  if (lastCell_ == LastCell::kWrapOff) {
    moveTo(out, pen, row, column);
    out += restyle(pen, face.look, face.lineDrawing);
    pen.styleKnown = true;
    pen.look = face.look;
    pen.lineDrawing = face.lineDrawing;
    out += wrapOff_;
    out.append(face.bytes.data(), face.length);
    out += wrapOn_;
    pen.row = pen.column = -1;
    return;
  }
  // The glyph goes one cell to the left, and the cell that belongs there is inserted before
  // it, which pushes it into the last cell.
  const Face* before = wanted(row, column - 1);
  if (before == nullptr) return;
  moveTo(out, pen, row, column - 1);
  paint(out, pen, face);
  moveTo(out, pen, row, column - 1);
  out += restyle(pen, before->look, before->lineDrawing);
  pen.styleKnown = true;
  pen.look = before->look;
  pen.lineDrawing = before->lineDrawing;
  if (!enterInsert_.empty() && !exitInsert_.empty()) {
    out += enterInsert_;
    out.append(before->bytes.data(), before->length);
    out += exitInsert_;
  } else {
    out += insertOne_;
    out.append(before->bytes.data(), before->length);
  }
  pen.row = pen.column = -1;
}

// What a cell will show once this render is done, when that is known.
const TerminalDisplay::Face* TerminalDisplay::wanted(int row, int column) const {
  if (pending_[row * columns_ + column] != 0) {
    for (const Change& c : changes_)
      if (c.row == row && c.column == column) return &c.face;
  }
  const Face& face = shown(row, column);
  return face.length != 0 ? &face : nullptr;
}

std::string TerminalDisplay::travel(const Pen& pen, int row, int column) const {
  std::string address = capability(tiparm(cursor_address, row, column));
  if (pen.row < 0 || pen.column < 0) return address;
  const std::optional<std::string> down = vertical(pen.row, row);
  if (!down) return address;
  std::optional<std::string> across = horizontal(pen, row, column);
  if (!across) return address;
  std::string way = *down + *across;
  return way.size() < address.size() ? way : address;
}

std::optional<std::string> TerminalDisplay::vertical(int from, int to) const {
  if (from == to) return std::string();
  std::optional<std::string> best = withNumbers(row_address, to);
  if (to > from) {
    keepShorter(best, withNumbers(parm_down_cursor, to - from));
    keepShorter(best, repeated(down1_, to - from));
  } else {
    keepShorter(best, withNumbers(parm_up_cursor, from - to));
    keepShorter(best, repeated(up1_, from - to));
  }
  return best;
}

std::optional<std::string> TerminalDisplay::horizontal(const Pen& pen, int row, int column) const {
  const int from = pen.column;
  if (from == column) return std::string();
  // Drawing the cells that lie between again, when they keep what they show and take the
  // pen's look: a gap of two cells is two bytes, where a move is four or more.
  const auto redraw = [&](int start) -> std::optional<std::string> {
    constexpr int kMostRedrawn = 8;
    if (!pen.styleKnown || column - start > kMostRedrawn) return std::nullopt;
    std::string bytes;
    for (int c = start; c < column; ++c) {
      const Face& face = shown(row, c);
      if (face.length == 0 || pending_[row * columns_ + c] != 0 || face.look != pen.look ||
          face.lineDrawing != pen.lineDrawing)
        return std::nullopt;
      bytes.append(face.bytes.data(), face.length);
    }
    return bytes;
  };
  std::optional<std::string> best = withNumbers(column_address, column);
  if (column > from) {
    keepShorter(best, withNumbers(parm_right_cursor, column - from));
    keepShorter(best, repeated(right1_, column - from));
    keepShorter(best, redraw(from));
  } else {
    keepShorter(best, withNumbers(parm_left_cursor, from - column));
    keepShorter(best, repeated(left1_, from - column));
  }
  if (!carriageReturn_.empty()) {
    std::optional<std::string> fromStart;
    if (column == 0) {
      fromStart = std::string();
    } else {
      keepShorter(fromStart, withNumbers(parm_right_cursor, column));
      keepShorter(fromStart, repeated(right1_, column));
      keepShorter(fromStart, redraw(0));
    }
    if (fromStart) keepShorter(best, carriageReturn_ + *fromStart);
  }
  return best;
}

std::string TerminalDisplay::restyle(const Pen& pen, std::uint16_t look, bool lineDrawing) const {
  std::string out;
  if (pen.styleKnown && pen.look == look && pen.lineDrawing == lineDrawing) return out;
  bool alternate = pen.styleKnown && pen.lineDrawing;
  // Attributes go off only all together, and the colours with them.
  const bool reset = !pen.styleKnown || (pen.look & kAttributes & ~look) != 0;
  std::uint16_t have = pen.look;
  if (reset) {
    if (alternate) out += exitLineDrawing_;
    out += exitAttributes_;
    alternate = false;
    have = 0;
  }
  if ((look & kBold) != 0 && (have & kBold) == 0) out += bold_;
  if ((look & kBlink) != 0 && (have & kBlink) == 0) out += blink_;
  if ((look & kReverse) != 0 && (have & kReverse) == 0) out += reverse_;
  if (colours_ > 0) {
    if (reset || foregroundOf(have) != foregroundOf(look)) out += foregrounds_[foregroundOf(look)];
    if (reset || backgroundOf(have) != backgroundOf(look)) out += backgrounds_[backgroundOf(look)];
  }
  if (lineDrawing != alternate) out += lineDrawing ? enterLineDrawing_ : exitLineDrawing_;
  return out;
}

void TerminalDisplay::ringBell() {
  if (terminal_ == nullptr) return;
  tty::writeAll(outputFd_, capability(bell != nullptr ? bell : flash_screen));
}

std::string TerminalDisplay::endBytes() const {
  if (terminal_ == nullptr) return {};
  const PicturePlace place = picturePlace(columns_, rows_);
  const int row = std::min(place.row + 23, rows_ - 1);
  std::string bytes = capability(exit_attribute_mode) + capability(cursor_normal);
  bytes += capability(tiparm(cursor_address, row, place.column));
  return bytes;
}

std::string TerminalDisplay::resumeBytes() const {
  if (terminal_ == nullptr) return {};
  return capability(cursor_invisible);
}

}  // namespace platform

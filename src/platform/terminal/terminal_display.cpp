#include "platform/terminal/terminal_display.h"

#include <langinfo.h>
#include <termios.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <utility>

#include "platform/cp437.h"
#include "platform/host/write_all.h"
#include "platform/terminal/terminal_tty.h"

namespace platform {

namespace {

using Cap = Capability;

// Whether a newline written to the tty reaches the terminal as it is: output processing off, or
// no carriage return put before it. Only then is a newline a move one row down.
bool newlineStaysNewline(int fd) {
  termios modes{};
  if (tcgetattr(fd, &modes) != 0) return false;
  return (modes.c_oflag & OPOST) == 0 || (modes.c_oflag & ONLCR) == 0;
}

// A capability with a number.
std::string withNumber(const TerminalCapabilities& capabilities, Cap capability, int number) {
  return capabilities.bytes(capability, number);
}

// What follows the glyph in the capability that repeats it `count` times.
std::string repeatTailOf(const TerminalCapabilities& capabilities, Cap capability, int count) {
  return capabilities.bytes(capability, 'X', count).substr(1);
}

// A capability is sent again for at most this many cells or rows.
constexpr int kMostRepeats = 4;

// Looks packed into 16 bits: foreground, background, then the attributes.
constexpr std::uint16_t kBold = 1 << 8;
constexpr std::uint16_t kBlink = 1 << 9;
constexpr std::uint16_t kReverse = 1 << 10;
constexpr std::uint16_t kAttributes = kBold | kBlink | kReverse;
constexpr std::uint16_t kBackground = 0xF0;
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
  if (!capabilities_.read(outputFd)) return false;
  if (!capabilities_.has(Cap::kCursorAddress)) {
    close();
    return false;
  }
  const std::string start = chooseForms();
  columns_ = 0;
  rows_ = 0;
  updateSize();
  forget();
  writeAll(outputFd_, start);
  return true;
}

// Which of the terminal's sequences serve which change of the picture, worked out once; gives
// what the start sends.
std::string TerminalDisplay::chooseForms() {
  const TerminalCapabilities& c = capabilities_;
  wrapOff_ = c.bytes(Cap::kExitAmMode);
  wrapOn_ = c.bytes(Cap::kEnterAmMode);
  enterInsert_ = c.bytes(Cap::kEnterInsertMode);
  exitInsert_ = c.bytes(Cap::kExitInsertMode);
  insertOne_ = c.has(Cap::kParmIch) ? c.bytes(Cap::kParmIch, 1) : c.bytes(Cap::kInsertCharacter);
  if (!c.flag(Cap::kAutoRightMargin))
    lastCell_ = LastCell::kPlain;
  else if (!wrapOff_.empty() && !wrapOn_.empty())
    lastCell_ = LastCell::kWrapOff;
  else if (c.flag(Cap::kEatNewlineGlitch))
    lastCell_ = LastCell::kPlain;
  else if ((!enterInsert_.empty() && !exitInsert_.empty()) || !insertOne_.empty())
    lastCell_ = LastCell::kInsert;
  else
    lastCell_ = LastCell::kLeft;
  exitAttributes_ = c.bytes(Cap::kExitAttributeMode);
  // Attributes that could not be turned off again are not used.
  if (!exitAttributes_.empty()) {
    bold_ = c.bytes(Cap::kEnterBoldMode);
    blink_ = c.bytes(Cap::kEnterBlinkMode);
    reverse_ = c.bytes(Cap::kEnterReverseMode);
  }
  moveWithStyle_ = c.flag(Cap::kMoveStandoutMode);
  left1_ = c.bytes(Cap::kCursorLeft);
  right1_ = c.bytes(Cap::kCursorRight);
  up1_ = c.bytes(Cap::kCursorUp);
  // Where the way down is a newline, each render decides on it (below).
  downIsNewline_ = c.has(Cap::kCursorDown) && std::strcmp(c.text(Cap::kCursorDown), "\n") == 0;
  down1_ = downIsNewline_ ? std::string() : c.bytes(Cap::kCursorDown);
  carriageReturn_ = c.bytes(Cap::kCarriageReturn);

  colours_ = 0;
  const int colours = c.number(Cap::kMaxColors);
  if (colours >= 8 && c.has(Cap::kSetAForeground) && c.has(Cap::kSetABackground)) {
    colours_ = colours >= 16 ? 16 : 8;
    for (int i = 0; i < colours_; ++i) {
      foregrounds_[i] = c.bytes(Cap::kSetAForeground, i);
      backgrounds_[i] = c.bytes(Cap::kSetABackground, i);
    }
  }
  // Erased cells show the picture's background only where the terminal erases in the colour it
  // draws with; without colours they are the plain blanks the picture has there.
  clearScreen_.clear();
  clearToEnd_.clear();
  eraseCells_ = false;
  if (colours_ == 0 || c.flag(Cap::kBackColorErase)) {
    // Home and an erase to the end, where the terminal has both: no longer than its clear, and
    // some terminals keep what a clear takes away as lines to scroll back to.
    clearScreen_ = c.has(Cap::kCursorHome) && c.has(Cap::kClrEos)
                       ? c.bytes(Cap::kCursorHome) + c.bytes(Cap::kClrEos)
                       : c.bytes(Cap::kClearScreen);
    clearToEnd_ = c.bytes(Cap::kClrEol);
    eraseCells_ = c.has(Cap::kEraseChars);
  }
  // The repeat is used only where it is the glyph followed by a sequence that does not depend
  // on it, so that the glyph is sent as it is and the sequence after it worked out once.
  repeats_ = false;
  if (c.has(Cap::kRepeatChar)) {
    const std::string x = c.bytes(Cap::kRepeatChar, 'X', 5);
    const std::string y = c.bytes(Cap::kRepeatChar, 'Y', 5);
    repeats_ = x.size() > 1 && x[0] == 'X' && y.size() > 1 && y[0] == 'Y' &&
               x.compare(1, std::string::npos, y, 1) == 0 &&
               x.find_first_of("XY", 1) == std::string::npos;
  }

  glyphs_.fill(FaceParts{});
  looks_.fill(FaceParts{});
  for (int key = 0; key < 128; ++key) {
    lineDrawing_[key] = lineDrawingStandIn(static_cast<char>(key));
    lineDrawingAlternate_[key] = false;
  }
  std::string start = c.bytes(Cap::kCursorInvisible);
  if (!utf8_ && c.has(Cap::kAcsChars) && c.has(Cap::kEnterAltCharsetMode) &&
      c.has(Cap::kExitAltCharsetMode)) {
    enterLineDrawing_ = c.bytes(Cap::kEnterAltCharsetMode);
    exitLineDrawing_ = c.bytes(Cap::kExitAltCharsetMode);
    for (const char* pair = c.text(Cap::kAcsChars); pair[0] != 0 && pair[1] != 0; pair += 2) {
      const auto key = static_cast<unsigned char>(pair[0]);
      if (key >= 128) continue;
      lineDrawing_[key] = pair[1];
      lineDrawingAlternate_[key] = true;
    }
    start += c.bytes(Cap::kEnaAcs);
  }
  return start;
}

void TerminalDisplay::close() {
  if (!capabilities_.isRead()) return;
  // The end bytes and the saved tty modes (terminal_tty) undo what the display changed:
  // attributes, cursor visibility and position.
  capabilities_.close();
}

bool TerminalDisplay::updateSize() {
  int width = 0;
  int height = 0;
  if (!tty::windowSize(outputFd_, width, height)) {
    if (columns_ > 0) return false;
    // No window to ask: the size the terminal description gives.
    const int columns = capabilities_.number(Cap::kColumns);
    const int lines = capabilities_.number(Cap::kLines);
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
  nothingKnown_ = true;
  newlineKnown_ = false;
  // The numbered forms for this window's size, each worked out when first asked for.
  addresses_.assign(cells, std::string());
  const TerminalCapabilities& c = capabilities_;
  rowAddresses_.reset(c, Cap::kRowAddress, true, rows_, withNumber);
  columnAddresses_.reset(c, Cap::kColumnAddress, true, columns_, withNumber);
  downs_.reset(c, Cap::kParmDownCursor, true, rows_, withNumber);
  ups_.reset(c, Cap::kParmUpCursor, true, rows_, withNumber);
  rights_.reset(c, Cap::kParmRightCursor, true, columns_, withNumber);
  lefts_.reset(c, Cap::kParmLeftCursor, true, columns_, withNumber);
  erases_.reset(c, Cap::kEraseChars, eraseCells_, columns_, withNumber);
  repeatTails_.reset(c, Cap::kRepeatChar, repeats_, columns_, repeatTailOf);
}

void TerminalDisplay::NumberedForms::reset(const TerminalCapabilities& capabilities,
                                           Capability capability, bool used, int most, Make make) {
  capabilities_ = used && capabilities.has(capability) ? &capabilities : nullptr;
  capability_ = capability;
  make_ = make;
  const auto count = static_cast<std::size_t>(std::max(most, 0)) + 1;
  forms_.assign(count, std::nullopt);
}

const std::optional<std::string>& TerminalDisplay::NumberedForms::operator[](
    std::size_t number) const {
  static const std::optional<std::string> kNone;
  if (capabilities_ == nullptr || number >= forms_.size()) return kNone;
  if (!forms_[number])
    forms_[number] = make_(*capabilities_, capability_, static_cast<int>(number));
  return forms_[number];
}

// Clears the window in the background most of its cells need, so that only the others are drawn
// after it.
std::string TerminalDisplay::clearAll(const CellScreen& cells, const PicturePlace& place) {
  std::uint16_t look = 0;
  if (colours_ > 0) {
    std::array<int, 16> needs{};
    const int pictureRows = std::min(CellScreen::kRows, rows_ - place.row);
    const int pictureColumns = std::min(CellScreen::kColumns, columns_ - place.column);
    const Face border = faceOf(borderLookOf(cells.border(), colours_), U' ');
    needs[backgroundOf(border.look)] += rows_ * columns_ - pictureRows * pictureColumns;
    for (int r = 0; r < pictureRows; ++r)
      for (int c = 0; c < pictureColumns; ++c) ++needs[backgroundOf(faceOf(cells.cell(r, c)).look)];
    const auto most = std::max_element(needs.begin(), needs.end()) - needs.begin();
    look = static_cast<std::uint16_t>(7 | most << 4);
  }
  std::string out;
  restyle(out, pen_, look, false);
  out += clearScreen_;
  pen_ = Pen{0, 0, true, look, false};
  Face blank;
  blank.bytes[0] = ' ';
  blank.length = 1;
  blank.look = look;
  shown_.assign(shown_.size(), blank);
  return out;
}

// The look bits a cell's sight depends on: all of them, but for a blank only its background,
// reverse video and blinking.
std::uint16_t TerminalDisplay::careOf(const Face& face) const {
  if (!face.blank()) return 0xFFFF;
  return colours_ > 0 ? kBackground | kBlink | kReverse : kBlink | kReverse;
}

bool TerminalDisplay::shows(const Face& shown, const Face& wanted) const {
  return shown.length != 0 && shown.length == wanted.length && shown.bytes == wanted.bytes &&
         shown.lineDrawing == wanted.lineDrawing &&
         ((shown.look ^ wanted.look) & careOf(wanted)) == 0;
}

// What a face is drawn with: its own look, or for a blank the pen's as far as it does not show.
std::uint16_t TerminalDisplay::lookFor(const Pen& pen, const Face& face) const {
  if (!pen.styleKnown || !face.blank()) return face.look;
  const std::uint16_t care = careOf(face);
  return static_cast<std::uint16_t>((pen.look & ~care) | (face.look & care));
}

// Whether erasing a cell makes it show this face.
bool TerminalDisplay::erasable(const Face& face) const {
  return face.blank() && (face.look & (kBlink | kReverse)) == 0;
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

// A cell's glyph depends on its character alone and its look on its attribute alone: each is
// worked out the first time it is met and kept until the terminal's forms are chosen again.
TerminalDisplay::Face TerminalDisplay::faceOf(const CellScreen::Cell& cell) const {
  FaceParts& glyph = glyphs_[cell.character];
  if (!glyph.known) {
    glyph.face = glyphOf(cell.character);
    glyph.known = true;
  }
  FaceParts& look = looks_[cell.attribute];
  if (!look.known) {
    look.face = faceOf(cellLookOf(cell.attribute, colours_), U' ');
    look.known = true;
  }
  Face face = glyph.face;
  face.look = look.face.look;
  return face;
}

TerminalDisplay::Face TerminalDisplay::glyphOf(std::uint8_t character) const {
  const CellLook look;
  if (utf8_) {
    char32_t glyph = cp437ToUnicode(character);
    // A glyph the terminal's locale would not show one cell wide gives way to its ASCII form.
    if (wcwidth(static_cast<wchar_t>(glyph)) != 1)
      glyph = static_cast<unsigned char>(cp437ToAscii(character));
    return faceOf(look, glyph);
  }
  const char key = lineDrawingKeyOf(character);
  if (key == 0) return faceOf(look, static_cast<unsigned char>(cp437ToAscii(character)));
  const auto index = static_cast<unsigned char>(key);
  Face face = faceOf(look, U' ');
  face.bytes[0] = lineDrawing_[index];
  face.lineDrawing = lineDrawingAlternate_[index];
  return face;
}

void TerminalDisplay::want(int row, int column, const Face& face) {
  const bool last = row == rows_ - 1 && column == columns_ - 1;
  const int index = row * columns_ + column;
  if (shows(shown_[index], face)) return;
  if (last && !(erasable(face) && !clearToEnd_.empty()) &&
      (lastCell_ == LastCell::kLeft || (lastCell_ == LastCell::kInsert && columns_ < 2)))
    return;
  changes_.push_back(Change{row, column, face});
  pending_[index] = 1;
}

bool TerminalDisplay::render(CellScreen& cells, bool redrawAll, bool& resized) {
  resized = false;
  if (!capabilities_.isRead()) return false;
  if (redrawAll) {
    resized = updateSize();
    forget();
    cells.markAllChanged();
    noticeShown_ = false;
  }
  if (columns_ < CellScreen::kColumns || rows_ < CellScreen::kRows) {
    // A window too small for the picture shows what it needs instead, until it grows: the
    // resize then draws everything anew. The program goes on meanwhile, and its keys come in.
    if (noticeShown_) return false;
    noticeShown_ = true;
    writeAll(outputFd_, tooSmallNotice());
    return true;
  }
  if (!cells.anyChanged()) return false;
  const PicturePlace place = picturePlace(columns_, rows_);
  std::string bytes;
  if (nothingKnown_ && !clearScreen_.empty()) bytes = clearAll(cells, place);
  nothingKnown_ = false;
  // A newline is the way down only while the tty adds no carriage return to it: the machine
  // sets raw mode once the display is open, and a stop gives the shell its modes back. So the
  // modes are looked at in the first render after the display opens and after each time it
  // forgets what the terminal shows (a stop, a resize), not at every render.
  if (downIsNewline_ && !newlineKnown_) {
    down1_ = newlineStaysNewline(outputFd_) ? "\n" : "";
    newlineKnown_ = true;
  }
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
  for (int r = 0; r < CellScreen::kRows && place.row + r < rows_; ++r) {
    if (!cells.rowChanged(r)) continue;
    for (int c = 0; c < CellScreen::kColumns && place.column + c < columns_; ++c)
      if (cells.changed(r, c)) want(place.row + r, place.column + c, faceOf(cells.cell(r, c)));
  }
  cells.acceptChanges();
  if (changes_.empty() && bytes.empty()) return false;
  std::sort(changes_.begin(), changes_.end(), [](const Change& a, const Change& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });

  // Row by row, or one look after the other (each in row order, first the look of their
  // first appearance or the one the terminal draws with already): whichever is shortest.
  Pen best = pen_;
  std::string chosen;
  emit(changes_, best, chosen, std::string::npos);
  // Changes of one look, such as a clock tick's, come in row order either way.
  const auto differentLook = [&](const Change& c) {
    return c.face.look != changes_.front().face.look ||
           c.face.lineDrawing != changes_.front().face.lineDrawing;
  };
  const bool oneLook = std::none_of(changes_.begin(), changes_.end(), differentLook);
  // An order the same as one weighed before sends the same bytes, and an order is weighed only
  // as long as it may come out shorter than the shortest so far.
  const auto samePlaces = [](const std::vector<Change>& a, const std::vector<Change>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Change& x, const Change& y) {
      return x.row == y.row && x.column == y.column;
    });
  };
  std::vector<Change> weighed;
  std::string candidate;
  for (const bool penFirst : {false, true}) {
    if (oneLook || (penFirst && !pen_.styleKnown)) continue;
    std::vector<Change> order = byLooks(penFirst);
    if (samePlaces(order, changes_) || samePlaces(order, weighed)) continue;
    Pen pen = pen_;
    candidate.clear();
    if (emit(order, pen, candidate, chosen.size()) && candidate.size() < chosen.size()) {
      chosen.swap(candidate);
      best = pen;
    }
    weighed = std::move(order);
  }
  bytes += chosen;
  pen_ = best;
  for (const Change& c : changes_) {
    const int index = c.row * columns_ + c.column;
    shown_[index] = c.face;
    pending_[index] = 0;
  }
  writeAll(outputFd_, bytes);
  return true;
}

// The changes one look after the other. A blank goes with the look of a changed neighbour that
// can draw it without a colour change, or else with the blanks beside it.
std::vector<TerminalDisplay::Change> TerminalDisplay::byLooks(bool penFirst) const {
  const std::size_t count = changes_.size();
  const auto keyOf = [](std::uint16_t look, bool lineDrawing) {
    return static_cast<std::uint32_t>(look) | (lineDrawing ? 1U << 16 : 0U);
  };
  std::vector<std::uint32_t> keys(count);
  std::vector<std::uint8_t> blankKey(count);
  for (std::size_t i = 0; i < count; ++i) {
    keys[i] = keyOf(changes_[i].face.look, changes_[i].face.lineDrawing);
    blankKey[i] = changes_[i].face.blank() ? 1 : 0;
  }
  const auto joins = [&](std::size_t blank, std::size_t other) {
    const Change& a = changes_[blank];
    const Change& b = changes_[other];
    if (a.row != b.row || std::abs(a.column - b.column) != 1 || (keys[other] >> 16) != 0)
      return false;
    return ((keys[other] ^ a.face.look) & careOf(a.face)) == 0;
  };
  for (std::size_t i = 1; i < count; ++i)
    if (blankKey[i] != 0 && blankKey[i - 1] == 0 && joins(i, i - 1)) {
      keys[i] = keys[i - 1];
      blankKey[i] = 0;
    }
  for (std::size_t i = count; i-- > 1;)
    if (blankKey[i - 1] != 0 && blankKey[i] == 0 && joins(i - 1, i)) {
      keys[i - 1] = keys[i];
      blankKey[i - 1] = 0;
    }
  for (std::size_t i = 1; i < count; ++i)
    if (blankKey[i] != 0 && blankKey[i - 1] != 0 && joins(i, i - 1)) keys[i] = keys[i - 1];

  std::vector<std::uint32_t> looks;  // in the order they first appear
  if (penFirst) looks.push_back(keyOf(pen_.look, pen_.lineDrawing));
  std::vector<std::size_t> places(count);  // each change's look's place
  for (std::size_t i = 0; i < count; ++i) {
    const auto found = std::find(looks.begin(), looks.end(), keys[i]);
    places[i] = static_cast<std::size_t>(found - looks.begin());
    if (found == looks.end()) looks.push_back(keys[i]);
  }
  // The changes of each look in their row order, the looks in their order.
  std::vector<std::size_t> firstOf(looks.size() + 1, 0);
  for (const std::size_t place : places) ++firstOf[place + 1];
  for (std::size_t l = 1; l < firstOf.size(); ++l) firstOf[l] += firstOf[l - 1];
  std::vector<Change> order(count, changes_.front());
  for (std::size_t i = 0; i < count; ++i) order[firstOf[places[i]]++] = changes_[i];
  return order;
}

// Appends the changes in this order to `out`, which only grows from one change to the next;
// false, with the weighing given up, once it holds `limit` bytes or more.
bool TerminalDisplay::emit(const std::vector<Change>& order, Pen& pen, std::string& out,
                           std::size_t limit) const {
  std::string eraseBytes;
  for (std::size_t i = 0; i < order.size();) {
    if (out.size() >= limit) return false;
    const Change& c = order[i];
    const bool erasing = erasable(c.face);
    if (c.row == rows_ - 1 && c.column == columns_ - 1 && lastCell_ != LastCell::kPlain) {
      // Erasing the last cell never makes the terminal wrap.
      if (erasing && !clearToEnd_.empty()) {
        moveTo(out, pen, c.row, c.column);
        takeUp(out, pen, c.face, pen.styleKnown && pen.lineDrawing);
        out += clearToEnd_;
      } else {
        paintLastCell(out, pen, c.face);
      }
      ++i;
      continue;
    }
    const std::size_t end = runAt(order, i);
    const int count = static_cast<int>(end - i);
    moveTo(out, pen, c.row, c.column);
    // The run is painted in place, and taken back where erasing it is shorter.
    Pen painted = pen;
    const std::size_t runStart = out.size();
    paintRun(out, painted, c.face, count);
    // The row's erase to its end serves also where the cells after the run show such a blank
    // already.
    bool toTheEnd = erasing && !clearToEnd_.empty();
    for (int column = c.column + count; toTheEnd && column < columns_; ++column) {
      const int index = c.row * columns_ + column;
      toTheEnd = pending_[index] == 0 && shows(shown_[index], c.face);
    }
    if (erasing && ((toTheEnd && !clearToEnd_.empty()) || eraseCells_)) {
      // Erased cells leave the cursor where it is: that may cost a longer way to the next.
      Pen erased = pen;
      erased.look = lookFor(pen, c.face);
      eraseBytes.clear();
      restyle(eraseBytes, pen, erased.look, pen.styleKnown && pen.lineDrawing);
      eraseBytes += toTheEnd && !clearToEnd_.empty() ? clearToEnd_ : eraseCells(count);
      erased.styleKnown = true;
      std::size_t eraseCost = eraseBytes.size();
      std::size_t paintCost = out.size() - runStart;
      if (end < order.size()) {
        eraseCost += travel(erased, order[end].row, order[end].column).size;
        paintCost += travel(painted, order[end].row, order[end].column).size;
      }
      if (eraseCost <= paintCost) {
        out.resize(runStart);
        out += eraseBytes;
        pen = erased;
        i = end;
        continue;
      }
    }
    pen = painted;
    i = end;
  }
  return out.size() < limit;
}

// Where the run of changes that starts at `first` ends: the cells that follow it in its row,
// one after the other, with the same glyph drawn in the same look.
std::size_t TerminalDisplay::runAt(const std::vector<Change>& order, std::size_t first) const {
  const Change& start = order[first];
  std::size_t end = first + 1;
  for (; end < order.size(); ++end) {
    const Change& next = order[end];
    const int column = start.column + static_cast<int>(end - first);
    if (next.row != start.row || next.column != column) break;
    if (next.row == rows_ - 1 && column == columns_ - 1 && lastCell_ != LastCell::kPlain) break;
    if (next.face.bytes != start.face.bytes || next.face.length != start.face.length ||
        next.face.lineDrawing != start.face.lineDrawing ||
        ((next.face.look ^ start.face.look) & careOf(start.face)) != 0)
      break;
  }
  return end;
}

// Sets the pen to draw `face`, inside the line-drawing set or outside it.
void TerminalDisplay::takeUp(std::string& out, Pen& pen, const Face& face, bool lineDrawing) const {
  const std::uint16_t look = lookFor(pen, face);
  restyle(out, pen, look, lineDrawing);
  pen.styleKnown = true;
  pen.look = look;
  pen.lineDrawing = lineDrawing;
}

void TerminalDisplay::paintRun(std::string& out, Pen& pen, const Face& face, int count) const {
  takeUp(out, pen, face, face.lineDrawing);
  // Only a glyph of one byte is repeated, as ncurses does: tmux repeats nothing after a
  // character of several UTF-8 bytes, so a run of line-drawing glyphs in UTF-8 is sent whole.
  const std::size_t whole = static_cast<std::size_t>(count) * face.length;
  if (repeats_ && count >= 2 && face.length == 1 && 1 + repeatTail(count).size() < whole) {
    out += face.bytes[0];
    out += repeatTail(count);
  } else {
    for (int i = 0; i < count; ++i) out.append(face.bytes.data(), face.length);
  }
  // After the last column the cursor waits to wrap, or has wrapped: which, depends on the
  // terminal.
  pen.column += count;
  if (pen.column >= columns_) pen.row = pen.column = -1;
}

const std::string& TerminalDisplay::repeatTail(int count) const {
  static const std::string kNone;
  const std::optional<std::string>& tail = repeatTails_[static_cast<std::size_t>(count)];
  return tail ? *tail : kNone;
}

const std::string& TerminalDisplay::eraseCells(int count) const {
  static const std::string kNone;
  const std::optional<std::string>& erase = erases_[static_cast<std::size_t>(count)];
  return erase ? *erase : kNone;
}

void TerminalDisplay::moveTo(std::string& out, Pen& pen, int row, int column) const {
  if (pen.row == row && pen.column == column) return;
  // Moves are safe only outside the line-drawing set, and with attributes or colours on only
  // where the terminal says so.
  if (pen.lineDrawing) {
    out += exitLineDrawing_;
    pen.lineDrawing = false;
  }
  if (!moveWithStyle_ && pen.styleKnown && (colours_ > 0 || pen.look != 0)) {
    out += exitAttributes_;
    pen.styleKnown = false;
  }
  send(out, travel(pen, row, column));
  pen.row = row;
  pen.column = column;
}

void TerminalDisplay::paintLastCell(std::string& out, Pen& pen, const Face& face) const {
  const int row = rows_ - 1;
  const int column = columns_ - 1;
  if (lastCell_ == LastCell::kWrapOff) {
    moveTo(out, pen, row, column);
    takeUp(out, pen, face, face.lineDrawing);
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
  paintRun(out, pen, face, 1);
  moveTo(out, pen, row, column - 1);
  takeUp(out, pen, *before, before->lineDrawing);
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

// A terminal string sent `times` times, taken as the way where it is shorter than the best so
// far: a way is made only once it is known to be shorter.
void TerminalDisplay::offer(std::optional<Way>& best, const std::string& text, int times) {
  const std::size_t size = text.size() * static_cast<std::size_t>(times);
  if (best && size >= best->size) return;
  best.emplace();
  best->add({&text, times, 0, 0, 0, size});
}

// A terminal string as a way, where the terminal has it.
void TerminalDisplay::offerOnce(std::optional<Way>& best, const std::optional<std::string>& value) {
  if (value) offer(best, *value, 1);
}

// A capability sent `count` times, for the short moves where that beats its numbered form.
void TerminalDisplay::offerRepeated(std::optional<Way>& best, const std::string& value, int count) {
  if (!value.empty() && count <= kMostRepeats) offer(best, value, count);
}

void TerminalDisplay::Way::add(const Piece& piece) {
  pieces[static_cast<std::size_t>(count++)] = piece;
  size += piece.size;
}

void TerminalDisplay::Way::append(const Way& way) {
  for (int i = 0; i < way.count; ++i) add(way.pieces[static_cast<std::size_t>(i)]);
}

TerminalDisplay::Way TerminalDisplay::travel(const Pen& pen, int row, int column) const {
  std::string& cached = addresses_[static_cast<std::size_t>(row * columns_ + column)];
  if (cached.empty()) cached = capabilities_.bytes(Cap::kCursorAddress, row, column);
  Way address;
  address.add({&cached, 1, 0, 0, 0, cached.size()});
  if (pen.row < 0 || pen.column < 0) return address;
  const std::optional<Way> down = vertical(pen.row, row);
  // Whatever way across comes after it, a way down as long as the address loses.
  if (!down || down->size >= address.size) return address;
  const std::optional<Way> across = horizontal(pen, row, column);
  if (!across) return address;
  if (down->size + across->size >= address.size) return address;
  Way way = *down;
  way.append(*across);
  return way;
}

void TerminalDisplay::send(std::string& out, const Way& way) const {
  for (int i = 0; i < way.count; ++i) {
    const Piece& piece = way.pieces[static_cast<std::size_t>(i)];
    if (piece.text != nullptr) {
      for (int t = 0; t < piece.times; ++t) out += *piece.text;
      continue;
    }
    for (int c = piece.from; c < piece.to; ++c) {
      const Face& face = shown(piece.row, c);
      out.append(face.bytes.data(), face.length);
    }
  }
}

std::optional<TerminalDisplay::Way> TerminalDisplay::vertical(int from, int to) const {
  if (from == to) return Way{};
  std::optional<Way> best;
  offerOnce(best, rowAddresses_[static_cast<std::size_t>(to)]);
  if (to > from) {
    offerOnce(best, downs_[static_cast<std::size_t>(to - from)]);
    offerRepeated(best, down1_, to - from);
  } else {
    offerOnce(best, ups_[static_cast<std::size_t>(from - to)]);
    offerRepeated(best, up1_, from - to);
  }
  return best;
}

std::optional<TerminalDisplay::Way> TerminalDisplay::horizontal(const Pen& pen, int row,
                                                                int column) const {
  const int from = pen.column;
  if (from == column) return Way{};
  // Drawing the cells that lie between again, when they keep what they show and take the
  // pen's look: a gap of two cells is two bytes, where a move is four or more.
  const auto redraw = [&](std::optional<Way>& best, int start) {
    constexpr int kMostRedrawn = 8;
    if (!pen.styleKnown || column - start > kMostRedrawn) return;
    std::size_t size = 0;
    for (int c = start; c < column; ++c) {
      const Face& face = shown(row, c);
      if (face.length == 0 || pending_[row * columns_ + c] != 0 ||
          face.lineDrawing != pen.lineDrawing || ((face.look ^ pen.look) & careOf(face)) != 0)
        return;
      size += face.length;
    }
    if (best && size >= best->size) return;
    best.emplace();
    best->add({nullptr, 0, row, start, column, size});
  };
  std::optional<Way> best;
  offerOnce(best, columnAddresses_[static_cast<std::size_t>(column)]);
  if (column > from) {
    offerOnce(best, rights_[static_cast<std::size_t>(column - from)]);
    offerRepeated(best, right1_, column - from);
    redraw(best, from);
  } else {
    offerOnce(best, lefts_[static_cast<std::size_t>(from - column)]);
    offerRepeated(best, left1_, from - column);
  }
  if (!carriageReturn_.empty()) {
    std::optional<Way> fromStart;
    if (column == 0) {
      fromStart = Way{};
    } else {
      offerOnce(fromStart, rights_[static_cast<std::size_t>(column)]);
      offerRepeated(fromStart, right1_, column);
      redraw(fromStart, 0);
    }
    if (fromStart && (!best || carriageReturn_.size() + fromStart->size < best->size)) {
      Way back;
      back.add({&carriageReturn_, 1, 0, 0, 0, carriageReturn_.size()});
      back.append(*fromStart);
      best = back;
    }
  }
  return best;
}

void TerminalDisplay::restyle(std::string& out, const Pen& pen, std::uint16_t look,
                              bool lineDrawing) const {
  if (pen.styleKnown && pen.look == look && pen.lineDrawing == lineDrawing) return;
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
}

void TerminalDisplay::ringBell() {
  if (!capabilities_.isRead()) return;
  writeAll(outputFd_,
           capabilities_.bytes(capabilities_.has(Cap::kBell) ? Cap::kBell : Cap::kFlashScreen));
}

std::string TerminalDisplay::tooSmallNotice() {
  const std::string text = "VELLOBOX needs a window of 80 x 25; this one is " +
                           std::to_string(columns_) + " x " + std::to_string(rows_) + ".";
  const std::string shown = text.substr(0, static_cast<std::size_t>(std::max(columns_, 0)));
  const int row = std::max(rows_ / 2, 0);
  const int column = std::max((columns_ - static_cast<int>(shown.size())) / 2, 0);
  // Drawn in the terminal's own colours: after it nothing is known of what the window shows.
  std::string bytes =
      capabilities_.bytes(Cap::kExitAttributeMode) + capabilities_.bytes(Cap::kClearScreen);
  bytes += capabilities_.bytes(Cap::kCursorAddress, row, column) + shown;
  pen_ = Pen{};
  nothingKnown_ = true;
  return bytes;
}

std::string TerminalDisplay::endBytes() const {
  if (!capabilities_.isRead()) return {};
  const PicturePlace place = picturePlace(columns_, rows_);
  const int row = std::min(place.row + 23, rows_ - 1);
  std::string bytes =
      capabilities_.bytes(Cap::kExitAttributeMode) + capabilities_.bytes(Cap::kCursorNormal);
  // The shell's prompt comes on the line below the frame, at the window's left edge even when
  // the picture stands centred in a larger window.
  bytes += capabilities_.bytes(Cap::kCursorAddress, row, 0);
  return bytes;
}

std::string TerminalDisplay::resumeBytes() const {
  if (!capabilities_.isRead()) return {};
  return capabilities_.bytes(Cap::kCursorInvisible);
}

}  // namespace platform

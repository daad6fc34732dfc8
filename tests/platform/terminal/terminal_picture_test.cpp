#include "platform/terminal/terminal_picture.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/terminal/cell_screen.h"
#include "platform/terminal/terminal_display.h"

namespace platform {
namespace {

struct SizeCase {
  int columns;
  int rows;
  int videoColumns;
  int pictureRow;
  int pictureColumn;
};

// Named by the window's size, such as "Window80x25", so that each case has a stable name.
std::string sizeName(const SizeCase& c) {
  return "Window" + std::to_string(c.columns) + "x" + std::to_string(c.rows);
}
void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << sizeName(c);
}

class WindowSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(WindowSizes, AnswerTheVideoModeAndPlaceThePicture) {
  const SizeCase& c = GetParam();
  EXPECT_EQ(videoColumnsFor(c.columns, c.rows), c.videoColumns);
  const PicturePlace place = picturePlace(c.columns, c.rows);
  EXPECT_EQ(place.row, c.pictureRow);
  EXPECT_EQ(place.column, c.pictureColumn);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, WindowSizes,
    ::testing::Values(SizeCase{80, 25, 80, 0, 0},     // exactly the picture: no border
                      SizeCase{82, 27, 80, 1, 1},     // one border cell all round
                      SizeCase{100, 30, 80, 2, 10},   // centred
                      SizeCase{81, 26, 80, 0, 0},     // an odd cell goes right and below
                      SizeCase{79, 25, 79, 0, 0},     // too narrow: refused at start
                      SizeCase{80, 24, 79, 0, 0},     // too low passes as 79 columns
                      SizeCase{120, 20, 120, 0, 20},  // too low and wide: its real width
                      SizeCase{40, 12, 40, 0, 0}),    // shows what fits from the top left
    [](const auto& info) { return sizeName(info.param); });

TEST(TerminalColours, FollowThePcOrderOfBlueGreenRed) {
  // PC: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8-15 bright.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(terminalColourOf(pc), expected[pc]) << pc;
}

struct LookCase {
  const char* name;
  std::uint8_t attribute;
  int colours;
  CellLook look;
};

void PrintTo(const LookCase& c, std::ostream* os) {
  *os << c.name;
}

class CellLooks : public ::testing::TestWithParam<LookCase> {};

TEST_P(CellLooks, ShowTheAttribute) {
  const LookCase& c = GetParam();
  const CellLook look = cellLookOf(c.attribute, c.colours);
  EXPECT_EQ(look.foreground, c.look.foreground);
  EXPECT_EQ(look.background, c.look.background);
  EXPECT_EQ(look.bold, c.look.bold);
  EXPECT_EQ(look.blink, c.look.blink);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, CellLooks,
    ::testing::Values(LookCase{"FrameCyan", 3, 16, {6, 0, false, false}},
                      LookCase{"MessageRedOn8Colours", 4, 8, {1, 0, false, false}},
                      LookCase{"ValueBrownAsYellow", 6, 16, {3, 0, false, false}},
                      LookCase{"FieldBlackOnGrey", 112, 16, {0, 7, false, false}},
                      LookCase{"FieldCursorBrightBlinking", 143, 16, {15, 0, false, true}},
                      LookCase{"FieldCursorBoldOn8Colours", 143, 8, {7, 0, true, true}},
                      LookCase{"BrightYellowOnBlue", 0x1E, 16, {11, 4, false, false}},
                      LookCase{"BrightYellowOnBlueOn8Colours", 0x1E, 8, {3, 4, true, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalBorder, IsABlankInTheBorderColour) {
  EXPECT_EQ(borderLookOf(0, 16).background, 0);
  EXPECT_EQ(borderLookOf(4, 16).background, 1);  // the alert's red
  EXPECT_EQ(borderLookOf(4, 8).background, 1);
  EXPECT_EQ(borderLookOf(12, 16).background, 9);
  EXPECT_EQ(borderLookOf(12, 8).background, 1);  // no bright backgrounds on 8 colours
}

TEST(TerminalLineDrawing, GivesTheFrameAndBoxesTheirLines) {
  struct Case {
    std::uint8_t byte;
    char key;
  };
  const Case cases[] = {
      {201, 'l'}, {205, 'q'}, {187, 'k'}, {186, 'x'}, {200, 'm'}, {188, 'j'},  // double frame
      {218, 'l'}, {196, 'q'}, {194, 'w'}, {191, 'k'}, {179, 'x'}, {192, 'm'},  // boxes
      {193, 'v'}, {217, 'j'}, {181, 'u'}, {198, 't'}, {197, 'n'}, {206, 'n'},  // junctions
      {176, 'a'}, {178, 'a'}, {219, '0'}, {16, '+'},  {248, 'f'},              // others
      {'A', 0},   {247, 0},   {220, 0},   {' ', 0},                            // no line
  };
  for (const Case& c : cases) EXPECT_EQ(lineDrawingKeyOf(c.byte), c.key) << int{c.byte};
}

// ---------------------------------------------------------------------------------------------
// The display on a pseudo-terminal, read back by a model of the terminal.

// Just enough of a terminal to follow what the display sends: cursor addressing and moves,
// colours and attributes, auto-wrap (waiting at the last column as an xterm does, or wrapping at
// once), insertion, erasing (in the background drawn with, or in the default colours), the
// repeat of the glyph just drawn and the line-drawing character set. Anything else it meets is
// noted as unknown, and every cell starts as a '?' in no colour, so that a cell never drawn
// shows.
class TerminalModel {
 public:
  struct Cell {
    char32_t glyph = U'?';
    int foreground = -2;  // -1: the terminal's default, -2: never drawn
    int background = -2;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool operator==(const Cell&) const = default;
  };
  // A glyph drawn from the line-drawing set, as its VT100 key beyond every character.
  static constexpr char32_t kLineDrawing = 0x110000;

  TerminalModel(int columns, int rows, bool waitsToWrap, bool erasesInBackground = false)
      : columns_(columns),
        rows_(rows),
        waitsToWrap_(waitsToWrap),
        erasesInBackground_(erasesInBackground),
        cells_(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows)) {}

  void feed(std::string_view bytes) {
    for (const char ch : bytes) step(static_cast<unsigned char>(ch));
  }
  const Cell& at(int row, int column) const { return cells_[index(row, column)]; }
  int scrolls() const { return scrolls_; }
  const std::string& unknown() const { return unknown_; }

 private:
  enum class State { kGround, kEscape, kCsi, kCharset };

  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
           static_cast<std::size_t>(column);
  }

  void step(unsigned char b) {
    switch (state_) {
      case State::kEscape:
        escape(b);
        return;
      case State::kCharset:
        state_ = State::kGround;
        if (b == '0' || b == 'B')
          (designating_ == '(' ? g0Graphics_ : g1Graphics_) = b == '0';
        else
          unknown_ += "[charset]";
        return;
      case State::kCsi:
        if (b >= 0x40 && b <= 0x7e) {
          state_ = State::kGround;
          csi(static_cast<char>(b));
        } else {
          params_.push_back(static_cast<char>(b));
        }
        return;
      case State::kGround:
        break;
    }
    if (utf8Left_ > 0 && (b & 0xC0) == 0x80) {
      codePoint_ = (codePoint_ << 6) | (b & 0x3F);
      if (--utf8Left_ == 0) put(codePoint_);
      return;
    }
    if (utf8Left_ > 0) unknown_ += "[broken UTF-8]";
    utf8Left_ = 0;
    // Only a glyph right before it can be repeated.
    glyphBeforeEscape_ = b == 0x1b ? lastGlyph_ : std::nullopt;
    lastGlyph_.reset();
    if (b == 0x1b) {
      state_ = State::kEscape;
    } else if (b == '\r') {
      column_ = 0;
      pendingWrap_ = false;
    } else if (b == '\n') {
      pendingWrap_ = false;
      lineFeed();
    } else if (b == '\b') {
      if (column_ > 0) --column_;
      pendingWrap_ = false;
    } else if (b == 0x0e || b == 0x0f) {
      shifted_ = b == 0x0e;
    } else if (b == 0) {
      // padding
    } else if (b < 0x20 || b == 0x7f) {
      unknown_ += "[control " + std::to_string(b) + "]";
    } else if (b >= 0xF0) {
      codePoint_ = b & 0x07;
      utf8Left_ = 3;
    } else if (b >= 0xE0) {
      codePoint_ = b & 0x0F;
      utf8Left_ = 2;
    } else if (b >= 0xC0) {
      codePoint_ = b & 0x1F;
      utf8Left_ = 1;
    } else if (b >= 0x80) {
      unknown_ += "[broken UTF-8]";
    } else {
      put((shifted_ ? g1Graphics_ : g0Graphics_) ? kLineDrawing + b : b);
    }
  }

  void escape(unsigned char b) {
    state_ = State::kGround;
    if (b == '[') {
      state_ = State::kCsi;
      params_.clear();
    } else if (b == '(' || b == ')') {
      state_ = State::kCharset;
      designating_ = static_cast<char>(b);
    } else if (b == 'M' && row_ > 0) {
      --row_;  // reverse index, one row up (at the top it would scroll)
      pendingWrap_ = false;
    } else {
      unknown_ += std::string("[ESC ") + static_cast<char>(b) + "]";
    }
  }

  void csi(char final) {
    const bool isPrivate = !params_.empty() && params_[0] == '?';
    std::vector<int> n;
    std::stringstream in(isPrivate ? params_.substr(1) : params_);
    for (std::string item; std::getline(in, item, ';');)
      n.push_back(item.empty() ? 0 : std::atoi(item.c_str()));
    const auto arg = [&](std::size_t i) { return i < n.size() && n[i] != 0 ? n[i] : 1; };
    const auto clampRow = [&](int r) { return std::clamp(r, 0, rows_ - 1); };
    const auto clampColumn = [&](int c) { return std::clamp(c, 0, columns_ - 1); };
    const bool moves = std::string_view("HABCDGdJKX").find(final) != std::string_view::npos;
    if (moves) pendingWrap_ = false;
    switch (final) {
      case 'H':
        row_ = clampRow(arg(0) - 1);
        column_ = clampColumn(arg(1) - 1);
        break;
      case 'A':
        row_ = clampRow(row_ - arg(0));
        break;
      case 'B':
        row_ = clampRow(row_ + arg(0));
        break;
      case 'C':
        column_ = clampColumn(column_ + arg(0));
        break;
      case 'D':
        column_ = clampColumn(column_ - arg(0));
        break;
      case 'G':
        column_ = clampColumn(arg(0) - 1);
        break;
      case 'd':
        row_ = clampRow(arg(0) - 1);
        break;
      case '@':
        for (int i = 0; i < arg(0); ++i) insertBlank();
        break;
      case 'J':
        if (n.size() > 1 || (!n.empty() && n[0] > 2)) unknown_ += "[CSI " + params_ + "J]";
        if (!n.empty() && n[0] == 2) {
          erase(0, rows_ * columns_);
        } else if (!n.empty() && n[0] == 1) {
          erase(0, static_cast<int>(index(row_, column_)) + 1);
        } else {
          erase(static_cast<int>(index(row_, column_)), rows_ * columns_);
        }
        break;
      case 'K':
        if (n.empty() || n[0] == 0)
          erase(static_cast<int>(index(row_, column_)),
                static_cast<int>(index(row_, 0)) + columns_);
        else
          unknown_ += "[CSI " + params_ + "K]";
        break;
      case 'X':
        erase(static_cast<int>(index(row_, column_)),
              static_cast<int>(index(row_, std::min(columns_ - 1, column_ + arg(0) - 1))) + 1);
        break;
      case 'b':
        if (!glyphBeforeEscape_) {
          unknown_ += "[repeat without a glyph before it]";
          break;
        }
        for (int i = 0; i < arg(0); ++i) put(*glyphBeforeEscape_);
        break;
      case 'm':
        attributes(n);
        break;
      case 'c':
        if (!isPrivate) unknown_ += "[CSI " + params_ + "c]";
        break;  // the console's cursor shape
      case 'h':
      case 'l':
        if (isPrivate && n.size() == 1 && n[0] == 7)
          autoWrap_ = final == 'h';
        else if (isPrivate && n.size() == 1 && n[0] == 25)
          break;  // cursor shown or hidden
        else if (!isPrivate && n.size() == 1 && n[0] == 4)
          inserting_ = final == 'h';
        else
          unknown_ += "[mode " + params_ + final + "]";
        break;
      default:
        unknown_ += "[CSI " + params_ + final + "]";
        break;
    }
  }

  void attributes(const std::vector<int>& n) {
    if (n.empty()) pen_ = Cell{U' ', -1, -1};
    for (std::size_t i = 0; i < n.size(); ++i) {
      const int code = n[i];
      if (code == 0) {
        pen_ = Cell{U' ', -1, -1};
      } else if (code == 1 || code == 22) {
        pen_.bold = code == 1;
      } else if (code == 5 || code == 25) {
        pen_.blink = code == 5;
      } else if (code == 7 || code == 27) {
        pen_.reverse = code == 7;
      } else if (code == 10 || code == 11) {
        // fonts, which some terminals use to switch the line-drawing set
      } else if (code >= 30 && code <= 37) {
        pen_.foreground = code - 30;
      } else if (code >= 90 && code <= 97) {
        pen_.foreground = code - 90 + 8;
      } else if (code == 39) {
        pen_.foreground = -1;
      } else if (code >= 40 && code <= 47) {
        pen_.background = code - 40;
      } else if (code >= 100 && code <= 107) {
        pen_.background = code - 100 + 8;
      } else if (code == 49) {
        pen_.background = -1;
      } else if ((code == 38 || code == 48) && i + 2 < n.size() && n[i + 1] == 5) {
        (code == 38 ? pen_.foreground : pen_.background) = n[i + 2];
        i += 2;
      } else {
        unknown_ += "[SGR " + std::to_string(code) + "]";
      }
    }
  }

  // Cells from `first` up to `end` (window cell numbers) made blank: in the background drawn with
  // where the terminal erases so, else in the default colours; attributes do not go with them.
  void erase(int first, int end) {
    Cell blank{U' ', -1, -1};
    if (erasesInBackground_) blank.background = pen_.background;
    for (int i = first; i < end; ++i) cells_[static_cast<std::size_t>(i)] = blank;
  }

  void insertBlank() {
    for (int c = columns_ - 1; c > column_; --c)
      cells_[index(row_, c)] = cells_[index(row_, c - 1)];
    Cell blank = pen_;
    blank.glyph = U' ';
    cells_[index(row_, column_)] = blank;
  }

  void put(char32_t glyph) {
    if (pendingWrap_) {
      pendingWrap_ = false;
      newLine();
    }
    if (inserting_) insertBlank();
    Cell& cell = cells_[index(row_, column_)];
    cell = pen_;
    cell.glyph = glyph;
    lastGlyph_ = glyph;
    if (column_ < columns_ - 1)
      ++column_;
    else if (autoWrap_ && waitsToWrap_)
      pendingWrap_ = true;
    else if (autoWrap_)
      newLine();
  }

  void newLine() {
    column_ = 0;
    lineFeed();
  }

  // One row down in the same column; on the last row everything scrolls up.
  void lineFeed() {
    if (row_ < rows_ - 1) {
      ++row_;
      return;
    }
    ++scrolls_;
    for (int r = 1; r < rows_; ++r)
      for (int c = 0; c < columns_; ++c) cells_[index(r - 1, c)] = cells_[index(r, c)];
    for (int c = 0; c < columns_; ++c) cells_[index(rows_ - 1, c)] = Cell{};
  }

  int columns_;
  int rows_;
  bool waitsToWrap_;
  bool erasesInBackground_;
  std::vector<Cell> cells_;
  std::optional<char32_t> lastGlyph_;
  std::optional<char32_t> glyphBeforeEscape_;
  State state_ = State::kGround;
  std::string params_;
  char designating_ = '(';
  bool g0Graphics_ = false;
  bool g1Graphics_ = false;
  bool shifted_ = false;
  char32_t codePoint_ = 0;
  int utf8Left_ = 0;
  int row_ = 0;
  int column_ = 0;
  bool pendingWrap_ = false;
  bool autoWrap_ = true;
  bool inserting_ = false;
  Cell pen_{U' ', -1, -1};
  int scrolls_ = 0;
  std::string unknown_;
};

// A pseudo-terminal of a given size, in raw mode, with the display open on it for the terminal
// type and locale given; both are put back at the end.
class PtyDisplay {
 public:
  PtyDisplay(const char* terminal, const char* locale, int columns, int rows)
      : savedLocale_(std::setlocale(LC_CTYPE, nullptr)) {
    save("TERM", savedTerm_);
    save("LC_ALL", savedLocaleVariable_);
    setenv("TERM", terminal, 1);
    setenv("LC_ALL", locale, 1);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (openpty(&master_, &terminal_, nullptr, nullptr, &size) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return;
    }
    termios modes{};
    tcgetattr(terminal_, &modes);
    cfmakeraw(&modes);
    tcsetattr(terminal_, TCSANOW, &modes);
    // The terminal's side is read all the time, so that a large update never waits for room.
    reader_ = std::thread([this] { read(); });
    opened_ = display.open(terminal_);
  }
  ~PtyDisplay() {
    display.close();
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) ::close(master_);
    if (terminal_ >= 0) ::close(terminal_);
    restore("TERM", savedTerm_);
    restore("LC_ALL", savedLocaleVariable_);
    std::setlocale(LC_CTYPE, savedLocale_.c_str());
  }
  PtyDisplay(const PtyDisplay&) = delete;
  PtyDisplay& operator=(const PtyDisplay&) = delete;

  bool opened() const { return opened_; }

  // Everything the display has sent since the last call: a mark written after it tells where
  // it ends.
  std::string take() {
    static constexpr std::string_view kMark = "\x1b_end of output\x1b\\";
    if (::write(terminal_, kMark.data(), kMark.size()) != static_cast<ssize_t>(kMark.size()))
      ADD_FAILURE() << "cannot write the mark";
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, std::chrono::seconds(10),
                           [&] { return received_.find(kMark) != std::string::npos; })) {
      ADD_FAILURE() << "gave up waiting for the display's output to arrive";
      return std::exchange(received_, std::string());
    }
    const std::size_t end = received_.find(kMark);
    std::string bytes = received_.substr(0, end);
    received_.erase(0, end + kMark.size());
    return bytes;
  }

  // Gives the tty the output modes of a shell, which put a carriage return before each newline.
  void cookOutput() {
    termios modes{};
    tcgetattr(terminal_, &modes);
    modes.c_oflag |= OPOST | ONLCR;
    tcsetattr(terminal_, TCSANOW, &modes);
  }

  void resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
  }

  TerminalDisplay display;

 private:
  static void save(const char* name, std::optional<std::string>& value) {
    const char* current = std::getenv(name);
    if (current != nullptr) value = current;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }

  void read() {
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      const std::lock_guard lock(mutex_);
      received_.append(buffer, static_cast<std::size_t>(n));
      arrived_.notify_all();
    }
  }

  int master_ = -1;
  int terminal_ = -1;
  bool opened_ = false;
  std::thread reader_;
  std::atomic<bool> stop_ = false;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string received_;
  std::optional<std::string> savedTerm_;
  std::optional<std::string> savedLocaleVariable_;
  std::string savedLocale_;
};

// How a cell of the picture must look on a terminal of `colours` colours (0: attributes only),
// which may have no blinking.
TerminalModel::Cell expectedCell(const CellLook& look, char32_t glyph, int colours, bool blinks) {
  TerminalModel::Cell cell;
  cell.glyph = glyph;
  cell.blink = look.blink && blinks;
  if (colours > 0) {
    cell.foreground = look.foreground;
    cell.background = look.background;
    cell.bold = look.bold;
  } else {
    cell.foreground = cell.background = -1;
    cell.reverse = look.background != 0;
    cell.bold = look.bold || look.foreground >= 8;
  }
  return cell;
}

// The glyph a byte shows in a UTF-8 locale: its own, unless the locale would not show it one
// cell wide.
char32_t utf8Glyph(std::uint8_t byte) {
  const char32_t glyph = cp437ToUnicode(byte);
  return wcwidth(static_cast<wchar_t>(glyph)) == 1 ? glyph
                                                   : static_cast<unsigned char>(cp437ToAscii(byte));
}

std::string describe(const TerminalModel::Cell& cell) {
  std::ostringstream out;
  out << "U+" << std::hex << static_cast<unsigned>(cell.glyph) << std::dec << " fg "
      << cell.foreground << " bg " << cell.background << (cell.bold ? " bold" : "")
      << (cell.blink ? " blink" : "") << (cell.reverse ? " reverse" : "");
  return out.str();
}

// Whether a cell looks as it must: a blank shows only its background, reverse video and
// blinking, whatever foreground it was drawn in.
bool looksAlike(const TerminalModel::Cell& shown, const TerminalModel::Cell& wanted) {
  if (shown.glyph != U' ' || wanted.glyph != U' ') return shown == wanted;
  return shown.background == wanted.background && shown.reverse == wanted.reverse &&
         shown.blink == wanted.blink;
}

// The first window cell that does not show what it must (the picture placed in the window and
// the border around it), or nothing.
std::string firstDifference(const TerminalModel& model, const CellScreen& cells, int colours,
                            int columns, int rows, bool blinks = true) {
  const PicturePlace place = picturePlace(columns, rows);
  const TerminalModel::Cell border =
      expectedCell(borderLookOf(cells.border(), colours), U' ', colours, blinks);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const int pr = r - place.row;
      const int pc = c - place.column;
      const bool inPicture =
          pr >= 0 && pr < CellScreen::kRows && pc >= 0 && pc < CellScreen::kColumns;
      TerminalModel::Cell wanted = border;
      if (inPicture) {
        const CellScreen::Cell& cell = cells.cell(pr, pc);
        wanted = expectedCell(cellLookOf(cell.attribute, colours), utf8Glyph(cell.character),
                              colours, blinks);
      }
      if (looksAlike(model.at(r, c), wanted)) continue;
      return "window row " + std::to_string(r) + ", column " + std::to_string(c) + ": shows " +
             describe(model.at(r, c)) + ", must show " + describe(wanted);
    }
  }
  return {};
}

struct TerminalCase {
  const char* name;
  int colours;
  bool waitsToWrap;         // the terminal waits at the last column before it wraps
  bool erasesInBackground;  // erased cells take the background drawn with
  bool blinks = true;
};
void PrintTo(const TerminalCase& c, std::ostream* out) {
  *out << c.name;
}

// A terminal's name as a test's name, which may not hold a hyphen.
std::string testNameOf(std::string terminal) {
  std::erase(terminal, '-');
  return terminal;
}

class DisplayOnTerminals : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(DisplayOnTerminals, ShowEveryCellAsTheScreenHoldsItThroughChanges) {
  const TerminalCase& c = GetParam();
  PtyDisplay pty(c.name, "C.UTF-8", 80, 25);
  ASSERT_TRUE(pty.opened());
  TerminalModel model(80, 25, c.waitsToWrap, c.erasesInBackground);
  CellScreen cells;
  // The program's looks, and two that use bright colours, blinking and a light background.
  static constexpr std::uint8_t kAttributes[] = {7, 3, 4, 6, 0x70, 0x8F, 0x1E, 0x4C, 0};
  std::mt19937 random(20240611);
  const auto anyAttribute = [&] { return kAttributes[random() % std::size(kAttributes)]; };
  const auto anyByte = [&] { return std::string(1, static_cast<char>(random() % 256)); };
  for (int r = 0; r < CellScreen::kRows; ++r)
    for (int col = 0; col < CellScreen::kColumns; ++col)
      cells.write(r, col, anyAttribute(), anyByte());

  bool resized = false;
  int boxRow = 0, boxColumn = 0, boxWidth = 0, boxHeight = 0;  // the box the rounds open
  for (int round = 0; round < 60; ++round) {
    // Halfway, the terminal is taken up again after a stop, in whatever state another program
    // left it: colours, attributes and the cursor are not what the display last sent.
    const bool redraw = round == 0 || round == 30;
    if (round == 30) model.feed("\x1b[1;5;7;35;42m\x1b[3;3Hleft over\x1b[20;70H");
    ASSERT_TRUE(pty.display.render(cells, redraw, resized)) << "round " << round;
    model.feed(pty.take());
    ASSERT_EQ(firstDifference(model, cells, c.colours, 80, 25, c.blinks), "") << "round " << round;
    ASSERT_EQ(model.scrolls(), 0) << "round " << round;
    ASSERT_EQ(model.unknown(), "") << "round " << round;
    // Next: a few cells anywhere, the last cell included; a list scrolling by one row (its
    // numbers red, its text grey, as the card list does); a run of cells in two looks that take
    // turns, each cell now in the other look; a framed box opening, its inside blank; the box
    // closing again, its blanks in any foreground, a row cleared to its end; or the whole screen
    // scrolling up as DOS output at its foot does.
    switch (round % 6) {
      case 0: {
        const int count = 1 + static_cast<int>(random() % 30);
        for (int i = 0; i < count; ++i)
          cells.write(static_cast<int>(random() % 25), static_cast<int>(random() % 80),
                      anyAttribute(), anyByte());
        cells.write(24, 79, anyAttribute(), anyByte());
        break;
      }
      case 1:
        for (int r = 0; r < 8; ++r) {
          char number[8];
          std::snprintf(number, sizeof number, "%3d", round + r);
          cells.write(6 + r, 8, 4, number);
          cells.write(6 + r, 14, 7, "Card " + std::to_string(round + r));
        }
        break;
      case 2: {
        const int row = static_cast<int>(random() % 25);
        const int start = static_cast<int>(random() % 60);
        cells.write((row + 1) % 25, 0, 0x4C, "!");
        for (int col = start; col < start + 12; ++col)
          cells.write(row, col, cells.cell(row, col).attribute == 0x4C ? 0x1E : 0x4C, anyByte());
        break;
      }
      case 3: {
        boxHeight = 3 + static_cast<int>(random() % 8);
        boxWidth = 10 + static_cast<int>(random() % 60);
        boxRow = static_cast<int>(random() % static_cast<unsigned>(26 - boxHeight));
        boxColumn = static_cast<int>(random() % static_cast<unsigned>(81 - boxWidth));
        const std::uint8_t inside = random() % 2 == 0 ? 0x70 : 0x07;
        const std::string line(static_cast<std::size_t>(boxWidth - 2), '\xCD');
        cells.write(boxRow, boxColumn, 3, "\xC9" + line + "\xBB");
        for (int r = boxRow + 1; r < boxRow + boxHeight - 1; ++r)
          cells.write(r, boxColumn, 3,
                      "\xBA" + std::string(static_cast<std::size_t>(boxWidth - 2), ' ') + "\xBA");
        cells.write(boxRow + boxHeight - 1, boxColumn, 3, "\xC8" + line + "\xBC");
        cells.write(boxRow + 1, boxColumn + 2, inside, "Title");
        break;
      }
      case 4: {
        for (int r = boxRow; r < boxRow + boxHeight; ++r)
          for (int col = boxColumn; col < boxColumn + boxWidth; ++col)
            cells.write(r, col, static_cast<std::uint8_t>(random() % 16), " ");
        const int row = static_cast<int>(random() % 25);
        const int from = static_cast<int>(random() % 80);
        cells.write(row, from, anyAttribute() & 0x0F,
                    std::string(static_cast<std::size_t>(80 - from), ' '));
        cells.write(24, 79, 7, " ");
        break;
      }
      default:
        cells.setCursor(24, 0);
        cells.teletype("Line " + std::to_string(round) + " of DOS output\r\n", 7);
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Terminal, DisplayOnTerminals,
                         ::testing::Values(TerminalCase{"xterm-256color", 16, true, true},
                                           TerminalCase{"xterm-kitty", 16, true, false, false},
                                           TerminalCase{"linux", 8, true, true},
                                           TerminalCase{"screen", 8, true, false},
                                           TerminalCase{"ansi", 8, false, false},
                                           TerminalCase{"vt100", 0, true, false}),
                         [](const auto& info) { return testNameOf(info.param.name); });

TEST(TerminalDisplay, SendsNothingForCellsWrittenBackToWhatTheyShow) {
  PtyDisplay pty("xterm-256color", "C.UTF-8", 80, 25);
  ASSERT_TRUE(pty.opened());
  CellScreen cells;
  cells.write(6, 14, 7, "Card 01");
  bool resized = false;
  ASSERT_TRUE(pty.display.render(cells, false, resized));
  TerminalModel model(80, 25, true, true);
  model.feed(pty.take());
  // Changed and changed back within one update, and written again as it is.
  cells.write(6, 14, 4, "X");
  cells.write(6, 14, 7, "C");
  cells.write(6, 15, 7, "ard 01");
  EXPECT_FALSE(pty.display.render(cells, false, resized));
  EXPECT_EQ(pty.take(), "");
  // A real change goes out, and leaves everything else as it was.
  cells.write(6, 19, 7, "2");
  EXPECT_TRUE(pty.display.render(cells, false, resized));
  model.feed(pty.take());
  EXPECT_EQ(firstDifference(model, cells, 16, 80, 25), "");
}

TEST(TerminalDisplay, MovesDownByNewlineOnlyWhereTheTtyPassesItOnAsItIs) {
  PtyDisplay pty("xterm-256color", "C.UTF-8", 80, 25);
  ASSERT_TRUE(pty.opened());
  CellScreen cells;
  bool resized = false;
  ASSERT_TRUE(pty.display.render(cells, true, resized));
  TerminalModel model(80, 25, true, true);
  model.feed(pty.take());
  // A digit on each of eight rows, one under the other, as the card list's numbers change.
  const auto writeColumn = [&](char digit) {
    for (int r = 6; r < 14; ++r) cells.write(r, 10, 4, std::string(1, digit));
  };
  writeColumn('1');
  ASSERT_TRUE(pty.display.render(cells, false, resized));
  std::string bytes = pty.take();
  model.feed(bytes);
  EXPECT_EQ(firstDifference(model, cells, 16, 80, 25), "");
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 7) << "raw mode: a newline a row";

  // With a shell's output modes the tty would turn each newline into a carriage return and a
  // newline: the display moves down another way. The modes change so only across a stop, after
  // which everything is drawn anew; the display looks at them then, not at every update.
  pty.cookOutput();
  writeColumn('2');
  ASSERT_TRUE(pty.display.render(cells, true, resized));
  bytes = pty.take();
  model.feed(bytes);
  EXPECT_EQ(firstDifference(model, cells, 16, 80, 25), "");
  EXPECT_EQ(bytes.find('\n'), std::string::npos);
  EXPECT_EQ(model.scrolls(), 0);
  EXPECT_EQ(model.unknown(), "");
}

TEST(TerminalDisplay, CentresThePictureInItsBorderAndRedrawsAllAfterAResize) {
  PtyDisplay pty("xterm-256color", "C.UTF-8", 100, 31);
  ASSERT_TRUE(pty.opened());
  CellScreen cells;
  cells.clear(0x1E);
  cells.write(0, 0, 4, "top left");
  cells.write(24, 72, 3, "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
  cells.setBorder(4);
  bool resized = false;
  ASSERT_TRUE(pty.display.render(cells, true, resized));
  EXPECT_FALSE(resized);
  TerminalModel big(100, 31, true, true);
  big.feed(pty.take());
  EXPECT_EQ(firstDifference(big, cells, 16, 100, 31), "");
  EXPECT_EQ(big.at(0, 0).background, 1) << "the border is red";
  EXPECT_EQ(big.at(3, 10).glyph, U't') << "the picture starts at row 3, column 10";

  // A terminal that changed its size may have lost or moved anything: all is drawn anew.
  pty.resize(82, 27);
  cells.setBorder(0);
  ASSERT_TRUE(pty.display.render(cells, true, resized));
  EXPECT_TRUE(resized);
  TerminalModel smaller(82, 27, true, true);
  smaller.feed(pty.take());
  EXPECT_EQ(firstDifference(smaller, cells, 16, 82, 27), "");
  EXPECT_EQ(smaller.at(1, 1).glyph, U't');
  EXPECT_EQ(smaller.scrolls(), 0);
  EXPECT_EQ(smaller.unknown(), "");
}

// Whether the bytes hold a control sequence CSI ... `final` (parameters digits, ';' and '?').
bool holdsSequence(std::string_view bytes, char final) {
  for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) != 0 ||
                                  bytes[end] == ';' || bytes[end] == '?'))
      ++end;
    if (end < bytes.size() && bytes[end] == final) return true;
  }
  return false;
}

TEST(TerminalDisplay, SendsNothingForBlanksWhoseForegroundAloneChanges) {
  PtyDisplay pty("xterm-256color", "C.UTF-8", 80, 25);
  ASSERT_TRUE(pty.opened());
  CellScreen cells;
  cells.clear(7);
  cells.write(10, 10, 7, "Name");
  bool resized = false;
  ASSERT_TRUE(pty.display.render(cells, true, resized));
  TerminalModel model(80, 25, true, true);
  model.feed(pty.take());
  // A box closing leaves blanks in the colour of its frame: only their background shows.
  cells.write(12, 0, 3, std::string(80, ' '));
  cells.write(10, 0, 4, "   ");
  cells.write(10, 14, 4, "    ");
  EXPECT_FALSE(pty.display.render(cells, false, resized));
  EXPECT_EQ(pty.take(), "");
  // A new background shows.
  cells.write(12, 20, 0x17, "   ");
  EXPECT_TRUE(pty.display.render(cells, false, resized));
  model.feed(pty.take());
  EXPECT_EQ(firstDifference(model, cells, 16, 80, 25), "");
}

TEST(TerminalDisplay, KeepsWhatItDrawsWithFromOneUpdateToTheNext) {
  PtyDisplay pty("xterm-256color", "C.UTF-8", 80, 25);
  ASSERT_TRUE(pty.opened());
  CellScreen cells;
  cells.clear(7);
  cells.write(20, 7, 3, " TIME:");
  cells.write(20, 14, 6, "07:25:13 PM");
  bool resized = false;
  ASSERT_TRUE(pty.display.render(cells, true, resized));
  TerminalModel model(80, 25, true, true);
  model.feed(pty.take());
  // The clock's next seconds: the digits alone, in the colour the terminal still has.
  for (const char* seconds : {"4", "5", "6"}) {
    cells.write(20, 21, 6, seconds);
    ASSERT_TRUE(pty.display.render(cells, false, resized));
    const std::string bytes = pty.take();
    model.feed(bytes);
    EXPECT_FALSE(holdsSequence(bytes, 'm')) << "colours sent again for second " << seconds;
    EXPECT_EQ(firstDifference(model, cells, 16, 80, 25), "");
  }
}

struct ShortFormCase {
  const char* terminal;
  bool clears;   // erases in the background drawn with, and can clear the window
  bool repeats;  // repeats the glyph just drawn
  bool erasesToTheEnd;
  bool waitsToWrap;
};
// A case shows as its terminal's name, in test names and in failures.
void PrintTo(const ShortFormCase& c, std::ostream* out) {
  *out << c.terminal;
}

class ShortForms : public ::testing::TestWithParam<ShortFormCase> {};

// The shorter forms are used only where the terminal's description has them: one the terminal
// lacks would leave cells showing something else.
TEST_P(ShortForms, AreUsedWhereTheTerminalHasThem) {
  const ShortFormCase& c = GetParam();
  PtyDisplay pty(c.terminal, "C.UTF-8", 80, 25);
  ASSERT_TRUE(pty.opened());
  const int colours =
      std::string_view(c.terminal) == "screen" || std::string_view(c.terminal) == "linux" ? 8 : 16;
  TerminalModel model(80, 25, c.waitsToWrap, c.clears);
  CellScreen cells;
  cells.clear(7);
  cells.write(3, 5, 3, std::string(60, '='));  // one byte a glyph: a run the repeat serves
  cells.write(4, 5, 3, "Title");
  bool resized = false;
  ASSERT_TRUE(pty.display.render(cells, true, resized));
  std::string bytes = pty.take();
  model.feed(bytes);
  EXPECT_EQ(holdsSequence(bytes, 'J'), c.clears);
  EXPECT_EQ(holdsSequence(bytes, 'b'), c.repeats);
  EXPECT_EQ(firstDifference(model, cells, colours, 80, 25), "");

  cells.write(3, 2, 7, std::string(78, ' '));
  ASSERT_TRUE(pty.display.render(cells, false, resized));
  bytes = pty.take();
  model.feed(bytes);
  EXPECT_EQ(holdsSequence(bytes, 'K'), c.erasesToTheEnd);
  EXPECT_EQ(firstDifference(model, cells, colours, 80, 25), "");
  EXPECT_EQ(model.unknown(), "");
}

INSTANTIATE_TEST_SUITE_P(Terminal, ShortForms,
                         ::testing::Values(ShortFormCase{"xterm-256color", true, true, true, true},
                                           ShortFormCase{"xterm-kitty", false, true, false, true},
                                           ShortFormCase{"linux", true, false, true, true},
                                           ShortFormCase{"screen", false, false, false, true}),
                         [](const auto& info) { return testNameOf(info.param.terminal); });

// Whether every repeat of a glyph (CSI n b) in the bytes follows a glyph of one byte.
bool repeatsFollowOneByteGlyphs(std::string_view bytes) {
  for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end])) != 0) ++end;
    if (end == bytes.size() || bytes[end] != 'b') continue;
    if (at == 0 || static_cast<unsigned char>(bytes[at - 1]) >= 0x80) return false;
  }
  return true;
}

// tmux repeats only a character of one byte: after a line-drawing glyph of three UTF-8 bytes it
// repeats nothing, and the rest of the run keeps what it showed. A run is repeated only when its
// glyph is one byte, as ncurses does, which keeps the saving for runs of plain characters and of
// the line-drawing set.
TEST(TerminalDisplay, RepeatsARunOnlyWhenItsGlyphIsOneByte) {
  struct Case {
    const char* locale;
    std::uint8_t byte;
    bool repeated;
  };
  const Case cases[] = {
      {"C.UTF-8", 0xC4, false},  // a single line, three bytes
      {"C.UTF-8", 0xCD, false},  // a double line
      {"C.UTF-8", '*', true},
      {"C", 0xC4, true},  // the line-drawing set's 'q'
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + ", byte " + std::to_string(int{c.byte}));
    PtyDisplay pty("xterm-256color", c.locale, 80, 25);
    ASSERT_TRUE(pty.opened());
    CellScreen cells;
    cells.write(5, 7, 3, std::string(40, static_cast<char>(c.byte)));
    bool resized = false;
    ASSERT_TRUE(pty.display.render(cells, true, resized));
    const std::string bytes = pty.take();
    EXPECT_EQ(holdsSequence(bytes, 'b'), c.repeated);
    EXPECT_TRUE(repeatsFollowOneByteGlyphs(bytes));
    TerminalModel model(80, 25, true, true);
    model.feed(bytes);
    const char32_t glyph =
        std::string_view(c.locale) == "C" ? TerminalModel::kLineDrawing + 'q' : utf8Glyph(c.byte);
    for (int column = 7; column < 47; ++column)
      EXPECT_EQ(model.at(5, column).glyph, glyph) << "column " << column;
    EXPECT_EQ(model.unknown(), "");
  }
}

struct LineDrawingCase {
  std::uint8_t byte;
  char32_t glyph;  // TerminalModel::kLineDrawing + key for the terminal's line-drawing set
};

class LineDrawingTerminals : public ::testing::TestWithParam<const char*> {};

TEST_P(LineDrawingTerminals, DrawTheLinesFromTheLineDrawingSetWithoutUtf8) {
  PtyDisplay pty(GetParam(), "C", 80, 25);
  ASSERT_TRUE(pty.opened());
  constexpr char32_t L = TerminalModel::kLineDrawing;
  // Neither terminal's set has the arrows or the block: their ASCII stand-ins show instead.
  const LineDrawingCase cases[] = {
      {201, L + 'l'}, {205, L + 'q'},
      {186, L + 'x'}, {188, L + 'j'},
      {196, L + 'q'}, {179, L + 'x'},
      {197, L + 'n'}, {194, L + 'w'},
      {176, L + 'a'}, {16, U'>'},
      {17, U'<'},     {219, U'#'},
      {'A', U'A'},    {247, static_cast<char32_t>(cp437ToAscii(247))},
  };
  CellScreen cells;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    cells.write(2, static_cast<int>(2 * i), 3, std::string(1, static_cast<char>(cases[i].byte)));
  bool resized = false;
  ASSERT_TRUE(pty.display.render(cells, true, resized));
  TerminalModel model(80, 25, true, true);
  model.feed(pty.take());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const TerminalModel::Cell& shown = model.at(2, static_cast<int>(2 * i));
    EXPECT_EQ(shown.glyph, cases[i].glyph) << "byte " << int{cases[i].byte};
    // Between the glyphs, the blanks are drawn outside the set.
    EXPECT_EQ(model.at(2, static_cast<int>(2 * i + 1)).glyph, U' ')
        << "after " << int{cases[i].byte};
  }
  // Cells changed on both sides of a line: the line stays a line.
  cells.write(2, 1, 3, "<");
  cells.write(2, 3, 3, ">");
  ASSERT_TRUE(pty.display.render(cells, false, resized));
  model.feed(pty.take());
  EXPECT_EQ(model.at(2, 1).glyph, U'<');
  EXPECT_EQ(model.at(2, 2).glyph, L + 'q');
  EXPECT_EQ(model.at(2, 3).glyph, U'>');
  EXPECT_EQ(model.unknown(), "");
}

INSTANTIATE_TEST_SUITE_P(Terminal, LineDrawingTerminals,
                         ::testing::Values("xterm-256color", "vt100"),
                         [](const auto& info) { return testNameOf(info.param); });

}  // namespace
}  // namespace platform

// Measures the real program as a user meets it: VELLOBOX.EXE runs in a pseudo-terminal of
// 80 x 25, from a private directory holding a copy of it, beside a bare ncurses program
// (bench/ncurses_floor.cpp, built as vellobox_floor) that draws the very screens the program
// showed, as the benchmark's own small terminal emulator read them, in a pseudo-terminal of the
// same kind. Each figure is printed with the bare program's where it has one, and its target.
//
// An empty start:
//  - the time to the first complete screen (the whole frame and status panel received),
//  - waiting on the main screen, in the file box (L) and at a question ("Exit to DOS? (Y/N)"
//    after Q): the wake-ups a second, counted as voluntary context switches, and the processor
//    time as a share of one core (/proc/PID/status and schedstat), each over a measuring period,
//    beside the bare program waiting for a key on the first screen,
//  - how late the TIME field turns against the host's time rounded to the nearest second, over
//    the same period on the main screen (median, worst and earliest),
//  - the bytes written to the terminal per Down key in a card list longer than the window:
//    30 cards "Card 01" to "Card 30" are added through the card editor as a user would (A, the
//    first line, Esc), then Home and 29 Down keys, one at a time, each waiting until the screen
//    shows the move; the mean is reported for the pointer walking the window rows, for the
//    window scrolling one card a key, and for both together,
// then, with an address file of 999 cards that it makes in the same directory (PEOPLE.VLX,
// about 200 bytes a card: a name, a street, a town, three numbers, an address, a workplace and
// a note, in the sorted order the program saves; --write-file PATH writes it alone):
//  - the time from the start to the first complete screen without a file and with the file
//    named on the command line (the card list showing its first eight cards and CARDS 999),
//    each as a ratio to the bare program's start to the same screen: medians of --starts N
//    starts of each of the four (31 unless said otherwise), taken in turns, with the processor
//    time each had used when its screen was complete; and from the two starts of the program,
//    the load time per card,
//  - its peak memory with the 999 cards loaded (VmHWM),
//  - the bytes per Down key on the list of 999 cards, as for the 30 cards, over 7 keys moving
//    the pointer and 40 scrolling,
//  - Find in Amount mode over the 999 cards for a text none holds: from the mode letter to the
//    count on the message row (median of 5),
//  - the time from Esc in the card editor to the sorted list drawn in a store of 1001 cards:
//    two cards are added through A, then the first card is edited --edits N times (21 unless
//    said otherwise), an "M" put before its first line (it then sorts among the M's) and taken
//    out again (it sorts back to the start); the time runs from Esc until the list shows the
//    card in its new place, and the median is reported. That Esc is sent as the unambiguous
//    CSI 27 u of the terminals that report keys that way: a lone ESC byte becomes a key only
//    after 50 ms without a byte after it, which would hide what the program does,
//  - the save time per card of the 1001: S, the pointer on the file, Enter and Enter again to
//    overwrite it, timed from that answer until the file box has its frame back (median of 5),
//  - the bytes a Load of the file of 999 cards sends, from Enter in the file box until the list
//    shows its cards and the message row is clear, in a start of its own,
//  - the print of a card of 60 lines from the card editor to a printer port that is a file:
//    from Alt+P until the file holds the whole printout (median of 5), in a start of its own,
// and at the end, each from a start of its own:
//  - waiting in the card editor on a new card, as for the other places; then a paste of 256
//    characters into its first line, typed, and in a second start bracketed, the time from
//    writing it until its last characters are on screen; Esc stores the card, and Q and Enter
//    written together end the program: the time from writing them to its end,
//  - peak memory with a store of 1001 cards of about 1 KB (LARGE.VLX of 999, two added),
//    beside the bare program's,
//  - the bytes to the terminal side by side with the bare program's for the same screens: the
//    first draw of an empty start (everything until the screen is complete, the program's
//    start-up strings and ncurses' included), a clock tick on its idle main screen (the median
//    of five, and the largest), and the Down keys on the list of 999 cards (moving the pointer,
//    scrolling, and both together). The terminal does not tell the foreground of a blank, which
//    shows only its background: the ncurses program draws a blank between two glyphs of one
//    look in theirs, any other in grey.
// --file-only measures only the figures of the file of 999 cards.
//
// With --long-names N the program's directory also holds N empty files named
// "a long name number 00001.vlx" and so on, each of which needs an alias: the first screen
// then shows what naming such a directory costs (the file box lists it at start).
//
// How to run it: build the project as usual (the benchmark is built by default, never run by
// ctest), then
//     build/bench/vellobox_bench [--seconds N] [--keys] [--long-names N] [--file-only]
//                                [--starts N] [--edits N] [PATH/TO/VELLOBOX.EXE]
// Without a path it runs the VELLOBOX.EXE of its own build tree. The waiting periods last 10 s
// each unless --seconds says otherwise, so a run takes about a minute; --keys lists the
// bytes of every Down key. Home and the Down keys go right after the TIME field has changed, so
// that no clock update falls among them and every key finds the terminal's cursor where the
// previous key left it: the figure is the same from run to run (a pass during which the clock
// changed after all is made again, five times at most). The terminal answers the program's
// device attributes query as a terminal without the kitty keyboard protocol does. With
// VELLOBOX_BENCH_SCREEN set, a wait that gives up also prints the screen it had. The exit
// status is 0 when every figure meets its target, 1 when one misses it, 2 when the run failed.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#ifndef VELLOBOX_EXE_PATH
#define VELLOBOX_EXE_PATH "VELLOBOX.EXE"
#endif
#ifndef VELLOBOX_FLOOR_PATH
#define VELLOBOX_FLOOR_PATH "vellobox_floor"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr double kIdleWakeupsTarget = 2.0;
constexpr double kIdlePercentTarget = 0.05;
constexpr double kStartToFloorTarget = 1.15;
constexpr double kPasteTargetMs = 50.0;
constexpr long kLargePeakTargetKb = 4096;
constexpr int kLargeCardBytes = 1000;
constexpr const char* kLargeFileName = "LARGE.VLX";
constexpr int kSaves = 5;
constexpr double kFirstScreenTargetMs = 10.0;
constexpr double kBytesPerKeyTarget = 150.0;
constexpr std::size_t kFirstDrawTargetBytes = 2500;
constexpr double kTickTargetBytes = 8.0;
constexpr double kFullListKeyTargetBytes = 100.0;
constexpr int kTicks = 5;
constexpr int kCards = 30;
constexpr int kListRows = 8;
constexpr double kLoadedStartTargetRatio = 1.3;
constexpr double kEditSortTargetMs = 5.0;
constexpr double kFindTargetMs = 5.0;
constexpr double kClockLagTargetMs = 30.0;
constexpr int kFinds = 5;
constexpr double kPrintTargetMs = 5.0;
constexpr int kPrints = 5;
constexpr int kPrintLines = 60;
constexpr const char* kPrintFileName = "PRINTED.VLX";
constexpr long kPeakTargetKb = 5000;
constexpr int kFileCards = 999;
constexpr const char* kFileName = "PEOPLE.VLX";
// Down keys on the list of the file: 7 moving the pointer, 40 scrolling.
constexpr int kFileListKeys = 47;

struct Options {
  int seconds = 10;
  bool listKeys = false;
  int longNames = 0;
  bool fileOnly = false;
  int starts = 31;
  int edits = 21;
};

// How a terminal cell is drawn: its colours (-1 the terminal's default) and attributes.
struct Style {
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool operator==(const Style&) const = default;
};

struct TerminalCell {
  char32_t glyph = U' ';
  Style style;
  bool operator==(const TerminalCell&) const = default;
};

// A whole screen as the terminal shows it, row by row.
using Frame = std::vector<TerminalCell>;

// Just enough of an xterm to follow what the programs send: cursor addressing and movement,
// colours and attributes, erasing (in the background drawn with), inserting and deleting,
// repeats, scrolling, with everything else skipped.
class MiniTerminal {
 public:
  MiniTerminal() { clearAll(); }

  // Bytes from the program; answers to its queries go to `replies`.
  void feed(std::string_view bytes, std::string& replies) {
    for (const char ch : bytes) step(static_cast<unsigned char>(ch), replies);
  }

  std::u32string row(int r) const {
    std::u32string text;
    for (const TerminalCell& cell : cells_[r]) text.push_back(cell.glyph);
    return text;
  }
  char32_t at(int r, int c) const { return cells_[r][c].glyph; }
  Frame frame() const {
    Frame all;
    for (const auto& line : cells_) all.insert(all.end(), line.begin(), line.end());
    return all;
  }

 private:
  enum class State { kGround, kEscape, kCsi, kCharset, kString, kStringEscape };

  // An erased cell: a blank in the background drawn with.
  TerminalCell blank() const { return TerminalCell{U' ', Style{-1, pen_.background}}; }

  void clearAll() {
    for (auto& line : cells_) line.fill(blank());
  }

  void step(unsigned char b, std::string& replies) {
    switch (state_) {
      case State::kGround:
        ground(b);
        return;
      case State::kEscape:
        escape(b);
        return;
      case State::kCharset:
        state_ = State::kGround;
        return;
      case State::kString:
        if (b == 0x07) state_ = State::kGround;
        if (b == 0x1b) state_ = State::kStringEscape;
        return;
      case State::kStringEscape:
        state_ = b == '\\' ? State::kGround : State::kString;
        return;
      case State::kCsi:
        if (b >= 0x40 && b <= 0x7e) {
          state_ = State::kGround;
          csi(static_cast<char>(b), replies);
        } else {
          params_.push_back(static_cast<char>(b));
        }
        return;
    }
  }

  void ground(unsigned char b) {
    if (utf8Left_ > 0 && (b & 0xC0) == 0x80) {
      codePoint_ = (codePoint_ << 6) | (b & 0x3F);
      if (--utf8Left_ == 0) put(codePoint_);
      return;
    }
    utf8Left_ = 0;
    if (b == 0x1b) {
      state_ = State::kEscape;
    } else if (b == '\r') {
      column_ = 0;
      wrapPending_ = false;
    } else if (b == '\n') {
      lineFeed();
    } else if (b == '\b') {
      if (column_ > 0) --column_;
      wrapPending_ = false;
    } else if (b == '\t') {
      column_ = std::min(kColumns - 1, (column_ / 8 + 1) * 8);
    } else if (b >= 0xF0) {
      codePoint_ = b & 0x07;
      utf8Left_ = 3;
    } else if (b >= 0xE0) {
      codePoint_ = b & 0x0F;
      utf8Left_ = 2;
    } else if (b >= 0xC0) {
      codePoint_ = b & 0x1F;
      utf8Left_ = 1;
    } else if (b >= 0x20 && b < 0x7f) {
      put(b);
    }
  }

  void escape(unsigned char b) {
    state_ = State::kGround;
    switch (b) {
      case '[':
        state_ = State::kCsi;
        params_.clear();
        return;
      case '(':
      case ')':
      case '*':
      case '+':
        state_ = State::kCharset;
        return;
      case ']':
      case 'P':
      case '_':
      case '^':
        state_ = State::kString;
        return;
      case '7':
        savedRow_ = row_;
        savedColumn_ = column_;
        return;
      case '8':
        row_ = savedRow_;
        column_ = savedColumn_;
        return;
      case 'M':
        if (row_ == top_)
          scrollDown(1);
        else if (row_ > 0)
          --row_;
        return;
      case 'c':
        clearAll();
        row_ = column_ = 0;
        return;
      default:
        return;
    }
  }

  void put(char32_t c) {
    if (wrapPending_) {
      column_ = 0;
      lineFeed();
    }
    cells_[row_][column_] = TerminalCell{c, pen_};
    last_ = c;
    if (column_ == kColumns - 1)
      wrapPending_ = true;
    else
      ++column_;
  }

  void lineFeed() {
    wrapPending_ = false;
    if (row_ == bottom_)
      scrollUp(1);
    else if (row_ < kRows - 1)
      ++row_;
  }

  void scrollUp(int n) {
    for (int i = 0; i < n; ++i) {
      for (int r = top_; r < bottom_; ++r) cells_[r] = cells_[r + 1];
      cells_[bottom_].fill(blank());
    }
  }

  void scrollDown(int n) {
    for (int i = 0; i < n; ++i) {
      for (int r = bottom_; r > top_; --r) cells_[r] = cells_[r - 1];
      cells_[top_].fill(blank());
    }
  }

  std::vector<int> numbers() const {
    std::vector<int> out;
    std::string p = params_;
    if (!p.empty() && (p[0] == '?' || p[0] == '>' || p[0] == '<' || p[0] == '=')) p.erase(0, 1);
    std::stringstream in(p);
    std::string item;
    while (std::getline(in, item, ';')) out.push_back(item.empty() ? 0 : std::atoi(item.c_str()));
    return out;
  }

  void csi(char final, std::string& replies) {
    const std::vector<int> n = numbers();
    const auto arg = [&](std::size_t i, int fallback) {
      return i < n.size() && n[i] != 0 ? n[i] : fallback;
    };
    const bool isPrivate = !params_.empty() && params_[0] == '?';
    const bool marked = !params_.empty() && std::strchr("?<=>", params_[0]) != nullptr;
    // Colours and attributes leave a wrap that is due where it is.
    if (final != 'm') wrapPending_ = false;
    switch (final) {
      case 'H':
      case 'f':
        row_ = std::clamp(arg(0, 1) - 1, 0, kRows - 1);
        column_ = std::clamp(arg(1, 1) - 1, 0, kColumns - 1);
        break;
      case 'A':
        row_ = std::max(0, row_ - arg(0, 1));
        break;
      case 'B':
        row_ = std::min(kRows - 1, row_ + arg(0, 1));
        break;
      case 'C':
        column_ = std::min(kColumns - 1, column_ + arg(0, 1));
        break;
      case 'D':
        column_ = std::max(0, column_ - arg(0, 1));
        break;
      case 'G':
      case '`':
        column_ = std::clamp(arg(0, 1) - 1, 0, kColumns - 1);
        break;
      case 'd':
        row_ = std::clamp(arg(0, 1) - 1, 0, kRows - 1);
        break;
      case 'J':
        eraseDisplay(n.empty() ? 0 : n[0]);
        break;
      case 'K':
        eraseLine(n.empty() ? 0 : n[0]);
        break;
      case 'X':
        for (int i = 0; i < arg(0, 1) && column_ + i < kColumns; ++i)
          cells_[row_][column_ + i] = blank();
        break;
      case 'P': {
        auto& line = cells_[row_];
        const int count = std::min(arg(0, 1), kColumns - column_);
        std::copy(line.begin() + column_ + count, line.end(), line.begin() + column_);
        std::fill(line.end() - count, line.end(), blank());
        break;
      }
      case '@': {
        auto& line = cells_[row_];
        const int count = std::min(arg(0, 1), kColumns - column_);
        std::copy_backward(line.begin() + column_, line.end() - count, line.end());
        std::fill(line.begin() + column_, line.begin() + column_ + count, blank());
        break;
      }
      case 'L':
        if (row_ >= top_ && row_ <= bottom_) {
          const int keep = top_;
          top_ = row_;
          scrollDown(arg(0, 1));
          top_ = keep;
        }
        break;
      case 'M':
        if (row_ >= top_ && row_ <= bottom_) {
          const int keep = top_;
          top_ = row_;
          scrollUp(arg(0, 1));
          top_ = keep;
        }
        break;
      case 'S':
        scrollUp(arg(0, 1));
        break;
      case 'T':
        scrollDown(arg(0, 1));
        break;
      case 'b':
        for (int i = 0; i < arg(0, 1); ++i) put(last_);
        break;
      case 'm':
        if (!marked) attributes(n);
        break;
      case 'r':
        top_ = std::clamp(arg(0, 1) - 1, 0, kRows - 1);
        bottom_ = std::clamp(arg(1, kRows) - 1, top_, kRows - 1);
        row_ = column_ = 0;
        break;
      case 'c':
        // Primary device attributes: a VT220-class terminal without the kitty keyboard
        // protocol, which does not answer the flags query either.
        if (!isPrivate && (n.empty() || n[0] == 0)) replies += "\x1b[?62;c";
        break;
      default:
        break;
    }
  }

  void eraseDisplay(int mode) {
    if (mode == 2 || mode == 3) {
      clearAll();
      return;
    }
    if (mode == 0) {
      eraseLine(0);
      for (int r = row_ + 1; r < kRows; ++r) cells_[r].fill(blank());
    } else {
      eraseLine(1);
      for (int r = 0; r < row_; ++r) cells_[r].fill(blank());
    }
  }

  void eraseLine(int mode) {
    auto& line = cells_[row_];
    if (mode == 0) std::fill(line.begin() + column_, line.end(), blank());
    if (mode == 1) std::fill(line.begin(), line.begin() + column_ + 1, blank());
    if (mode == 2) line.fill(blank());
  }

  void attributes(const std::vector<int>& n) {
    if (n.empty()) pen_ = Style{};
    for (std::size_t i = 0; i < n.size(); ++i) {
      const int code = n[i];
      if (code == 0) {
        pen_ = Style{};
      } else if (code == 1 || code == 22) {
        pen_.bold = code == 1;
      } else if (code == 5 || code == 25) {
        pen_.blink = code == 5;
      } else if (code == 7 || code == 27) {
        pen_.reverse = code == 7;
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
      }
    }
  }

  std::array<std::array<TerminalCell, kColumns>, kRows> cells_{};
  Style pen_;
  State state_ = State::kGround;
  std::string params_;
  int row_ = 0, column_ = 0, savedRow_ = 0, savedColumn_ = 0;
  int top_ = 0, bottom_ = kRows - 1;
  bool wrapPending_ = false;
  char32_t last_ = U' ';
  char32_t codePoint_ = 0;
  int utf8Left_ = 0;
};

bool contains(const std::u32string& row, std::u32string_view text) {
  return row.find(text) != std::u32string::npos;
}

std::u32string ascii(std::string_view text) {
  return std::u32string(text.begin(), text.end());
}

// The main screen is complete when the frame and both boxes are closed, every status label is
// there and every status value has been written, the clock included.
bool mainScreenComplete(const MiniTerminal& t) {
  if (t.at(12, 5) != U'╔' || t.at(12, 74) != U'╗' || t.at(22, 5) != U'╚' || t.at(22, 74) != U'╝')
    return false;
  if (t.at(5, 7) != U'┌' || t.at(5, 72) != U'┐' || t.at(14, 7) != U'└' || t.at(14, 72) != U'┘')
    return false;
  for (int r = 13; r <= 21; ++r)
    if (t.at(r, 5) != U'║' || t.at(r, 74) != U'║') return false;
  static constexpr std::u32string_view kLabels[] = {U" PATH:", U"SAVED:", U" SIZE:", U"CARDS:",
                                                    U" FREE:", U" TIME:", U" DATE:"};
  for (int i = 0; i < 7; ++i)
    if (t.row(15 + i).substr(7, 6) != kLabels[i]) return false;
  const std::u32string time = t.row(20).substr(14, 11);
  return t.at(15, 14) != U' ' && t.at(16, 14) != U' ' && t.at(17, 14) != U' ' &&
         t.at(18, 14) != U' ' && t.at(19, 14) != U' ' && t.at(21, 14) != U' ' &&
         (time.ends_with(U"AM") || time.ends_with(U"PM")) && contains(t.row(21), U",");
}

// The CARDS field of the status panel, without its blanks.
std::u32string cardsField(const MiniTerminal& t) {
  std::u32string value = t.row(18).substr(13, 30);
  value.erase(0, value.find_first_not_of(U' '));
  value.erase(value.find_last_not_of(U' ') + 1);
  return value;
}

std::u32string timeField(const MiniTerminal& t) {
  return t.row(20).substr(14, 11);
}

// Whether the card list shows the window from card `top` (0-based) with the pointer on window
// row `row`: every number (its last three digits, as the list shows them), the pointer column
// and every title of the eight rows. `titles` are the first lines of the cards in store order.
bool cardListShows(const MiniTerminal& t, const std::vector<std::string>& titles, int top,
                   int row) {
  for (int r = 0; r < kListRows; ++r) {
    const std::u32string line = t.row(6 + r);
    const std::string number = "   " + std::to_string(top + r + 1);
    if (line.substr(8, 3) != ascii(number.substr(number.size() - 3))) return false;
    if (line[12] != (r == row ? U'►' : U' ')) return false;
    const auto index = static_cast<std::size_t>(top + r);
    std::string title = index < titles.size() ? titles[index].substr(0, 40) : std::string();
    title.resize(40, ' ');
    if (line.substr(14, 40) != ascii(title)) return false;
  }
  return true;
}

struct Child {
  pid_t pid = -1;
  int master = -1;
  Clock::time_point started;
  std::size_t received = 0;  // bytes the program wrote to the terminal so far
};

// Keeps reading the terminal until `done` holds or the time is up; false on time-out or when
// the program has gone.
template <class Done>
bool pump(Child& child, MiniTerminal& terminal, Clock::time_point until, Done done) {
  for (;;) {
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{child.master, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
    if (ready <= 0) continue;
    char buffer[8192];
    const ssize_t n = ::read(child.master, buffer, sizeof buffer);
    if (n <= 0) {
      // The terminal is closed: what is left to wait for, such as the program's end, comes
      // without bytes.
      while (!done()) {
        if (Clock::now() >= until) return false;
        ::usleep(200);
      }
      return true;
    }
    child.received += static_cast<std::size_t>(n);
    std::string replies;
    terminal.feed(std::string_view(buffer, static_cast<std::size_t>(n)), replies);
    if (!replies.empty() && ::write(child.master, replies.data(), replies.size()) < 0) return false;
  }
}

// `pump`, saying on the error stream what it was waiting for when it gives up.
template <class Done>
bool waitFor(Child& child, MiniTerminal& terminal, int milliseconds, const std::string& what,
             Done done) {
  if (pump(child, terminal, Clock::now() + std::chrono::milliseconds(milliseconds), done))
    return true;
  std::fprintf(stderr, "gave up after %d ms waiting for %s\n", milliseconds, what.c_str());
  if (std::getenv("VELLOBOX_BENCH_SCREEN") != nullptr)
    for (int r = 0; r < kRows; ++r) {
      std::string line;
      for (const char32_t c : terminal.row(r)) line += c < 128 ? static_cast<char>(c) : '#';
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  return false;
}

// Reads until the program has written nothing for `quietMs`, at most `limitMs` long, so that
// a key's bytes are all counted before the next key goes.
void drain(Child& child, MiniTerminal& terminal, int quietMs, int limitMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    const std::size_t before = child.received;
    const auto quietEnd = std::min(until, Clock::now() + std::chrono::milliseconds(quietMs));
    pump(child, terminal, quietEnd, [&] { return child.received != before; });
    if (child.received == before || Clock::now() >= until) return;
  }
}

void type(const Child& child, std::string_view keys) {
  if (::write(child.master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    throw std::runtime_error("cannot type");
}

// Starts `executable` in `directory` in a pseudo-terminal of 80 x 25, with `arguments` on its
// command line.
Child launchIn(const std::filesystem::path& directory, const char* executable,
               const std::vector<std::string>& arguments,
               const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  winsize size{};
  size.ws_row = kRows;
  size.ws_col = kColumns;
  std::vector<char*> argv{const_cast<char*>(executable)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  Child child;
  child.started = Clock::now();
  child.pid = forkpty(&child.master, nullptr, nullptr, &size);
  if (child.pid < 0) throw std::runtime_error("forkpty failed");
  if (child.pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(127);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    // The record of rescue files stays in the benchmark's directory, not the user's.
    setenv("XDG_STATE_HOME", (directory / "state").c_str(), 1);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    execv(executable, argv.data());
    _exit(127);
  }
  return child;
}

// The program, started from its directory.
Child launch(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
             const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  return launchIn(directory, "./VELLOBOX.EXE", arguments, environment);
}

// Ends a program still running: SIGTERM, reading what it writes meanwhile, and SIGKILL if it
// has not gone within two seconds.
void stop(Child& child, MiniTerminal& terminal) {
  if (child.pid > 0) {
    int status = 0;
    kill(child.pid, SIGTERM);
    const auto until = Clock::now() + std::chrono::seconds(2);
    bool gone = false;
    while (!(gone = waitpid(child.pid, &status, WNOHANG) == child.pid) && Clock::now() < until) {
      // Once the program has closed the terminal a read fails at once: wait a little instead.
      pump(child, terminal, std::min(until, Clock::now() + std::chrono::milliseconds(10)),
           [] { return false; });
      ::usleep(200);
    }
    if (!gone) {
      std::fprintf(stderr, "the program did not end within 2 s of SIGTERM: killed\n");
      kill(child.pid, SIGKILL);
      waitpid(child.pid, &status, 0);
    }
    child.pid = -1;
  }
  if (child.master >= 0) close(child.master);
  child.master = -1;
}

// A program ended from outside with cards changed leaves them in a rescue file in its
// directory, which later starts would tell of: removed, so that every start finds the same.
void removeRescueFiles(const std::filesystem::path& directory) {
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    if (entry.path().filename().string().starts_with("VBRESCU")) std::filesystem::remove(entry);
}

std::string cardTitle(int number) {
  char text[24];
  std::snprintf(text, sizeof text, "Card %02d", number);
  return text;
}

// Adds one-line cards with the given titles through the card editor: A opens a new card, its
// first line is typed, Esc stores it. The store held `before` cards.
bool addCards(Child& child, MiniTerminal& terminal, const std::vector<std::string>& titles,
              int before) {
  int count = before;
  for (const std::string& title : titles) {
    type(child, "a");
    if (!waitFor(child, terminal, 5000,
                 "the card editor (\"<Alt> line menu\" on row 16) for " + title,
                 [&] { return contains(terminal.row(16), U"<Alt> line menu"); }))
      return false;
    type(child, title);
    if (!waitFor(child, terminal, 5000, "\"" + title + "\" on the editor's first line",
                 [&] { return terminal.row(6).substr(14, title.size()) == ascii(title); }))
      return false;
    type(child, "\x1b");
    const std::u32string expected = ascii(std::to_string(++count));
    if (!waitFor(child, terminal, 5000,
                 "CARDS: " + std::to_string(count) + " after storing " + title,
                 [&] { return cardsField(terminal) == expected; }))
      return false;
  }
  return true;
}

// One pass over a list of cards whose first lines are `titles`: Home, then `keys` Down keys one
// at a time, all after one change of the TIME field and before the next. The bytes of each Down
// key, the first kListRows - 1 moving the pointer and the rest scrolling; nothing when a wait
// gave up. `clockChanged` tells that the TIME field changed during the pass, which then counts
// for nothing.
std::optional<std::vector<std::size_t>> walkList(Child& child, MiniTerminal& terminal,
                                                 const std::vector<std::string>& titles, int keys,
                                                 bool& clockChanged, std::vector<Frame>& frames) {
  frames.clear();
  clockChanged = false;
  const std::u32string before = timeField(terminal);
  if (!waitFor(child, terminal, 3000, "the TIME field to change",
               [&] { return timeField(terminal) != before; }))
    return std::nullopt;
  drain(child, terminal, 5, 200);
  const std::u32string second = timeField(terminal);
  type(child, "\x1b[H");
  if (!waitFor(child, terminal, 2000, "Home to show cards 1 to 8 with the pointer on row 0",
               [&] { return cardListShows(terminal, titles, 0, 0); }))
    return std::nullopt;
  // The list may show that already (what Home changes is then only the message row), and the
  // program answers a key only after its next reading of the clock, which waits for the next
  // hundredth of a second: what Home sends has all come once 20 ms passed without a byte.
  drain(child, terminal, 20, 300);
  frames.push_back(terminal.frame());
  std::vector<std::size_t> perKey;
  int top = 0;
  int row = 0;
  for (int key = 0; key < keys; ++key) {
    if (row < kListRows - 1)
      ++row;
    else
      ++top;
    const std::size_t start = child.received;
    type(child, "\x1b[B");
    char what[96];
    std::snprintf(what, sizeof what, "Down to show cards %d to %d with the pointer on row %d",
                  top + 1, top + kListRows, row);
    if (!waitFor(child, terminal, 2000, what,
                 [&] { return cardListShows(terminal, titles, top, row); }))
      return std::nullopt;
    drain(child, terminal, 5, 200);
    perKey.push_back(child.received - start);
    frames.push_back(terminal.frame());
  }
  clockChanged = timeField(terminal) != second;
  return perKey;
}

double mean(const std::vector<std::size_t>& values, std::size_t from, std::size_t to) {
  if (to <= from) return 0.0;
  std::size_t sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += values[i];
  return static_cast<double>(sum) / static_cast<double>(to - from);
}

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

std::string statusField(pid_t pid, std::string_view name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(name)) return line.substr(line.find_first_not_of(" \t", name.size()));
  return "?";
}

// Processor time the program has used so far, in ms (the kernel's count of its time on a
// processor), or -1 when it cannot be read.
double processorMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = -1;
  in >> ns;
  return ns < 0 ? -1.0 : static_cast<double>(ns) / 1e6;
}

// VmHWM in kB, or -1 when it cannot be read.
long peakKb(pid_t pid) {
  const std::string field = statusField(pid, "VmHWM:");
  return field == "?" ? -1 : std::atol(field.c_str());
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void verdict(bool& allMet, bool met) {
  if (!met) allMet = false;
  std::printf("  %s\n", met ? "met" : "MISSED");
}

// One pass over a list: the screens (the list after Home, then after each key) and the bytes of
// each key.
struct ListWalk {
  std::vector<Frame> frames;
  std::vector<std::size_t> bytes;
};

// Walks a list, again when the clock changed during a pass (five passes at most), and prints
// the bytes per Down key beside the target: false when the list could not be walked. The
// screens of the pass, the list after Home and after each key, and the bytes of its keys are
// kept in `walk`.
bool reportDownBytes(Child& child, MiniTerminal& terminal, const std::vector<std::string>& titles,
                     int keys, const char* label, bool listKeys, bool& allMet, ListWalk& walk) {
  std::optional<std::vector<std::size_t>> perKey;
  for (int pass = 0; pass < 5; ++pass) {
    bool clockChanged = false;
    perKey = walkList(child, terminal, titles, keys, clockChanged, walk.frames);
    if (!perKey) return false;
    if (!clockChanged) break;
    perKey.reset();
  }
  if (!perKey) {
    std::fprintf(stderr, "the clock changed during each of 5 passes over the %s\n", label);
    return false;
  }
  const std::vector<std::size_t>& bytes = *perKey;
  walk.bytes = bytes;
  const std::size_t moves = kListRows - 1;
  if (listKeys) {
    std::printf("bytes of each Down key, %s (%zu moving the pointer, then scrolling):", label,
                moves);
    for (const std::size_t n : bytes) std::printf(" %zu", n);
    std::printf("\n");
  }
  // The figure for all keys says how many there were.
  const struct {
    const char* what;
    std::size_t from, to;
    bool countsKeys;
  } parts[] = {{"moving", 0, moves, false},
               {"scrolling", moves, bytes.size(), false},
               {"together", 0, bytes.size(), true}};
  for (const auto& part : parts) {
    const double average = mean(bytes, part.from, part.to);
    std::printf("%-27s%8.1f B    target: at most %.0f B a key",
                (std::string(label) + " Down, " + part.what).c_str(), average, kBytesPerKeyTarget);
    if (part.countsKeys) std::printf(" (%zu keys)", bytes.size());
    verdict(allMet, average <= kBytesPerKeyTarget);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The bytes to the terminal, beside a bare ncurses program drawing the same screens

// What a process costs while it waits: wake-ups (voluntary context switches) per second and
// processor time as a percentage of one core, both read from /proc over the measuring period.
struct Idle {
  double wakeupsPerSecond = 0.0;
  double percent = 0.0;
};

// The bare ncurses program on one screen, waiting for a key as an idle program does: its idle
// figures and its peak memory, for the table beside the program's.
struct FloorIdle {
  Idle idle;
  long peakKb = -1;
};

// The figures the comparison takes: the first draw of an empty start, clock ticks on its idle
// main screen and the Down keys on the list of 999 cards, with the screens they showed.
struct Traffic {
  std::optional<std::size_t> firstDraw;
  std::vector<std::size_t> ticks;
  // The first screen, the screen after the tick before the counted ones, then after each of
  // those.
  std::vector<Frame> startFrames;
  ListWalk fileWalk;
  std::optional<FloorIdle> floorIdle;
};

constexpr std::string_view kFloorMark = "\x1b_vellobox floor\x1b\\";

// What a cell shows: a blank only its background and reverse video.
TerminalCell visible(TerminalCell cell) {
  if (cell.glyph == U' ' && !cell.style.reverse) cell.style = Style{7, cell.style.background};
  return cell;
}

// Waits for `count` clock ticks after the next one, each the TIME field changing on the idle
// main screen, and keeps the bytes of each and the screens.
bool measureClockTicks(Child& child, MiniTerminal& terminal, int count, Traffic& traffic) {
  for (int tick = 0; tick <= count; ++tick) {
    const std::u32string before = timeField(terminal);
    const std::size_t start = child.received;
    if (!waitFor(child, terminal, 3000, "the TIME field to change",
                 [&] { return timeField(terminal) != before; }))
      return false;
    drain(child, terminal, 5, 200);
    if (tick > 0) traffic.ticks.push_back(child.received - start);
    traffic.startFrames.push_back(terminal.frame());
  }
  return true;
}

// The host's local time of day now, in milliseconds.
double localMsOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
  return seconds * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The TIME field ("hh:mm:ss AM") as seconds of the day, or -1.
int shownSecondOfDay(const std::u32string& field) {
  std::string text;
  for (const char32_t c : field) text += c < 128 ? static_cast<char>(c) : '?';
  int hour = 0, minute = 0, second = 0;
  char half[3] = {};
  if (std::sscanf(text.c_str(), "%d:%d:%d %2s", &hour, &minute, &second, half) != 4) return -1;
  hour %= 12;
  if (half[0] == 'P') hour += 12;
  return (hour * 60 + minute) * 60 + second;
}

// How late the TIME field turns on the idle main screen, against the host's time rounded to the
// nearest second (the program's clock starts as the host's): over `seconds`, each change of the
// field as it reaches the terminal, from the moment the rounded host time turned to the value
// shown (half a second before it). Median and worst, in milliseconds.
bool measureClockLag(Child& child, MiniTerminal& terminal, int seconds, bool& allMet) {
  std::vector<double> lags;
  std::u32string last = timeField(terminal);
  pump(child, terminal, Clock::now() + std::chrono::seconds(seconds), [&] {
    const std::u32string now = timeField(terminal);
    if (now == last) return false;
    last = now;
    const int shown = shownSecondOfDay(now);
    if (shown < 0) return false;
    constexpr double kDayMs = 86'400'000.0;
    double lag = localMsOfDay() - (shown * 1000.0 - 500.0);
    if (lag > kDayMs / 2) lag -= kDayMs;
    if (lag < -kDayMs / 2) lag += kDayMs;
    lags.push_back(lag);
    return false;
  });
  if (lags.empty()) {
    std::fprintf(stderr, "the TIME field did not change in %d s\n", seconds);
    return false;
  }
  const double worst = *std::max_element(lags.begin(), lags.end());
  const double earliest = *std::min_element(lags.begin(), lags.end());
  std::printf(
      "%-27s%8.1f ms   target: under %.0f ms (median of %zu changes over %d s; worst %.1f ms, "
      "earliest %.1f ms)",
      "clock lag", median(lags), kClockLagTargetMs, lags.size(), seconds, worst, earliest);
  verdict(allMet, median(lags) < kClockLagTargetMs && earliest > -kClockLagTargetMs);
  return true;
}

// Writes screens in the form the bare ncurses program reads.
void writeFloorScreens(const std::filesystem::path& path, const std::vector<Frame>& frames) {
  std::ofstream out(path);
  for (const Frame& frame : frames) {
    for (int r = 0; r < kRows; ++r) {
      Style previous;
      const auto at = [&](int c) {
        return visible(frame[static_cast<std::size_t>(r * kColumns + c)]);
      };
      for (int c = 0; c < kColumns; ++c) {
        TerminalCell cell = at(c);
        // The terminal does not tell a blank's foreground. Between two glyphs of one look it
        // is theirs, as a program writes the words of a text in one colour; else grey.
        if (cell.glyph == U' ' && !cell.style.reverse && c > 0) {
          int next = c + 1;
          while (next < kColumns && at(next).glyph == U' ' &&
                 at(next).style.background == cell.style.background)
            ++next;
          if (previous.background == cell.style.background && next < kColumns &&
              at(next).style == previous)
            cell.style = previous;
        }
        previous = cell.style;
        const Style& style = cell.style;
        out << static_cast<unsigned long>(cell.glyph) << ','
            << (style.foreground < 0 ? 7 : style.foreground) << ','
            << (style.background < 0 ? 0 : style.background) << ','
            << ((style.bold ? 1 : 0) | (style.blink ? 2 : 0) | (style.reverse ? 4 : 0))
            << (c + 1 < kColumns ? " " : "\n");
      }
    }
  }
}

// Runs the bare ncurses program on `frames` in a pseudo-terminal of 80 x 25 like the one the
// program has (xterm-256color, a UTF-8 locale) and gives the bytes it sent for each screen;
// nothing when it failed or, read back by the terminal emulator, showed something else.
std::optional<std::vector<std::size_t>> floorBytes(const std::filesystem::path& directory,
                                                   const std::vector<Frame>& frames) {
  const std::filesystem::path path = directory / "floor-screens.txt";
  writeFloorScreens(path, frames);
  const Child child = launchIn(directory, VELLOBOX_FLOOR_PATH, {path.string()});
  std::string output;
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < until) {
    pollfd p{child.master, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[8192];
    const ssize_t n = ::read(child.master, buffer, sizeof buffer);
    if (n <= 0) break;  // the program has ended and closed the terminal
    output.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  if (waitpid(child.pid, &status, WNOHANG) != child.pid) {
    kill(child.pid, SIGKILL);
    waitpid(child.pid, &status, 0);
  }
  close(child.master);
  std::vector<std::size_t> bytes;
  MiniTerminal terminal;
  std::string replies;
  std::size_t from = 0;
  for (std::size_t at = output.find(kFloorMark);
       at != std::string::npos && bytes.size() < frames.size();
       at = output.find(kFloorMark, from)) {
    bytes.push_back(at - from);
    terminal.feed(std::string_view(output).substr(from, at - from), replies);
    from = at + kFloorMark.size();
    const Frame shown = terminal.frame();
    const Frame& wanted = frames[bytes.size() - 1];
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (visible(shown[i]) == visible(wanted[i])) continue;
      std::fprintf(stderr, "the bare ncurses program's screen %zu differs at row %zu, column %zu\n",
                   bytes.size() - 1, i / kColumns, i % kColumns);
      return std::nullopt;
    }
  }
  if (bytes.size() != frames.size()) {
    std::fprintf(stderr, "the bare ncurses program drew %zu of %zu screens\n", bytes.size(),
                 frames.size());
    return std::nullopt;
  }
  return bytes;
}

long long voluntarySwitches(pid_t pid) {
  const std::string field = statusField(pid, "voluntary_ctxt_switches:");
  return field == "?" ? -1 : std::atoll(field.c_str());
}

Idle measureIdle(Child& child, MiniTerminal& terminal, int seconds) {
  const long long switchesBefore = voluntarySwitches(child.pid);
  const double processorBefore = processorMs(child.pid);
  const auto start = Clock::now();
  pump(child, terminal, start + std::chrono::seconds(seconds), [] { return false; });
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  Idle idle;
  idle.wakeupsPerSecond = static_cast<double>(voluntarySwitches(child.pid) - switchesBefore) / wall;
  idle.percent = (processorMs(child.pid) - processorBefore) / 10.0 / wall;
  return idle;
}

std::optional<FloorIdle> measureFloorIdle(const std::filesystem::path& directory,
                                          const Frame& frame, int seconds) {
  const std::filesystem::path path = directory / "floor-idle.txt";
  writeFloorScreens(path, {frame});
  MiniTerminal terminal;
  Child child = launchIn(directory, VELLOBOX_FLOOR_PATH, {"--wait", path.string()});
  if (!waitFor(child, terminal, 10'000, "the bare ncurses program's screen", [&] {
        const Frame shown = terminal.frame();
        for (std::size_t i = 0; i < shown.size(); ++i)
          if (!(visible(shown[i]) == visible(frame[i]))) return false;
        return true;
      })) {
    stop(child, terminal);
    return std::nullopt;
  }
  drain(child, terminal, 20, 500);
  FloorIdle figures;
  figures.idle = measureIdle(child, terminal, seconds);
  figures.peakKb = peakKb(child.pid);
  type(child, "x");
  int status = 0;
  if (waitFor(child, terminal, 5000, "the bare ncurses program to end after a key",
              [&] { return waitpid(child.pid, &status, WNOHANG) == child.pid; }))
    child.pid = -1;
  stop(child, terminal);
  return figures;
}

// One line of the idle table: the program's figures at one place beside the floor's.
void reportIdle(const char* place, const Idle& ours, const FloorIdle& floor, bool& allMet) {
  std::printf(
      "%-27s%6.2f /s %7.3f %%   bare ncurses %.2f /s %.3f %%   target: at most %.0f /s, "
      "%.2f %%",
      place, ours.wakeupsPerSecond, ours.percent, floor.idle.wakeupsPerSecond, floor.idle.percent,
      kIdleWakeupsTarget, kIdlePercentTarget);
  verdict(allMet,
          ours.wakeupsPerSecond <= kIdleWakeupsTarget && ours.percent <= kIdlePercentTarget);
}

std::string count(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The side-by-side table: each figure of the program, the bare ncurses program's for the same
// screens, and the target.
bool reportTraffic(const std::filesystem::path& directory, const Traffic& traffic, bool& allMet) {
  std::printf("bytes to the terminal      VELLOBOX  bare ncurses\n");
  const auto line = [](const char* label, const std::string& ours, const std::string& floor) {
    std::printf("%-27s%8s  %12s", label, ours.c_str(), floor.c_str());
  };
  if (traffic.firstDraw) {
    const std::optional<std::vector<std::size_t>> floor =
        floorBytes(directory, traffic.startFrames);
    if (!floor) return false;
    line("first draw", std::to_string(*traffic.firstDraw), std::to_string((*floor)[0]));
    std::printf("   target: at most %zu B", kFirstDrawTargetBytes);
    verdict(allMet, *traffic.firstDraw <= kFirstDrawTargetBytes);
    std::vector<double> ours(traffic.ticks.begin(), traffic.ticks.end());
    std::vector<double> theirs(floor->begin() + 2, floor->end());
    line("clock tick", count(median(ours), 1), count(median(theirs), 1));
    std::printf("   target: at most %.0f B (median of %zu ticks; largest %.0f and %.0f)",
                kTickTargetBytes, ours.size(), *std::max_element(ours.begin(), ours.end()),
                *std::max_element(theirs.begin(), theirs.end()));
    verdict(allMet, median(ours) <= kTickTargetBytes);
  }
  if (!traffic.fileWalk.frames.empty()) {
    const std::optional<std::vector<std::size_t>> floor =
        floorBytes(directory, traffic.fileWalk.frames);
    if (!floor) return false;
    const std::vector<std::size_t> theirs(floor->begin() + 1, floor->end());
    const std::vector<std::size_t>& ours = traffic.fileWalk.bytes;
    const std::size_t moves = kListRows - 1;
    line("999 cards, Down, moving", count(mean(ours, 0, moves), 1),
         count(mean(theirs, 0, moves), 1));
    std::printf("\n");
    line("999 cards, Down, scrolling", count(mean(ours, moves, ours.size()), 1),
         count(mean(theirs, moves, theirs.size()), 1));
    std::printf("\n");
    const double together = mean(ours, 0, ours.size());
    line("999 cards, Down, together", count(together, 1), count(mean(theirs, 0, theirs.size()), 1));
    std::printf("   target: at most %.0f B a key (%zu keys)", kFullListKeyTargetBytes, ours.size());
    verdict(allMet, together <= kFullListKeyTargetBytes);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The address file of 999 cards

// The collating comparison of the program's sort: a to z count as A to Z, every other byte as
// itself, and a text that is the start of another comes first.
bool sortsBefore(std::string_view a, std::string_view b) {
  const auto collate = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? u - 32 : static_cast<int>(u);
  };
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i)
    if (collate(a[i]) != collate(b[i])) return collate(a[i]) < collate(b[i]);
  return a.size() < b.size();
}

std::string firstLine(const std::string& card) {
  return card.substr(0, card.find("\r\n"));
}

std::vector<std::string> titlesOf(const std::vector<std::string>& cards) {
  std::vector<std::string> titles;
  for (const std::string& card : cards) titles.push_back(firstLine(card));
  return titles;
}

// `count` cards of an address book, each its lines with CR LF after every one and one more CR
// LF: a name, a street, a town, numbers, an address and a note, about 200 bytes a card. Every
// name is different, so the sorted order is the only order; the cards are returned sorted, as
// the program saves them.
std::vector<std::string> makeCards(int count) {
  static constexpr const char* kSurnames[] = {
      "Abbott",    "Adler",    "Baker",     "Barrett",  "Becker",    "Bishop",  "Brandt",
      "Carter",    "Castillo", "Chen",      "Clarke",   "Dawson",    "Delgado", "Dunn",
      "Eastwood",  "Ellis",    "Engel",     "Fischer",  "Fleming",   "Foster",  "Garcia",
      "Gibson",    "Graham",   "Hartmann",  "Hayes",    "Hoffmann",  "Hughes",  "Ingram",
      "Jensen",    "Johnson",  "Kaiser",    "Keller",   "Klein",     "Lambert", "Larsen",
      "Lindqvist", "Marsh",    "Meyer",     "Morgan",   "Murphy",    "Nash",    "Neumann",
      "Novak",     "O'Brien",  "Olsen",     "Owens",    "Palmer",    "Parker",  "Peters",
      "Quinn",     "Ramirez",  "Reed",      "Richter",  "Russo",     "Schmidt", "Schneider",
      "Shaw",      "Sullivan", "Taylor",    "Thornton", "Underwood", "Vogel",   "Wagner",
      "Walsh",     "Weber",    "Whitfield", "Wright",   "Young",     "Zeller",  "Zimmermann"};
  static constexpr const char* kFirstNames[] = {
      "Alice",  "Anna",  "Ben",    "Bernd",  "Carla", "Clara", "David",  "Elena",
      "Emil",   "Fiona", "Frank",  "George", "Greta", "Hans",  "Heidi",  "Irene",
      "Ivan",   "Jack",  "Julia",  "Karin",  "Klaus", "Lena",  "Leo",    "Maria",
      "Martin", "Nils",  "Nora",   "Olga",   "Oscar", "Paul",  "Petra",  "Rita",
      "Robert", "Sam",   "Sophie", "Tanja",  "Uwe",   "Vera",  "Walter", "Yvonne"};
  static constexpr const char* kStreets[] = {"Elm",    "Oak",    "Maple",  "Station", "Church",
                                             "Mill",   "High",   "Park",   "Lake",    "Bridge",
                                             "Garden", "Market", "King's", "Queen's", "Meadow"};
  static constexpr const char* kStreetKinds[] = {"Street", "Road", "Lane",
                                                 "Avenue", "Way",  "Close"};
  static constexpr const char* kTowns[] = {"Springfield", "Riverton", "Lakewood", "Fairview",
                                           "Greenville",  "Kingston", "Milton",   "Ashford",
                                           "Bradley",     "Clifton",  "Dover",    "Easton"};
  static constexpr const char* kDomains[] = {"mail.example", "post.example", "web.example"};
  static constexpr const char* kCompanies[] = {"Hartley & Sons Ltd.", "Northern Freight Co.",
                                               "City Library",        "Riverside Dental Practice",
                                               "Baker Street Garage", "Greenfield Primary School"};
  static constexpr const char* kNotes[] = {
      "Birthday 14 March, send a card", "Met at the trade fair in 1991",
      "Prefers calls after 6 pm",       "Christmas card list",
      "Owes me a book: The Long Walk",  "Spare key for the allotment shed"};
  constexpr int kSurnameCount = static_cast<int>(std::size(kSurnames));
  constexpr int kFirstNameCount = static_cast<int>(std::size(kFirstNames));
  std::uint32_t seed = 20240611;
  const auto next = [&seed](int below) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(below));
  };
  const auto digits = [&next](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += static_cast<char>('0' + next(10));
    return text;
  };
  std::vector<bool> used(static_cast<std::size_t>(kSurnameCount * kFirstNameCount), false);
  std::vector<std::string> cards;
  while (static_cast<int>(cards.size()) < count) {
    const int pair = next(kSurnameCount * kFirstNameCount);
    if (used[static_cast<std::size_t>(pair)]) continue;
    used[static_cast<std::size_t>(pair)] = true;
    const std::string surname = kSurnames[pair / kFirstNameCount];
    const std::string firstName = kFirstNames[pair % kFirstNameCount];
    std::string mailName;
    for (const char c : firstName + "." + surname)
      if (c != '\'') mailName += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<std::string> lines = {
        surname + ", " + firstName,
        std::to_string(1 + next(199)) + " " + kStreets[next(std::size(kStreets))] + " " +
            kStreetKinds[next(std::size(kStreetKinds))],
        digits(5) + " " + kTowns[next(std::size(kTowns))],
        "Tel. (0" + digits(3) + ") " + digits(3) + "-" + digits(4),
        "Mobile 07" + digits(3) + " " + digits(6),
        mailName + "@" + kDomains[next(std::size(kDomains))],
        "Fax (0" + digits(3) + ") " + digits(3) + "-" + digits(4),
        std::string("Works at ") + kCompanies[next(std::size(kCompanies))],
        kNotes[next(std::size(kNotes))]};
    std::string card;
    for (const std::string& line : lines) card += line + "\r\n";
    cards.push_back(card + "\r\n");
  }
  std::sort(cards.begin(), cards.end(), sortsBefore);
  return cards;
}

// The window the program shows after placing the list on card `index` of `count`: the card on
// the fifth row where the store allows, the window stopping at the last card.
void placeOnCard(int index, int count, int& top, int& row) {
  if (index <= 7) {
    top = 0;
    row = index;
    return;
  }
  row = 4;
  top = index - 4;
  while (top > count - kListRows) {
    --top;
    ++row;
  }
}

// Whether the card list shows the first cards, the pointer on the first, and CARDS the count.
bool loadedScreen(const MiniTerminal& t, const std::vector<std::string>& titles) {
  return mainScreenComplete(t) && cardsField(t) == ascii(std::to_string(titles.size())) &&
         cardListShows(t, titles, 0, 0);
}

struct StartTimes {
  double wallMs;
  double processorMs;
  Frame frame;  // the first complete screen
};

// One start to the first complete screen, of the program with the file named on the command
// line or without, or of the bare ncurses program drawing that screen from `floorScreens`;
// nothing when the screen did not come within 10 s.
std::optional<StartTimes> timeStart(const std::filesystem::path& directory, const std::string* file,
                                    const std::vector<std::string>& titles,
                                    const std::filesystem::path* floorScreens = nullptr) {
  MiniTerminal terminal;
  Child child =
      floorScreens != nullptr
          ? launchIn(directory, VELLOBOX_FLOOR_PATH, {floorScreens->string()})
          : launch(directory, file ? std::vector<std::string>{*file} : std::vector<std::string>{});
  const std::string who = floorScreens != nullptr ? "the bare ncurses program's " : "";
  const bool shown = waitFor(
      child, terminal, 10'000,
      file ? who + "first screen with " + std::to_string(titles.size()) + " cards of " + *file
           : who + "first screen without a file",
      [&] { return file ? loadedScreen(terminal, titles) : mainScreenComplete(terminal); });
  StartTimes times{msSince(child.started), processorMs(child.pid), terminal.frame()};
  stop(child, terminal);
  if (!shown) return std::nullopt;
  return times;
}

// The figures of the starts: the medians of the program's and the bare ncurses program's.
struct StartFigures {
  double bareMs = 0.0;
  double loadedMs = 0.0;
};

// Starts with and without the file, the program's and the bare ncurses program's drawing the
// same first screens, in turns (the order turning round each time), and prints the medians and
// their ratios beside the targets.
bool measureLoadedStart(const std::filesystem::path& directory, const std::string& file,
                        const std::vector<std::string>& titles, int starts, bool& allMet,
                        StartFigures& figures) {
  // bare, loaded, the floor's bare, the floor's loaded
  std::array<std::vector<double>, 4> wall, processor;
  const std::array<std::filesystem::path, 2> floorScreens = {directory / "floor-start-bare.txt",
                                                             directory / "floor-start-loaded.txt"};
  // One round first, not counted, so that the programs and the file are in the page cache; it
  // gives the screens the bare ncurses program draws.
  for (int i = -1; i < starts; ++i) {
    for (int turn = 0; turn < 4; ++turn) {
      const int kind = (turn + (i < 0 ? 0 : i)) % 4;
      if (i < 0 && kind >= 2) continue;
      const bool withFile = kind % 2 == 1;
      const std::optional<StartTimes> times =
          timeStart(directory, withFile ? &file : nullptr, titles,
                    kind >= 2 ? &floorScreens[static_cast<std::size_t>(kind - 2)] : nullptr);
      if (!times) return false;
      if (i < 0) {
        writeFloorScreens(floorScreens[static_cast<std::size_t>(kind)], {times->frame});
        continue;
      }
      wall[static_cast<std::size_t>(kind)].push_back(times->wallMs);
      processor[static_cast<std::size_t>(kind)].push_back(times->processorMs);
    }
  }
  std::printf(
      "start to the first screen   VELLOBOX  bare ncurses   (medians of %d starts in turns)\n",
      starts);
  const std::string loadedLabel = "first screen, " + std::to_string(titles.size()) + " cards";
  for (int kind = 0; kind < 2; ++kind) {
    const auto k = static_cast<std::size_t>(kind);
    const double ours = median(wall[k]);
    const double floor = median(wall[k + 2]);
    std::printf(
        "%-27s%7.2f ms  %9.2f ms   ratio %.2f, target: at most %.2f (processor time "
        "%.2f and %.2f ms)",
        kind == 0 ? "first screen, no file" : loadedLabel.c_str(), ours, floor, ours / floor,
        kStartToFloorTarget, median(processor[k]), median(processor[k + 2]));
    verdict(allMet, ours / floor <= kStartToFloorTarget);
  }
  figures.bareMs = median(wall[0]);
  figures.loadedMs = median(wall[1]);
  std::printf("%-27s%8.2f      (processor time: %.2f)\n", "  with the file / without",
              figures.loadedMs / figures.bareMs, median(processor[1]) / median(processor[0]));
  return true;
}

// Esc in the card editor to the sorted list drawn: the first card of the store is edited again
// and again, an "M" put before its first line (it sorts among the M's) and taken away again (it
// sorts back to the start), and the time from Esc until the list shows the card in its place is
// taken for each edit. `cards` is the store in sorted order.
bool measureEditSort(Child& child, MiniTerminal& terminal, std::vector<std::string> cards,
                     int edits, bool& allMet) {
  const int count = static_cast<int>(cards.size());
  type(child, "\x1b[H");
  if (!waitFor(child, terminal, 2000, "Home to show cards 1 to 8 with the pointer on card 1",
               [&] { return cardListShows(terminal, titlesOf(cards), 0, 0); }))
    return false;
  drain(child, terminal, 5, 200);
  std::vector<double> times;
  int selected = 0;
  for (int edit = 0; edit < edits; ++edit) {
    const bool marking = edit % 2 == 0;
    const std::string title = firstLine(cards[static_cast<std::size_t>(selected)]);
    type(child, "e");
    std::string shown = title;
    shown.resize(40, ' ');
    if (!waitFor(child, terminal, 2000, "the card editor on \"" + title + "\"", [&] {
          return contains(terminal.row(16), U"<Alt> line menu") && terminal.at(7, 14) == U'═' &&
                 terminal.row(6).substr(14, 40) == ascii(shown);
        }))
      return false;
    const std::string changed = marking ? "M" + title : title.substr(1);
    // An M typed at the start of the line is put in; Del takes it out again.
    type(child, marking ? "M" : "\x1b[3~");
    shown = changed;
    shown.resize(40, ' ');
    if (!waitFor(child, terminal, 2000, "\"" + changed + "\" on the editor's first line",
                 [&] { return terminal.row(6).substr(14, 40) == ascii(shown); }))
      return false;
    drain(child, terminal, 5, 200);

    std::string card = cards[static_cast<std::size_t>(selected)];
    card.replace(0, title.size(), changed);
    cards.erase(cards.begin() + selected);
    const auto place = std::upper_bound(cards.begin(), cards.end(), card, sortsBefore);
    selected = static_cast<int>(place - cards.begin());
    cards.insert(place, card);
    int top = 0, row = 0;
    placeOnCard(selected, count, top, row);
    const std::vector<std::string> titles = titlesOf(cards);

    // Esc as the terminals that report keys unambiguously send it: a lone ESC byte becomes a
    // key only once no sequence follows it, 50 ms later, which would hide the program's work.
    const auto start = Clock::now();
    type(child, "\x1b[27u");
    char what[160];
    std::snprintf(what, sizeof what,
                  "the list to show \"%s\" as card %d, cards %d to %d with the pointer on row %d",
                  changed.c_str(), selected + 1, top + 1, top + kListRows, row);
    if (!waitFor(child, terminal, 2000, what,
                 [&] { return cardListShows(terminal, titles, top, row); }))
      return false;
    times.push_back(msSince(start));
    drain(child, terminal, 5, 200);
  }
  const double ms = median(times);
  std::printf("%-27s%8.2f ms   target: under %.0f ms (%d cards, median of %d edits)",
              "Esc to the sorted list", ms, kEditSortTargetMs, count, edits);
  verdict(allMet, ms < kEditSortTargetMs);
  return true;
}

// Saves the store over the file it came from, `saves` times: S opens the file box, Down keys
// take the pointer to the file, Enter asks whether to overwrite it and Enter answers yes. The
// time runs from that answer until the file box has its frame back in place of the title, the
// file written; the median is printed per card of `cards`.
bool measureSave(Child& child, MiniTerminal& terminal, const std::string& file, int cards,
                 int saves) {
  const std::u32string name = ascii(file);
  std::vector<double> times;
  for (int save = 0; save < saves; ++save) {
    type(child, "s");
    if (!waitFor(child, terminal, 2000, "\"SAVE FILE\" on row 5",
                 [&] { return terminal.row(5).substr(60, 9) == U"SAVE FILE"; }))
      return false;
    drain(child, terminal, 5, 200);
    const auto onFile = [&] {
      for (int r = 6; r <= 13; ++r)
        if (terminal.at(r, 56) == U'►' && contains(terminal.row(r).substr(58, 14), name))
          return true;
      return false;
    };
    for (int key = 0; key < 12 && !onFile(); ++key) {
      type(child, "\x1b[B");
      drain(child, terminal, 20, 300);
    }
    if (!onFile()) {
      std::fprintf(stderr, "the file box's pointer did not reach %s\n", file.c_str());
      return false;
    }
    type(child, "\r");
    if (!waitFor(child, terminal, 2000, "the question whether to overwrite " + file,
                 [&] { return contains(terminal.row(22), U"Overwrite"); }))
      return false;
    drain(child, terminal, 5, 200);
    const auto start = Clock::now();
    type(child, "\r");
    if (!waitFor(child, terminal, 10'000, "the file box's frame back after saving " + file, [&] {
          return terminal.at(5, 60) == U'─' && !contains(terminal.row(22), U"Saving");
        }))
      return false;
    times.push_back(msSince(start));
    drain(child, terminal, 20, 300);
  }
  const double ms = median(times);
  std::printf("%-27s%8.1f us   a card (%.2f ms for %d cards, median of %d saves)\n",
              "save, time per card", ms * 1000.0 / cards, ms, cards, saves);
  return true;
}

// `count` cards of about `bytes` bytes each: those of makeCards with lines of notes added.
std::vector<std::string> makeLargeCards(int count, int bytes) {
  std::vector<std::string> cards = makeCards(count);
  static constexpr std::string_view kNote =
      "Notes: met at the spring fair, asked about the allotment, the bicycle club and the "
      "choir on Thursdays; sends a card every year and rings on birthdays. ";
  for (std::string& card : cards) {
    card.resize(card.size() - 2);  // the blank line that ends the card goes after the notes
    for (int line = 1; static_cast<int>(card.size()) + 4 < bytes; ++line) {
      std::string text = std::to_string(line) + ". " + std::string(kNote);
      text.resize(
          std::min<std::size_t>(text.size(), static_cast<std::size_t>(bytes) - card.size() - 4));
      card += text + "\r\n";
    }
    card += "\r\n";
  }
  return cards;
}

// Peak memory with a store of 1001 cards of about 1 KB: 999 loaded from a file, two added.
bool measureLargePeak(const std::filesystem::path& directory, const FloorIdle& floor,
                      bool& allMet) {
  const std::vector<std::string> cards = makeLargeCards(kFileCards, kLargeCardBytes);
  std::string contents;
  for (const std::string& card : cards) contents += card;
  std::ofstream(directory / kLargeFileName, std::ios::binary) << contents;
  MiniTerminal terminal;
  Child child = launch(directory, {kLargeFileName});
  const std::vector<std::string> titles = titlesOf(cards);
  bool ok =
      waitFor(child, terminal, 10'000,
              "the first screen with " + std::to_string(kFileCards) + " cards of " + kLargeFileName,
              [&] { return loadedScreen(terminal, titles); }) &&
      addCards(child, terminal, {"Fairbanks, Miles", "Quayle, Dorothy"}, kFileCards);
  if (ok) {
    drain(child, terminal, 20, 500);
    const long peak = peakKb(child.pid);
    std::printf(
        "%-27s%8ld kB  bare ncurses %ld kB   target: at most %ld kB (VmHWM; %s: %zu "
        "bytes)",
        "peak memory, 1001 x 1 KB", peak, floor.peakKb, kLargePeakTargetKb, kLargeFileName,
        contents.size());
    verdict(allMet, peak >= 0 && peak <= kLargePeakTargetKb);
  }
  stop(child, terminal);
  removeRescueFiles(directory);
  return ok;
}

// Find in Amount mode over the whole store, for a text no card holds: F, the text, Enter, then
// A for the mode; the time runs from that A until the count is on the message row (median of
// `finds`). A key then takes the count away.
bool measureFind(Child& child, MiniTerminal& terminal, int cards, int finds, bool& allMet) {
  std::vector<double> times;
  for (int find = 0; find < finds; ++find) {
    type(child, "f");
    if (!waitFor(child, terminal, 2000, "\"Enter String:\" on row 22",
                 [&] { return contains(terminal.row(22), U"Enter String:"); }))
      return false;
    type(child, "nobody by this name\r");
    if (!waitFor(child, terminal, 2000, "the question of the mode on row 22",
                 [&] { return contains(terminal.row(22), U"<A>mount"); }))
      return false;
    drain(child, terminal, 5, 200);
    // The one-letter field ends at the letter.
    const auto start = Clock::now();
    type(child, "a");
    if (!waitFor(child, terminal, 30'000, "\"0 matches found.\" on row 22",
                 [&] { return contains(terminal.row(22), U"0 matches found."); }))
      return false;
    times.push_back(msSince(start));
    type(child, " ");
    if (!waitFor(child, terminal, 2000, "the message row cleared after the count",
                 [&] { return !contains(terminal.row(22), U"matches"); }))
      return false;
    drain(child, terminal, 5, 200);
  }
  const double ms = median(times);
  std::printf("%-27s%8.2f ms   target: under %.0f ms (%d cards, Amount, median of %d finds)",
              "Find over the store", ms, kFindTargetMs, cards, finds);
  verdict(allMet, ms < kFindTargetMs);
  return true;
}

// A card of `lines` lines printed from the card editor to a printer port that is a file: Alt+P
// (as CSI u, which no timer holds back) until the file holds the whole printout, each line after
// five blanks and a blank line after the card (median of `prints`).
bool measurePrint(const std::filesystem::path& directory, int lines, int prints, bool& allMet) {
  std::string card;
  std::size_t printout = 2;
  for (int line = 1; line <= lines; ++line) {
    char text[48];
    std::snprintf(text, sizeof text, "Printed card, line %02d of %d", line, lines);
    card += std::string(text) + "\r\n";
    printout += 5 + std::strlen(text) + 2;
  }
  card += "\r\n";
  std::ofstream(directory / kPrintFileName, std::ios::binary) << card;
  const std::filesystem::path printer = directory / "LPT1.OUT";
  std::filesystem::remove(printer);
  MiniTerminal terminal;
  Child child = launch(directory, {kPrintFileName}, {{"VELLOBOX_LPT1", printer.string()}});
  const std::vector<std::string> titles = {"Printed card, line 01 of " + std::to_string(lines)};
  bool ok = waitFor(child, terminal, 10'000, "the first screen with the card to print",
                    [&] { return loadedScreen(terminal, titles); });
  ok = ok && (type(child, "e"), waitFor(child, terminal, 2000, "the card editor", [&] {
                return contains(terminal.row(16), U"<Alt> line menu");
              }));
  std::vector<double> times;
  for (int print = 0; ok && print < prints; ++print) {
    drain(child, terminal, 20, 500);
    std::filesystem::remove(printer);
    const auto start = Clock::now();
    type(child, "\x1b[112;3u");
    const auto until = start + std::chrono::seconds(30);
    std::error_code error;
    while (std::filesystem::file_size(printer, error) < printout || error) {
      if (Clock::now() > until) {
        std::fprintf(stderr, "gave up after 30 s waiting for the printout of %zu bytes\n",
                     printout);
        ok = false;
        break;
      }
      pump(child, terminal, Clock::now() + std::chrono::milliseconds(1), [] { return false; });
    }
    if (ok) times.push_back(msSince(start));
    // The line menu closes once Alt counts as released.
    ok = ok && waitFor(child, terminal, 2000, "the card editor's title back after the print",
                       [&] { return contains(terminal.row(16), U"<Alt> line menu"); });
  }
  stop(child, terminal);
  removeRescueFiles(directory);
  if (!ok) return false;
  const double ms = median(times);
  std::printf("%-27s%8.2f ms   target: under %.0f ms (%d lines to a file, median of %d prints)",
              "print of a card", ms, kPrintTargetMs, lines, prints);
  verdict(allMet, ms < kPrintTargetMs);
  return true;
}

// The bytes a Load of the file sends to the terminal: L, the pointer to the file, and Enter,
// counted from that Enter until the list shows the file's cards and the message row is clear.
bool measureLoadBytes(const std::filesystem::path& directory, const std::string& file,
                      const std::vector<std::string>& titles) {
  MiniTerminal terminal;
  Child child = launch(directory, {});
  bool ok = waitFor(child, terminal, 10'000, "the first screen without a file",
                    [&] { return mainScreenComplete(terminal); });
  const std::u32string name = ascii(file);
  const auto onFile = [&] {
    for (int r = 6; r <= 13; ++r)
      if (terminal.at(r, 56) == U'►' && contains(terminal.row(r).substr(58, 14), name)) return true;
    return false;
  };
  ok = ok && (type(child, "l"), waitFor(child, terminal, 2000, "\"LOAD FILE\" on row 5", [&] {
                return terminal.row(5).substr(60, 9) == U"LOAD FILE";
              }));
  for (int key = 0; ok && key < 12 && !onFile(); ++key) {
    type(child, "\x1b[B");
    drain(child, terminal, 20, 300);
  }
  ok = ok && onFile();
  if (ok) {
    drain(child, terminal, 20, 300);
    const std::size_t before = child.received;
    type(child, "\r");
    ok = waitFor(child, terminal, 10'000, "the list of " + file + " after L", [&] {
      return loadedScreen(terminal, titles) && !contains(terminal.row(22), U"Loading");
    });
    drain(child, terminal, 50, 1000);
    if (ok)
      std::printf("%-27s%8zu B    (L, Enter on %s: %zu cards until the list shows them)\n",
                  "a load, bytes", child.received - before, file.c_str(), titles.size());
  }
  stop(child, terminal);
  removeRescueFiles(directory);
  return ok;
}

// The figures of a start with the file of 999 cards: the first screen against a start
// without it and against the bare ncurses program, load and save per card, peak memory, bytes
// per Down key and Esc in the editor to the sorted list in a store of 1001 cards.
bool measureAddressFile(const std::filesystem::path& directory, const Options& options,
                        bool& allMet, Traffic& traffic) {
  const std::vector<std::string> cards = makeCards(kFileCards);
  std::string contents;
  for (const std::string& card : cards) contents += card;
  std::ofstream(directory / kFileName, std::ios::binary) << contents;
  std::printf("%s: %d cards, %zu bytes\n", kFileName, kFileCards, contents.size());
  std::vector<std::string> titles = titlesOf(cards);
  StartFigures starts;
  if (!measureLoadedStart(directory, kFileName, titles, options.starts, allMet, starts))
    return false;
  std::printf("%-27s%8.1f us   a card (the first screen's extra time with the file)\n",
              "load, time per card", (starts.loadedMs - starts.bareMs) * 1000.0 / kFileCards);

  MiniTerminal terminal;
  Child child = launch(directory, {kFileName});
  if (!waitFor(child, terminal, 10'000,
               "the first screen with " + std::to_string(kFileCards) + " cards of " + kFileName,
               [&] { return loadedScreen(terminal, titles); })) {
    stop(child, terminal);
    return false;
  }
  drain(child, terminal, 20, 500);
  const long peak = peakKb(child.pid);
  const std::string peakLabel = "peak memory, " + std::to_string(kFileCards) + " cards";
  std::printf("%-27s%8ld kB   target: under %ld kB (VmHWM)", peakLabel.c_str(), peak,
              kPeakTargetKb);
  verdict(allMet, peak >= 0 && peak < kPeakTargetKb);

  bool ok = reportDownBytes(child, terminal, titles, kFileListKeys, "999 cards,", options.listKeys,
                            allMet, traffic.fileWalk);
  ok = ok && measureFind(child, terminal, kFileCards, kFinds, allMet);
  // Two more cards through the editor make the store full: 1001 cards.
  const std::vector<std::string> added = {"Fairbanks, Miles", "Quayle, Dorothy"};
  ok = ok && addCards(child, terminal, added, kFileCards);
  if (ok) {
    std::vector<std::string> store = cards;
    for (const std::string& title : added) {
      const std::string card = title + "\r\n\r\n";
      store.insert(std::upper_bound(store.begin(), store.end(), card, sortsBefore), card);
    }
    ok = measureEditSort(child, terminal, store, options.edits, allMet);
  }
  ok = ok && measureSave(child, terminal, kFileName, kFileCards + 2, kSaves);
  stop(child, terminal);
  removeRescueFiles(directory);
  // The saves wrote the 1001 cards: the file of 999 goes back for the next figures.
  std::ofstream(directory / kFileName, std::ios::binary) << contents;
  ok = ok && measureLoadBytes(directory, kFileName, titles);
  ok = ok && measurePrint(directory, kPrintLines, kPrints, allMet);
  return ok;
}

// A paste of 256 characters into the first line of a new card (a whole line's worth), as
// bracketed paste or as plain typing: the time from writing it until its last characters are
// on screen. Then Esc stores the card and Q and Enter, written together, end the program: the
// time from writing them to its end.
bool measurePaste(const std::filesystem::path& directory, bool bracketed, const Options& options,
                  const std::optional<FloorIdle>& floorIdle, bool& allMet) {
  std::string text;
  static constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int i = 0; text.size() < 256 - 12; ++i)
    text += kLetters[static_cast<std::size_t>(i) % kLetters.size()];
  text += "end of paste";
  const std::u32string tail = ascii(text.substr(text.size() - 12));
  MiniTerminal terminal;
  Child child = launch(directory, {});
  bool ok = waitFor(child, terminal, 10'000, "the first screen without a file",
                    [&] { return mainScreenComplete(terminal); });
  if (ok) {
    drain(child, terminal, 20, 500);
    type(child, "a");
    ok = waitFor(child, terminal, 5000, "the card editor (\"<Alt> line menu\" on row 16)",
                 [&] { return contains(terminal.row(16), U"<Alt> line menu"); });
  }
  if (ok) {
    drain(child, terminal, 20, 500);
    // The editor waiting on its new card, before the paste.
    if (floorIdle)
      reportIdle("  in the card editor", measureIdle(child, terminal, options.seconds), *floorIdle,
                 allMet);
    const auto start = Clock::now();
    type(child, bracketed ? "\x1b[200~" + text + "\x1b[201~" : text);
    ok = waitFor(child, terminal, 5000, "the end of the paste on the editor's first line",
                 [&] { return contains(terminal.row(6).substr(14, 40), tail); });
    if (ok) {
      const double ms = msSince(start);
      std::printf("%-27s%8.2f ms   target: at most %.0f ms (256 characters)",
                  bracketed ? "paste, bracketed" : "paste, typed", ms, kPasteTargetMs);
      verdict(allMet, ms <= kPasteTargetMs);
    }
  }
  if (ok) {
    drain(child, terminal, 20, 500);
    type(child, "\x1b[27u");
    ok = waitFor(child, terminal, 5000, "CARDS: 1 after storing the pasted card",
                 [&] { return cardsField(terminal) == U"1"; });
  }
  if (ok) {
    drain(child, terminal, 20, 500);
    const auto start = Clock::now();
    type(child, "q\r");
    int status = 0;
    ok = waitFor(child, terminal, 5000, "the program to end after Q and Enter",
                 [&] { return waitpid(child.pid, &status, WNOHANG) == child.pid; });
    if (ok) {
      child.pid = -1;
      const double ms = msSince(start);
      std::printf("%-27s%8.2f ms   target: at most %.0f ms", "Q and Enter to the end", ms,
                  kPasteTargetMs);
      verdict(allMet, ms <= kPasteTargetMs);
    }
  }
  stop(child, terminal);
  return ok;
}

// ---------------------------------------------------------------------------------------------
// The figures of an empty start

// The card list figure: false when the cards could not be added or the list not walked.
bool measureCardList(Child& child, MiniTerminal& terminal, bool listKeys, bool& allMet) {
  std::vector<std::string> titles;
  for (int i = 1; i <= kCards; ++i) titles.push_back(cardTitle(i));
  if (!addCards(child, terminal, titles, 0)) return false;
  ListWalk walk;
  return reportDownBytes(child, terminal, titles, kCards - 1, "card list", listKeys, allMet, walk);
}

bool measureEmptyStart(const std::filesystem::path& directory, const Options& options, bool& allMet,
                       Traffic& traffic) {
  MiniTerminal terminal;
  Child child = launch(directory, {});
  // A directory of many long names may take long before the program had them named.
  const int limitSeconds = options.longNames > 0 ? 120 : 10;
  if (!pump(child, terminal, child.started + std::chrono::seconds(limitSeconds),
            [&] { return mainScreenComplete(terminal); })) {
    std::fprintf(stderr, "the main screen did not appear within %d s\n", limitSeconds);
    stop(child, terminal);
    return false;
  }
  const double firstScreenMs = msSince(child.started);
  traffic.firstDraw = child.received;
  traffic.startFrames.push_back(terminal.frame());
  if (options.longNames > 0) std::printf("beside %d files of long names\n", options.longNames);
  std::printf("first complete screen      %8.2f ms   target: under %.0f ms", firstScreenMs,
              kFirstScreenTargetMs);
  verdict(allMet, firstScreenMs < kFirstScreenTargetMs);

  // Let start-up settle before the processor time is measured.
  pump(child, terminal, Clock::now() + std::chrono::milliseconds(500), [] { return false; });
  if (!measureClockTicks(child, terminal, kTicks, traffic)) {
    stop(child, terminal);
    return false;
  }
  const std::optional<FloorIdle> floorIdle =
      measureFloorIdle(directory, traffic.startFrames.front(), options.seconds);
  if (!floorIdle) {
    stop(child, terminal);
    return false;
  }
  traffic.floorIdle = *floorIdle;
  std::printf("waiting                    wake-ups processor\n");
  reportIdle("  on the main screen", measureIdle(child, terminal, options.seconds), *floorIdle,
             allMet);
  if (!measureClockLag(child, terminal, options.seconds, allMet)) {
    stop(child, terminal);
    return false;
  }

  if (!measureCardList(child, terminal, options.listKeys, allMet)) {
    stop(child, terminal);
    return false;
  }

  // In the file box, opened by L and left with Esc.
  type(child, "l");
  if (!waitFor(child, terminal, 5000, "\"LOAD FILE\" on row 5",
               [&] { return terminal.row(5).substr(60, 9) == U"LOAD FILE"; })) {
    stop(child, terminal);
    return false;
  }
  drain(child, terminal, 20, 500);
  reportIdle("  in the file box", measureIdle(child, terminal, options.seconds), *floorIdle,
             allMet);
  type(child, "\x1b[27u");
  if (!waitFor(child, terminal, 5000, "the file box's frame back after Esc",
               [&] { return terminal.at(5, 60) == U'─'; })) {
    stop(child, terminal);
    return false;
  }
  drain(child, terminal, 20, 500);

  type(child, "q");
  if (!waitFor(child, terminal, 5000, "Q to ask \"Exit to DOS? (Y/N)\" on row 22",
               [&] { return contains(terminal.row(22), U"Exit to DOS? (Y/N)"); })) {
    allMet = false;
  } else {
    reportIdle("  at a question", measureIdle(child, terminal, options.seconds), *floorIdle,
               allMet);
  }
  std::printf("peak memory (VmHWM)        %s\n", statusField(child.pid, "VmHWM:").c_str());

  type(child, "\r");
  int status = 0;
  if (waitFor(child, terminal, 5000, "the program to end after Enter at the question",
              [&] { return waitpid(child.pid, &status, WNOHANG) == child.pid; }))
    child.pid = -1;
  stop(child, terminal);
  return true;
}

int run(const std::filesystem::path& program, const Options& options) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vellobox-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory");
  const std::filesystem::path directory(pattern);
  std::filesystem::copy_file(program, directory / "VELLOBOX.EXE");
  std::filesystem::permissions(directory / "VELLOBOX.EXE", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add);
  for (int i = 1; i <= options.longNames; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "a long name number %05d.vlx", i);
    std::ofstream(directory / name).flush();
  }
  bool allMet = true;
  Traffic traffic;
  bool ok = options.fileOnly || measureEmptyStart(directory, options, allMet, traffic);
  ok = ok && measureAddressFile(directory, options, allMet, traffic);
  ok = ok &&
       (options.fileOnly || measurePaste(directory, false, options, traffic.floorIdle, allMet));
  ok = ok && (options.fileOnly || measurePaste(directory, true, options, std::nullopt, allMet));
  ok = ok && (!traffic.floorIdle || measureLargePeak(directory, *traffic.floorIdle, allMet));
  ok = ok && reportTraffic(directory, traffic, allMet);
  std::filesystem::remove_all(directory);
  if (!ok) return 2;
  return allMet ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path program = VELLOBOX_EXE_PATH;
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--seconds" && i + 1 < argc) {
      options.seconds = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--long-names" && i + 1 < argc) {
      options.longNames = std::max(0, std::atoi(argv[++i]));
    } else if (argument == "--starts" && i + 1 < argc) {
      options.starts = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--edits" && i + 1 < argc) {
      options.edits = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--keys") {
      options.listKeys = true;
    } else if (argument == "--file-only") {
      options.fileOnly = true;
    } else if (argument == "--write-file" && i + 1 < argc) {
      // The file alone, for looking at a load under a profiler.
      std::ofstream out(argv[++i], std::ios::binary);
      for (const std::string& card : makeCards(kFileCards)) out << card;
      return out ? 0 : 2;
    } else if (argument == "-h" || argument == "--help") {
      std::printf(
          "usage: %s [--seconds N] [--keys] [--long-names N] [--file-only] [--starts N]\n"
          "       [--edits N] [PATH/TO/VELLOBOX.EXE]\n"
          "       %s --write-file PATH\n",
          argv[0], argv[0]);
      return 0;
    } else {
      program = argument;
    }
  }
  if (!std::filesystem::is_regular_file(program)) {
    std::fprintf(stderr, "no program at %s\n", program.c_str());
    return 2;
  }
  try {
    std::printf("VELLOBOX.EXE in an 80 x 25 pseudo-terminal: %s\n", program.c_str());
    return run(program, options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "benchmark failed: %s\n", error.what());
    return 2;
  }
}

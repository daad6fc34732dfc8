// The benchmark's own small terminal: it follows what the programs send to a pseudo-terminal of
// 80 x 25 well enough to tell when a screen is complete and what each cell shows.
#pragma once

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

constexpr int kRows = 25;
constexpr int kColumns = 80;

// How a terminal cell is drawn: its colours (-1 the terminal's default) and attributes.
struct Style {
  // Codes 30 to 37 give 0 to 7, codes 90 to 97 give 8 to 15, and 38;5;n stores n as it comes. The
  // background follows the same scheme.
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
    // All parsing state lives in members, so an escape sequence or a UTF-8 character split between
    // two calls carries on where it stopped.
    for (const char ch : bytes) step(static_cast<unsigned char>(ch), replies);
  }

  // The text always has kColumns characters, erased cells included as blanks, so an index into it
  // is a screen column. The row number is not checked.
  std::u32string row(int r) const {
    std::u32string text;
    for (const TerminalCell& cell : cells_[r]) text.push_back(cell.glyph);
    return text;
  }
  char32_t at(int r, int c) const { return cells_[r][c].glyph; }
  // Row r, column c lands at index r * kColumns + c.
  Frame frame() const {
    Frame all;
    for (const auto& line : cells_) all.insert(all.end(), line.begin(), line.end());
    return all;
  }
  // How many control strings (OSC, DCS, APC, PM) have ended so far: the bare programs mark the
  // end of a screen with one.
  int stringsEnded() const { return stringsEnded_; }

 private:
  enum class State { kGround, kEscape, kCsi, kCharset, kString, kStringEscape };

  // An erased cell: a blank in the background drawn with.
  TerminalCell blank() const { return TerminalCell{U' ', Style{-1, pen_.background}}; }

  // The pen's background fills the cells; the cursor and the scrolling margins stay as they are.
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
        // A control string ends with BEL here, or with ESC and a backslash through kStringEscape;
        // both ways count in stringsEnded_.
        if (b == 0x07) {
          state_ = State::kGround;
          ++stringsEnded_;
        }
        if (b == 0x1b) state_ = State::kStringEscape;
        return;
      case State::kStringEscape:
        state_ = b == '\\' ? State::kGround : State::kString;
        if (state_ == State::kGround) ++stringsEnded_;
        return;
      case State::kCsi:
        // Bytes from 0x40 to 0x7e end the sequence and name its action; whatever comes before is
        // gathered in params_ for numbers() to split.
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
    // Each continuation byte adds six bits, and the glyph is drawn once none is awaited. For E2 94
    // 80 the value goes 0x02, 0x94, 0x2500, which is the line '─'.
    if (utf8Left_ > 0 && (b & 0xC0) == 0x80) {
      codePoint_ = (codePoint_ << 6) | (b & 0x3F);
      if (--utf8Left_ == 0) put(codePoint_);
      return;
    }
    // Any other byte drops an unfinished character and is then handled for itself.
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
      // Tab stops are every 8 columns: from column 10 to (1 + 1) * 8 = 16, and from 72 or beyond
      // to the last column, 79.
      column_ = std::min(kColumns - 1, (column_ / 8 + 1) * 8);
    } else if (b >= 0xF0) {
      // Each lead-byte test checks only a lower bound, so they must run from the highest down. The
      // mask keeps the lead byte's share of the code point.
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
    // Set first, so that an escape of a single byte, known or not, leaves the parser back in the
    // ground state.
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
        // At the top margin the region's contents move down instead of the cursor moving up.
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
    // A glyph in the last column leaves the wrap due instead of carrying it out, so a program can
    // fill the bottom right cell without scrolling the screen. The next glyph carries it out.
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
    // Only the bottom margin scrolls. Below the region the cursor moves down and stops at the last
    // row. The column is kept in each case.
    if (row_ == bottom_)
      scrollUp(1);
    else if (row_ < kRows - 1)
      ++row_;
  }

  void scrollUp(int n) {
    for (int i = 0; i < n; ++i) {
      // Copied from the top down, so that each row is read before it is overwritten.
      for (int r = top_; r < bottom_; ++r) cells_[r] = cells_[r + 1];
      cells_[bottom_].fill(blank());
    }
  }

  void scrollDown(int n) {
    for (int i = 0; i < n; ++i) {
      // Copied from the bottom up; the other way round, the top row would be repeated through the
      // whole region.
      for (int r = bottom_; r > top_; --r) cells_[r] = cells_[r - 1];
      cells_[top_].fill(blank());
    }
  }

  // An empty field counts as 0, so ";5" gives {0, 5}; no parameters give an empty list. A leading
  // marker such as '?' is removed, as atoi would read 0 from it.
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
    // A parameter that is absent or 0 takes the fallback. Erase modes are read from n directly,
    // since 0 is a mode there.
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
        // Positions arrive counted from 1 and are kept from 0: "5;10H" goes to row 4, column 9.
        // Clamping keeps the later cell accesses inside the array.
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
        // The limit keeps both ranges inside the row: at column 78 a request for 5 deletes 2.
        const int count = std::min(arg(0, 1), kColumns - column_);
        std::copy(line.begin() + column_ + count, line.end(), line.begin() + column_);
        std::fill(line.end() - count, line.end(), blank());
        break;
      }
      case '@': {
        auto& line = cells_[row_];
        const int count = std::min(arg(0, 1), kColumns - column_);
        // The cells move right within their own row, so they are copied from the end backwards to
        // avoid overwriting cells not yet moved.
        std::copy_backward(line.begin() + column_, line.end() - count, line.end());
        std::fill(line.begin() + column_, line.begin() + column_ + count, blank());
        break;
      }
      case 'L':
        if (row_ >= top_ && row_ <= bottom_) {
          // The top margin is lent to the cursor's row for the scroll, so that rows above the
          // cursor stay put, and must be restored afterwards.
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
        // Going through put, the repeats take the current pen, move the cursor and wrap like typed
        // glyphs.
        for (int i = 0; i < arg(0, 1); ++i) put(last_);
        break;
      case 'm':
        // With a marker such as '>' the numbers are not colours or attributes and must not reach
        // the pen.
        if (!marked) attributes(n);
        break;
      case 'r':
        // Both margins are inclusive: "5;20r" gives rows 4 to 19, and no parameters give the whole
        // screen. The bottom is never set above the top.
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
    // The cell under the cursor is erased too, hence the + 1.
    if (mode == 1) std::fill(line.begin(), line.begin() + column_ + 1, blank());
    if (mode == 2) line.fill(blank());
  }

  void attributes(const std::vector<int>& n) {
    // A sequence without numbers is a full reset, just as code 0 is.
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
        // Skips the two numbers just used; otherwise the 5 in "38;5;n" would be read next as
        // blinking.
        i += 2;
      }
    }
  }

  std::array<std::array<TerminalCell, kColumns>, kRows> cells_{};
  // Its whole style goes into each glyph put, but erased cells take only its background.
  Style pen_;
  State state_ = State::kGround;
  std::string params_;
  int row_ = 0, column_ = 0, savedRow_ = 0, savedColumn_ = 0;
  // Zero-based and inclusive; scrolling reads and writes only the rows between them.
  int top_ = 0, bottom_ = kRows - 1;
  bool wrapPending_ = false;
  char32_t last_ = U' ';
  char32_t codePoint_ = 0;
  // Continuation bytes still awaited; codePoint_ is only partly built while this is above 0.
  int utf8Left_ = 0;
  int stringsEnded_ = 0;
};

}  // namespace bench

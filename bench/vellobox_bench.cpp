// Measures the real program as a user meets it: VELLOBOX.EXE runs in a pseudo-terminal of
// 80 x 25, from a private directory holding a copy of it, and the benchmark reports
//  - the time from the start to the first complete screen (the whole frame and status panel
//    received and drawn by a small terminal emulator of its own),
//  - the processor time used while the program waits on the main screen, and while it waits at
//    a question ("Exit to DOS? (Y/N)  " after Q), each over a measuring period, as a percentage
//    of one core (utime + stime from /proc),
//  - the bytes written to the terminal per Down key in a card list longer than the window:
//    30 cards "Card 01" to "Card 30" are added through the card editor as a user would (A, the
//    first line, Esc), then Home and 29 Down keys, one at a time, each waiting until the screen
//    shows the move; the mean is reported for the pointer walking the window rows, for the
//    window scrolling one card a key, and for both together,
//  - its peak memory (VmHWM),
// each beside its target.
//
// With --long-names N the program's directory also holds N empty files named
// "a long name number 00001.vlx" and so on, each of which needs an alias: the first screen
// then shows what naming such a directory costs (the file box lists it at start).
//
// How to run it: build the project as usual (the benchmark is built by default, never run by
// ctest), then
//     build/bench/vellobox_bench [--seconds N] [--keys] [--long-names N] [PATH/TO/VELLOBOX.EXE]
// Without a path it runs the VELLOBOX.EXE of its own build tree. The two periods last 10 s each
// unless --seconds says otherwise, so a run takes about 25 s; --keys lists the bytes of every
// Down key. Home and the Down keys go right after the TIME field has changed, so that no clock
// update falls among them and every key finds the terminal's cursor where the previous key left
// it: the figure is the same from run to run (a pass during which the clock changed after all is
// made again, five times at most). The terminal answers the program's device attributes query
// as a terminal without the kitty keyboard protocol does. The exit status is 0 when every figure
// meets its target, 1 when one misses it, 2 when the run failed.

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

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr double kIdleTargetPercent = 0.5;
constexpr double kFirstScreenTargetMs = 10.0;
constexpr double kBytesPerKeyTarget = 150.0;
constexpr int kCards = 30;
constexpr int kListRows = 8;

// Just enough of a VT100/xterm to follow what ncurses sends: cursor addressing and movement,
// erasing, inserting and deleting, repeats, scrolling, with everything else skipped.
class MiniTerminal {
 public:
  MiniTerminal() { clearAll(); }

  // Bytes from the program; answers to its queries go to `replies`.
  void feed(std::string_view bytes, std::string& replies) {
    for (const char ch : bytes) step(static_cast<unsigned char>(ch), replies);
  }

  std::u32string row(int r) const { return std::u32string(cells_[r].begin(), cells_[r].end()); }
  char32_t at(int r, int c) const { return cells_[r][c]; }

 private:
  enum class State { kGround, kEscape, kCsi, kCharset, kString, kStringEscape };

  void clearAll() {
    for (auto& line : cells_) line.fill(U' ');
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
    cells_[row_][column_] = c;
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
      cells_[bottom_].fill(U' ');
    }
  }

  void scrollDown(int n) {
    for (int i = 0; i < n; ++i) {
      for (int r = bottom_; r > top_; --r) cells_[r] = cells_[r - 1];
      cells_[top_].fill(U' ');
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
    wrapPending_ = false;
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
          cells_[row_][column_ + i] = U' ';
        break;
      case 'P': {
        auto& line = cells_[row_];
        const int count = std::min(arg(0, 1), kColumns - column_);
        std::copy(line.begin() + column_ + count, line.end(), line.begin() + column_);
        std::fill(line.end() - count, line.end(), U' ');
        break;
      }
      case '@': {
        auto& line = cells_[row_];
        const int count = std::min(arg(0, 1), kColumns - column_);
        std::copy_backward(line.begin() + column_, line.end() - count, line.end());
        std::fill(line.begin() + column_, line.begin() + column_ + count, U' ');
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
      for (int r = row_ + 1; r < kRows; ++r) cells_[r].fill(U' ');
    } else {
      eraseLine(1);
      for (int r = 0; r < row_; ++r) cells_[r].fill(U' ');
    }
  }

  void eraseLine(int mode) {
    auto& line = cells_[row_];
    if (mode == 0) std::fill(line.begin() + column_, line.end(), U' ');
    if (mode == 1) std::fill(line.begin(), line.begin() + column_ + 1, U' ');
    if (mode == 2) line.fill(U' ');
  }

  std::array<std::array<char32_t, kColumns>, kRows> cells_{};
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

struct Child {
  pid_t pid = -1;
  int master = -1;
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
    if (n <= 0) return done();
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

std::u32string ascii(std::string_view text) {
  return std::u32string(text.begin(), text.end());
}

std::string cardTitle(int number) {
  char text[24];
  std::snprintf(text, sizeof text, "Card %02d", number);
  return text;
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
// row `row`: every number, the pointer column and every title of the eight rows.
bool cardListShows(const MiniTerminal& t, int top, int row) {
  for (int r = 0; r < kListRows; ++r) {
    const std::u32string line = t.row(6 + r);
    char number[16];
    std::snprintf(number, sizeof number, "%3d", top + r + 1);
    if (line.substr(8, 3) != ascii(number)) return false;
    if (line[12] != (r == row ? U'►' : U' ')) return false;
    std::string title = top + r < kCards ? cardTitle(top + r + 1) : std::string();
    title.resize(40, ' ');
    if (line.substr(14, 40) != ascii(title)) return false;
  }
  return true;
}

// Adds the cards "Card 01" to "Card <count>" through the card editor: A opens a new card, its
// first line is typed, Esc stores it.
bool addCards(Child& child, MiniTerminal& terminal, int count) {
  for (int i = 1; i <= count; ++i) {
    const std::string title = cardTitle(i);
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
    const std::u32string expected = ascii(std::to_string(i));
    if (!waitFor(child, terminal, 5000, "CARDS: " + std::to_string(i) + " after storing " + title,
                 [&] { return cardsField(terminal) == expected; }))
      return false;
  }
  return true;
}

// One pass over the list: Home, then a Down key at a time until the last card, all after one
// change of the TIME field and before the next. The bytes of each Down key, the first
// kListRows - 1 moving the pointer and the rest scrolling; nothing when a wait gave up.
// `clockChanged` tells that the TIME field changed during the pass, which then counts for
// nothing.
std::optional<std::vector<std::size_t>> walkList(Child& child, MiniTerminal& terminal,
                                                 bool& clockChanged) {
  clockChanged = false;
  const std::u32string before = timeField(terminal);
  if (!waitFor(child, terminal, 3000, "the TIME field to change",
               [&] { return timeField(terminal) != before; }))
    return std::nullopt;
  drain(child, terminal, 5, 200);
  const std::u32string second = timeField(terminal);
  type(child, "\x1b[H");
  if (!waitFor(child, terminal, 2000, "Home to show cards 1 to 8 with the pointer on row 0",
               [&] { return cardListShows(terminal, 0, 0); }))
    return std::nullopt;
  drain(child, terminal, 5, 200);
  std::vector<std::size_t> perKey;
  int top = 0;
  int row = 0;
  while (top + row + 1 < kCards) {
    if (row < kListRows - 1)
      ++row;
    else
      ++top;
    const std::size_t start = child.received;
    type(child, "\x1b[B");
    char what[96];
    std::snprintf(what, sizeof what, "Down to show cards %d to %d with the pointer on row %d",
                  top + 1, top + kListRows, row);
    if (!waitFor(child, terminal, 2000, what, [&] { return cardListShows(terminal, top, row); }))
      return std::nullopt;
    drain(child, terminal, 5, 200);
    perKey.push_back(child.received - start);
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

// Processor time used so far by the program, in clock ticks.
long long cpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name, which may hold blanks, start after its closing parenthesis.
  std::istringstream fields(all.substr(all.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) {
      stime = std::stoll(field);
      break;
    }
  }
  return utime + stime;
}

std::string statusField(pid_t pid, std::string_view name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(name)) return line.substr(line.find_first_not_of(" \t", name.size()));
  return "?";
}

double idlePercent(Child& child, MiniTerminal& terminal, int seconds) {
  const long long before = cpuTicks(child.pid);
  const auto start = Clock::now();
  pump(child, terminal, start + std::chrono::seconds(seconds), [] { return false; });
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const long long used = cpuTicks(child.pid) - before;
  return 100.0 * static_cast<double>(used) / static_cast<double>(sysconf(_SC_CLK_TCK)) / wall;
}

void verdict(bool& allMet, bool met) {
  if (!met) allMet = false;
  std::printf("  %s\n", met ? "met" : "MISSED");
}

// The card list figure: false when the cards could not be added or the list not walked.
bool measureCardList(Child& child, MiniTerminal& terminal, bool listKeys, bool& allMet) {
  if (!addCards(child, terminal, kCards)) return false;
  std::optional<std::vector<std::size_t>> perKey;
  for (int pass = 0; pass < 5; ++pass) {
    bool clockChanged = false;
    perKey = walkList(child, terminal, clockChanged);
    if (!perKey) return false;
    if (!clockChanged) break;
    perKey.reset();
  }
  if (!perKey) {
    std::fprintf(stderr, "the clock changed during each of 5 passes over the card list\n");
    return false;
  }
  const std::vector<std::size_t>& bytes = *perKey;
  const std::size_t moves = kListRows - 1;
  if (listKeys) {
    std::printf("bytes of each Down key (%zu moving the pointer, then scrolling):", moves);
    for (const std::size_t n : bytes) std::printf(" %zu", n);
    std::printf("\n");
  }
  const double moving = mean(bytes, 0, moves);
  const double scrolling = mean(bytes, moves, bytes.size());
  const double together = mean(bytes, 0, bytes.size());
  std::printf("card list Down, moving     %8.1f B    target: at most %.0f B a key", moving,
              kBytesPerKeyTarget);
  verdict(allMet, moving <= kBytesPerKeyTarget);
  std::printf("card list Down, scrolling  %8.1f B    target: at most %.0f B a key", scrolling,
              kBytesPerKeyTarget);
  verdict(allMet, scrolling <= kBytesPerKeyTarget);
  std::printf("card list Down, together   %8.1f B    target: at most %.0f B a key (%zu keys)",
              together, kBytesPerKeyTarget, bytes.size());
  verdict(allMet, together <= kBytesPerKeyTarget);
  return true;
}

int run(const std::filesystem::path& program, int seconds, bool listKeys, int longNames) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vellobox-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory");
  const std::filesystem::path directory(pattern);
  std::filesystem::copy_file(program, directory / "VELLOBOX.EXE");
  std::filesystem::permissions(directory / "VELLOBOX.EXE", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add);
  for (int i = 1; i <= longNames; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "a long name number %05d.vlx", i);
    std::ofstream(directory / name).flush();
  }

  winsize size{};
  size.ws_row = kRows;
  size.ws_col = kColumns;
  Child child;
  const auto started = Clock::now();
  child.pid = forkpty(&child.master, nullptr, nullptr, &size);
  if (child.pid < 0) throw std::runtime_error("forkpty failed");
  if (child.pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(127);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    execl("./VELLOBOX.EXE", "VELLOBOX.EXE", static_cast<char*>(nullptr));
    _exit(127);
  }

  MiniTerminal terminal;
  int status = 0;
  bool allMet = true;
  // A directory of many long names may take long before the program had them named.
  const int limitSeconds = longNames > 0 ? 120 : 10;
  if (!pump(child, terminal, started + std::chrono::seconds(limitSeconds),
            [&] { return mainScreenComplete(terminal); })) {
    std::fprintf(stderr, "the main screen did not appear within %d s\n", limitSeconds);
    kill(child.pid, SIGTERM);
    waitpid(child.pid, &status, 0);
    std::filesystem::remove_all(directory);
    return 2;
  }
  const double firstScreenMs =
      std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  if (longNames > 0) std::printf("beside %d files of long names\n", longNames);
  std::printf("first complete screen      %8.2f ms   target: under %.0f ms", firstScreenMs,
              kFirstScreenTargetMs);
  verdict(allMet, firstScreenMs < kFirstScreenTargetMs);

  // Let start-up settle before the processor time is measured.
  pump(child, terminal, Clock::now() + std::chrono::milliseconds(500), [] { return false; });
  const double mainIdle = idlePercent(child, terminal, seconds);
  std::printf("waiting on the main screen %8.3f %%    target: under %.1f %% of one core", mainIdle,
              kIdleTargetPercent);
  verdict(allMet, mainIdle < kIdleTargetPercent);

  if (!measureCardList(child, terminal, listKeys, allMet)) {
    kill(child.pid, SIGTERM);
    waitpid(child.pid, &status, 0);
    close(child.master);
    std::filesystem::remove_all(directory);
    return 2;
  }

  if (::write(child.master, "q", 1) != 1) throw std::runtime_error("cannot type");
  const bool asked = pump(child, terminal, Clock::now() + std::chrono::seconds(5),
                          [&] { return contains(terminal.row(22), U"Exit to DOS? (Y/N)"); });
  if (!asked) {
    std::fprintf(stderr, "Q did not ask \"Exit to DOS? (Y/N)\"\n");
    allMet = false;
  } else {
    const double questionIdle = idlePercent(child, terminal, seconds);
    std::printf("waiting at a question      %8.3f %%    target: under %.1f %% of one core",
                questionIdle, kIdleTargetPercent);
    verdict(allMet, questionIdle < kIdleTargetPercent);
  }
  std::printf("peak memory (VmHWM)        %s\n", statusField(child.pid, "VmHWM:").c_str());

  if (::write(child.master, "\r", 1) != 1) throw std::runtime_error("cannot type");
  pump(child, terminal, Clock::now() + std::chrono::seconds(5),
       [&] { return waitpid(child.pid, &status, WNOHANG) == child.pid; });
  if (kill(child.pid, 0) == 0) {
    kill(child.pid, SIGTERM);
    waitpid(child.pid, &status, 0);
  }
  close(child.master);
  std::filesystem::remove_all(directory);
  return allMet ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path program = VELLOBOX_EXE_PATH;
  int seconds = 10;
  bool listKeys = false;
  int longNames = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--seconds" && i + 1 < argc) {
      seconds = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--long-names" && i + 1 < argc) {
      longNames = std::max(0, std::atoi(argv[++i]));
    } else if (argument == "--keys") {
      listKeys = true;
    } else if (argument == "-h" || argument == "--help") {
      std::printf("usage: %s [--seconds N] [--keys] [--long-names N] [PATH/TO/VELLOBOX.EXE]\n",
                  argv[0]);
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
    return run(program, seconds, listKeys, longNames);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "benchmark failed: %s\n", error.what());
    return 2;
  }
}

// Measures the real program as a user meets it: VELLOBOX.EXE runs in a pseudo-terminal of
// 80 x 25, from a private directory holding a copy of it, and the benchmark reports
//  - the time from the start to the first complete screen (the whole frame and status panel
//    received and drawn by a small terminal emulator of its own),
//  - the processor time used while the program waits on the main screen, and while it waits at
//    a question ("Exit to DOS? (Y/N)  " after Q), each over a measuring period, as a percentage
//    of one core (utime + stime from /proc),
//  - its peak memory (VmHWM),
// each beside its target.
//
// How to run it: build the project as usual (the benchmark is built by default, never run by
// ctest), then
//     build/bench/vellobox_bench [--seconds N] [PATH/TO/VELLOBOX.EXE]
// Without a path it runs the VELLOBOX.EXE of its own build tree. The two periods last 10 s each
// unless --seconds says otherwise, so a run takes about 25 s. The terminal answers the program's
// device attributes query as a terminal without the kitty keyboard protocol does. The exit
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
    std::string replies;
    terminal.feed(std::string_view(buffer, static_cast<std::size_t>(n)), replies);
    if (!replies.empty() && ::write(child.master, replies.data(), replies.size()) < 0) return false;
  }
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

int run(const std::filesystem::path& program, int seconds) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vellobox-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory");
  const std::filesystem::path directory(pattern);
  std::filesystem::copy_file(program, directory / "VELLOBOX.EXE");
  std::filesystem::permissions(directory / "VELLOBOX.EXE", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add);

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
  if (!pump(child, terminal, started + std::chrono::seconds(10),
            [&] { return mainScreenComplete(terminal); })) {
    std::fprintf(stderr, "the main screen did not appear within 10 s\n");
    kill(child.pid, SIGTERM);
    waitpid(child.pid, &status, 0);
    std::filesystem::remove_all(directory);
    return 2;
  }
  const double firstScreenMs =
      std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  std::printf("first complete screen      %8.2f ms   target: under %.0f ms", firstScreenMs,
              kFirstScreenTargetMs);
  verdict(allMet, firstScreenMs < kFirstScreenTargetMs);

  // Let start-up settle before the processor time is measured.
  pump(child, terminal, Clock::now() + std::chrono::milliseconds(500), [] { return false; });
  const double mainIdle = idlePercent(child, terminal, seconds);
  std::printf("waiting on the main screen %8.3f %%    target: under %.1f %% of one core", mainIdle,
              kIdleTargetPercent);
  verdict(allMet, mainIdle < kIdleTargetPercent);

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
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--seconds" && i + 1 < argc) {
      seconds = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "-h" || argument == "--help") {
      std::printf("usage: %s [--seconds N] [PATH/TO/VELLOBOX.EXE]\n", argv[0]);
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
    return run(program, seconds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "benchmark failed: %s\n", error.what());
    return 2;
  }
}

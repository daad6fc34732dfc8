// The benchmark's driver, shared by the files of its figures: the programs in pseudo-terminals
// of 80 x 25 read through the mini terminal, waits that give up after a bound and say what they
// waited for, the fields and the card list read off the screens, what /proc tells of a process,
// the statistics and the verdict printed after each figure.
#pragma once

#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mini_terminal.h"

#ifndef VELLOBOX_FLOOR_PATH
#define VELLOBOX_FLOOR_PATH "vellobox_floor"
#endif
#ifndef VELLOBOX_LIST_PATH
#define VELLOBOX_LIST_PATH "vellobox_list"
#endif
#ifndef VELLOBOX_CLOCK_PATH
#define VELLOBOX_CLOCK_PATH "vellobox_clock"
#endif
#ifndef VELLOBOX_SAVE_FLOOR_PATH
#define VELLOBOX_SAVE_FLOOR_PATH "vellobox_save_floor"
#endif

namespace bench {

using Clock = std::chrono::steady_clock;

// The rows of the card list.
constexpr int kListRows = 8;

// What the command line asks for.
struct Options {
  int seconds = 10;
  bool listKeys = false;
  int longNames = 0;
  int parentEntries = 0;
  bool fileOnly = false;
  bool exchange = false;  // only the exchange commands beside the peer's converter
  int starts = 31;
  int edits = 21;
};

// A program running in its pseudo-terminal.
struct Child {
  pid_t pid = -1;
  int master = -1;
  Clock::time_point started;
  std::size_t received = 0;  // bytes the program wrote to the terminal so far
};

// ---------------------------------------------------------------------------------------------
// Starting, reading and ending a program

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
void drain(Child& child, MiniTerminal& terminal, int quietMs, int limitMs);

void type(const Child& child, std::string_view keys);

// Starts `executable` in `directory` in a pseudo-terminal of 80 x 25, with `arguments` on its
// command line.
Child launchIn(const std::filesystem::path& directory, const char* executable,
               const std::vector<std::string>& arguments,
               const std::vector<std::pair<std::string, std::string>>& environment = {});

// The program, started from its directory.
Child launch(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
             const std::vector<std::pair<std::string, std::string>>& environment = {});

// Ends a program still running: SIGTERM, reading what it writes meanwhile, and SIGKILL if it
// has not gone within two seconds.
void stop(Child& child, MiniTerminal& terminal);
// Waits up to `milliseconds` for the child to end by itself, as after the key that ends it
// (`what` names the wait in the message of one that runs out); true when it has ended, its pid
// then taken, so that stop() only closes its terminal.
bool waitForEnd(Child& child, MiniTerminal& terminal, int milliseconds, const std::string& what);

// A directory of the benchmark's own for the files it writes for itself (the screens of the
// bare ncurses program, the records of strace), made when first asked for: apart from the
// program's directory, whose listings such files would change.
const std::filesystem::path& scratchDirectory();
void removeScratchDirectory();

// A program ended from outside with cards changed leaves them in a rescue file in its
// directory, which later starts would tell of: removed, so that every start finds the same.
void removeRescueFiles(const std::filesystem::path& directory);

// ---------------------------------------------------------------------------------------------
// The screens

bool contains(const std::u32string& row, std::u32string_view text);
std::u32string ascii(std::string_view text);

// The main screen is complete when the frame and both boxes are closed, every status label is
// there and every status value has been written, the clock included.
bool mainScreenComplete(const MiniTerminal& t);

// The CARDS field of the status panel, without its blanks.
std::u32string cardsField(const MiniTerminal& t);

std::u32string timeField(const MiniTerminal& t);

// Whether the card list shows the window from card `top` (0-based) with the pointer on window
// row `row`: every number (its last three digits, as the list shows them), the pointer column
// and every title of the eight rows. `titles` are the first lines of the cards in store order.
bool cardListShows(const MiniTerminal& t, const std::vector<std::string>& titles, int top, int row);

// Whether the card list shows the first cards, the pointer on the first, and CARDS the count.
bool loadedScreen(const MiniTerminal& t, const std::vector<std::string>& titles);

// What a cell shows: a blank only its background and reverse video.
TerminalCell visible(TerminalCell cell);

// Writes screens in the form the bare ncurses program reads.
void writeFloorScreens(const std::filesystem::path& path, const std::vector<Frame>& frames);

// ---------------------------------------------------------------------------------------------
// Processes, statistics and verdicts

std::string statusField(pid_t pid, std::string_view name);

// Processor time the program has used so far, in ms (the kernel's count of its time on a
// processor), or -1 when it cannot be read.
double processorMs(pid_t pid);

// VmHWM in kB, or -1 when it cannot be read.
long peakKb(pid_t pid);

double msSince(Clock::time_point start);

double mean(const std::vector<std::size_t>& values, std::size_t from, std::size_t to);

double median(std::vector<double> values);

std::string count(double value, int decimals);

// Ends a figure's line with "met" or "MISSED"; a miss makes the run's exit status 1.
void verdict(bool& allMet, bool met);

}  // namespace bench

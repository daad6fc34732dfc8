/*
 * Starts programs in pseudo-terminals, types to them, and judges their screens and their /proc
 * figures. A Child carries the process id, the master end, the start time and the byte count from
 * launch to stop; output reaches the MiniTerminal through pump, which also raises that count. The
 * screen checks only read the terminal's present state, so they can be asked again and again while
 * a screen is still being drawn. Either waitForEnd or stop reaps the process, and stop is still
 * needed after waitForEnd to close the master end.
 */
#include "driver.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace bench {

void drain(Child& child, MiniTerminal& terminal, int quietMs, int limitMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    const std::size_t before = child.received;
    const auto quietEnd = std::min(until, Clock::now() + std::chrono::milliseconds(quietMs));
    // pump returns at the first bytes that raise `received`, so each round starts a fresh quiet
    // period. With quietMs 50 and output at 0, 30 and 60 ms, the wait ends near 110 ms unless
    // limitMs cuts it short.
    pump(child, terminal, quietEnd, [&] { return child.received != before; });
    if (child.received == before || Clock::now() >= until) return;
  }
}

void type(const Child& child, std::string_view keys) {
  // A partial write counts as a failure too, since the program would then have got only some of
  // the keys.
  if (::write(child.master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    throw std::runtime_error("cannot type");
}

Child launchIn(const std::filesystem::path& directory, const char* executable,
               const std::vector<std::string>& arguments,
               const std::vector<std::pair<std::string, std::string>>& environment) {
  winsize size{};
  size.ws_row = kRows;
  size.ws_col = kColumns;
  std::vector<char*> argv{const_cast<char*>(executable)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  Child child;
  // Taken before the fork, so times measured from `started` include the fork and the exec.
  child.started = Clock::now();
  child.pid = forkpty(&child.master, nullptr, nullptr, &size);
  if (child.pid < 0) throw std::runtime_error("forkpty failed");
  if (child.pid == 0) {
    // The directory changes before execv, so a relative `executable` is looked up in `directory`.
    // Failures from here on reach the parent only as a child that ended with status 127.
    if (chdir(directory.c_str()) != 0) _exit(127);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    // LC_ALL would override the LANG set above.
    unsetenv("LC_ALL");
    // The record of rescue files stays in the benchmark's directory, not the user's.
    setenv("XDG_STATE_HOME", (directory / "state").c_str(), 1);
    // Applied last, so the caller's pairs replace the settings above.
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    execv(executable, argv.data());
    // _exit, unlike exit, does not flush the stdio buffers copied from the parent, which would
    // print their text twice.
    _exit(127);
  }
  return child;
}

Child launch(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
             const std::vector<std::pair<std::string, std::string>>& environment) {
  return launchIn(directory, "./VELLOBOX.EXE", arguments, environment);
}

void stop(Child& child, MiniTerminal& terminal) {
  // The pid is -1 once the child has been reaped, and kill(-1) would signal every process the user
  // may signal.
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

bool waitForEnd(Child& child, MiniTerminal& terminal, int milliseconds, const std::string& what) {
  int status = 0;
  if (!waitFor(child, terminal, milliseconds, what,
               [&] { return waitpid(child.pid, &status, WNOHANG) == child.pid; }))
    return false;
  // Forgotten at once, because the kernel may give the number of a reaped process to another.
  // After a time-out the pid stays, so that stop() can still end the program.
  child.pid = -1;
  return true;
}

namespace {
std::filesystem::path scratch;
}  // namespace

const std::filesystem::path& scratchDirectory() {
  if (scratch.empty()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vellobox-bench-files-XXXXXX").string();
    // mkdtemp writes the name it chose over the six X's in place, so `pattern` then holds the real
    // path.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory");
    scratch = pattern;
  }
  return scratch;
}

void removeScratchDirectory() {
  if (!scratch.empty()) std::filesystem::remove_all(scratch);
  scratch.clear();
}

void removeRescueFiles(const std::filesystem::path& directory) {
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    if (entry.path().filename().string().starts_with("VBRESCU")) std::filesystem::remove(entry);
}

bool contains(const std::u32string& row, std::u32string_view text) {
  return row.find(text) != std::u32string::npos;
}

std::u32string ascii(std::string_view text) {
  // Widens byte by byte, so it is right only for bytes below 128; UTF-8 sequences are not decoded.
  return std::u32string(text.begin(), text.end());
}

// Frame, labels and values may arrive in separate reads, so each is checked for itself. Rows and
// columns count from 0.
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
  // Eleven columns, as in "12:34:56 PM". The time is judged by its ending, so a blank in its first
  // column is accepted.
  const std::u32string time = t.row(20).substr(14, 11);
  return t.at(15, 14) != U' ' && t.at(16, 14) != U' ' && t.at(17, 14) != U' ' &&
         t.at(18, 14) != U' ' && t.at(19, 14) != U' ' && t.at(21, 14) != U' ' &&
         (time.ends_with(U"AM") || time.ends_with(U"PM")) && contains(t.row(21), U",");
}

std::u32string cardsField(const MiniTerminal& t) {
  std::u32string value = t.row(18).substr(13, 30);
  // A field of blanks only becomes empty here, and the next erase then starts at npos + 1, which
  // is 0, and does nothing.
  value.erase(0, value.find_first_not_of(U' '));
  value.erase(value.find_last_not_of(U' ') + 1);
  return value;
}

std::u32string timeField(const MiniTerminal& t) {
  return t.row(20).substr(14, 11);
}

bool cardListShows(const MiniTerminal& t, const std::vector<std::string>& titles, int top,
                   int row) {
  for (int r = 0; r < kListRows; ++r) {
    const std::u32string line = t.row(6 + r);
    // Three blanks in front let the last three characters serve every length: 7 gives "  7", and
    // 1001 gives "001".
    const std::string number = "   " + std::to_string(top + r + 1);
    if (line.substr(8, 3) != ascii(number.substr(number.size() - 3))) return false;
    if (line[12] != (r == row ? U'►' : U' ')) return false;
    const auto index = static_cast<std::size_t>(top + r);
    // Rows past the last card must still show their number, with a blank title.
    std::string title = index < titles.size() ? titles[index].substr(0, 40) : std::string();
    title.resize(40, ' ');
    if (line.substr(14, 40) != ascii(title)) return false;
  }
  return true;
}

bool loadedScreen(const MiniTerminal& t, const std::vector<std::string>& titles) {
  return mainScreenComplete(t) && cardsField(t) == ascii(std::to_string(titles.size())) &&
         cardListShows(t, titles, 0, 0);
}

TerminalCell visible(TerminalCell cell) {
  // Evens out blanks that look alike, so that they compare equal. A reversed blank keeps its
  // style, because its foreground colour is what fills the cell.
  if (cell.glyph == U' ' && !cell.style.reverse) cell.style = Style{7, cell.style.background};
  return cell;
}

// Each screen row becomes one line of cells parted by blanks, each cell as glyph, foreground,
// background and flags. A bold A in the default colours is 65,7,0,1.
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
          // Looks past the run of blanks on this background for the glyph that ends it. In "AB
          // CD" of one style both blanks take that style, the second because `previous` already
          // holds the first one's. A run that reaches the end of the row stays grey.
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

// The first line starting with `name` wins, so `name` should include the colon. "VmHWM:", a tab
// and "5120 kB" give "5120 kB"; a process already gone gives "?".
std::string statusField(pid_t pid, std::string_view name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(name)) return line.substr(line.find_first_not_of(" \t", name.size()));
  return "?";
}

double processorMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  // Stays -1 when the file cannot be opened, since a failed stream leaves its target alone. The
  // file's first number is in nanoseconds: 2500000 gives 2.5 ms.
  long long ns = -1;
  in >> ns;
  return ns < 0 ? -1.0 : static_cast<double>(ns) / 1e6;
}

long peakKb(pid_t pid) {
  const std::string field = statusField(pid, "VmHWM:");
  // atol stops at the blank before the unit, so "5120 kB" gives 5120.
  return field == "?" ? -1 : std::atol(field.c_str());
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the values from `from` up to but not including `to`, which must not exceed the size: 10,
// 20, 60 from 1 to 3 give 40. An empty range gives 0.
double mean(const std::vector<std::size_t>& values, std::size_t from, std::size_t to) {
  if (to <= from) return 0.0;
  std::size_t sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += values[i];
  return static_cast<double>(sum) / static_cast<double>(to - from);
}

// Sorts its own copy, so the caller's order is kept. An even number of values gives the mean of
// the middle two: 1, 2, 4, 9 give 3.
double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

std::string count(double value, int decimals) {
  char text[32];
  // Rounds to `decimals` places, 3.14159 with 2 giving "3.14"; text past 31 characters is cut off.
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

void verdict(bool& allMet, bool met) {
  // Only ever lowered, so one miss outlasts every later figure that is met.
  if (!met) allMet = false;
  std::printf("  %s\n", met ? "met" : "MISSED");
}

}  // namespace bench

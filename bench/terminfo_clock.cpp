// A bare program of a clock, the floor the benchmark sets the program's clock tick beside: it
// shows the time of day as the status panel does ("02:27:14 PM", the time rounded to the nearest
// second, so that it turns at the half second), at the same place, on a cleared screen, and
// waits for the next turn in one poll of the terminal; q ends it. Each tick is that poll and one
// write of the cursor address and the time, both from the terminal's terminfo description:
// the least a terminal program can do for a clock.
//
//     vellobox_clock
//
// After its first screen it writes the mark ESC _ vellobox floor ESC \ (a control string that a
// terminal shows nothing for), so that the benchmark can tell when the screen is complete.

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include <curses.h>
#include <term.h>

namespace {

constexpr std::string_view kMark = "\x1b_vellobox floor\x1b\\";
constexpr long kSecondNs = 1'000'000'000;

timespec now() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

// How long until the time shown changes, in ms, a little past that moment.
int untilTurnMs() {
  const long into = now().tv_nsec;
  const long left = into < kSecondNs / 2 ? kSecondNs / 2 - into : kSecondNs + kSecondNs / 2 - into;
  return static_cast<int>(left / 1'000'000 + 1);
}

std::string capability(const char* name) {
  const char* value = tigetstr(name);
  return value == nullptr || value == reinterpret_cast<const char*>(-1) ? std::string() : value;
}

// Writes the time, now rounded to the nearest second, after `before`, in one write.
bool writeTime(const std::string& before) {
  const timespec t = now();
  const time_t seconds = t.tv_sec + (t.tv_nsec >= kSecondNs / 2 ? 1 : 0);
  tm local{};
  localtime_r(&seconds, &local);
  char text[16];
  std::strftime(text, sizeof text, "%I:%M:%S %p", &local);
  const std::string bytes = before + tiparm(tigetstr("cup"), 20, 14) + text;
  return write(STDOUT_FILENO, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

}  // namespace

int main() {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK || capability("cup").empty()) {
    std::fprintf(stderr, "vellobox_clock: the terminal cannot address its cursor\n");
    return 2;
  }
  termios saved{};
  tcgetattr(STDIN_FILENO, &saved);
  termios raw = saved;
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  bool ok = writeTime(capability("civis") + capability("clear")) &&
            write(STDOUT_FILENO, kMark.data(), kMark.size()) == static_cast<ssize_t>(kMark.size());
  while (ok) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, untilTurnMs());
    if (ready == 0) {
      ok = writeTime("");
      continue;
    }
    char key = 0;
    if (ready > 0 && (read(STDIN_FILENO, &key, 1) != 1 || key == 'q')) break;
  }
  const std::string end = capability("cnorm");
  if (write(STDOUT_FILENO, end.data(), end.size()) < 0) ok = false;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return 0;
}

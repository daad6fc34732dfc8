/*
 * Puts a terminal back once at the end of a session, whether that end is a plain call or a signal.
 * One static state holds the descriptors, the saved and raw modes, the prepared bytes and the
 * flags; ordinary code fills it and the handlers use it. begin saves the modes and marks the
 * session active, enterRawMode applies the raw ones, and both end and the handlers go through
 * restoreNow. A resize or a resumption leaves a redraw flag for takeRedrawRequest to collect.
 */
#include "platform/terminal_tty.h"

#include <errno.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace platform::tty {

namespace {

// A prepared byte sequence in two buffers: the one in use stays whole while the other is filled.
struct PreparedBytes {
  static constexpr std::size_t kCapacity = 256;
  std::array<std::array<char, kCapacity>, 2> data{};
  std::array<std::size_t, 2> size{};
  volatile sig_atomic_t current = 0;

  // Fills the buffer not in use and switches to it last: with current at 0, bytes and length go to
  // slot 1, then current becomes 1. Bytes beyond 256 are cut off.
  void set(std::string_view bytes) {
    const int next = 1 - current;
    const std::size_t n = std::min(bytes.size(), kCapacity);
    std::memcpy(data[next].data(), bytes.data(), n);
    size[next] = n;
    current = next;
  }
  std::string_view get() const { return {data[current].data(), size[current]}; }
};

// Everything the handlers touch lives here, set up before they are installed.
struct TtyState {
  int inputFd = -1;
  int outputFd = -1;
  termios original{};
  termios raw{};
  bool haveModes = false;            // the input is a tty whose modes were saved
  volatile sig_atomic_t active = 0;  // a session runs: an end must restore
  volatile sig_atomic_t redraw = 0;
  PreparedBytes endBytes;
  PreparedBytes resumeBytes;
};
TtyState state;

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                               SIGBUS,  SIGFPE, SIGILL, SIGABRT};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = 65;
struct sigaction previousActions[kSignalCount];
bool installed = false;

void restoreNow() {
  if (!state.active) return;
  // Cleared before the write, so that a handler interrupting it, or a later end, does not send the
  // end bytes again.
  state.active = 0;
  writeAll(state.outputFd, state.endBytes.get());
  if (state.haveModes) tcsetattr(state.inputFd, TCSAFLUSH, &state.original);
}

bool isFault(int signal) {
  for (const int s : kFaultSignals)
    if (s == signal) return true;
  return false;
}

void onEndSignal(int signal, siginfo_t* info, void*) {
  restoreNow();
  sigaction(signal, &previousActions[signal], nullptr);
  // A real fault comes back when the instruction runs again, now with the earlier action; a
  // signal that was sent must be sent again.
  if (isFault(signal) && info != nullptr && info->si_code > 0) return;
  // The handler's mask blocks the signal while it runs, so this one stays pending and meets the
  // earlier action on return.
  raise(signal);
}

void installOne(int signal, void (*handler)(int, siginfo_t*, void*), int flags);

void onStop(int, siginfo_t*, void*) {
  const int savedErrno = errno;
  const bool wasActive = state.active;
  restoreNow();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
  // installOne masks signals while a handler runs; without lifting SIGTSTP here, the raise below
  // would stay pending instead of stopping the process at that line.
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(SIGTSTP);
  // Continued: take the terminal up again and draw everything anew.
  installOne(SIGTSTP, onStop, SA_RESTART);
  // A stop outside a session must not put the tty in raw mode.
  if (wasActive) {
    if (state.haveModes) tcsetattr(state.inputFd, TCSANOW, &state.raw);
    writeAll(state.outputFd, state.resumeBytes.get());
    state.active = 1;
  }
  state.redraw = 1;
  errno = savedErrno;
}

void onResize(int, siginfo_t*, void*) {
  state.redraw = 1;
}

void installOne(int signal, void (*handler)(int, siginfo_t*, void*), int flags) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO | flags;
  sigfillset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

}  // namespace

// A partial write goes on from where it stopped. An error other than EINTR, or a write of nothing,
// drops the rest without telling the caller.
void writeAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

void begin(int inputFd, int outputFd) {
  state.inputFd = inputFd;
  state.outputFd = outputFd;
  state.haveModes = tcgetattr(inputFd, &state.original) == 0;
  state.raw = state.original;
  cfmakeraw(&state.raw);
  // Set last, once the descriptors and modes that restoreNow uses are in place.
  state.active = 1;
}

void enterRawMode() {
  if (state.haveModes) tcsetattr(state.inputFd, TCSANOW, &state.raw);
}

void end() {
  restoreNow();
}

void setEndBytes(std::string_view bytes) {
  state.endBytes.set(bytes);
}
void setResumeBytes(std::string_view bytes) {
  state.resumeBytes.set(bytes);
}

void installSignalHandlers() {
  // A second pass would save these handlers as the earlier actions, and an ending signal would
  // then come back to onEndSignal.
  if (installed) return;
  for (const int signal : kEndSignals) {
    sigaction(signal, nullptr, &previousActions[signal]);
    installOne(signal, onEndSignal, 0);
  }
  sigaction(SIGTSTP, nullptr, &previousActions[SIGTSTP]);
  installOne(SIGTSTP, onStop, SA_RESTART);
  sigaction(SIGWINCH, nullptr, &previousActions[SIGWINCH]);
  installOne(SIGWINCH, onResize, SA_RESTART);
  installed = true;
}

void removeSignalHandlers() {
  if (!installed) return;
  for (const int signal : kEndSignals) sigaction(signal, &previousActions[signal], nullptr);
  sigaction(SIGTSTP, &previousActions[SIGTSTP], nullptr);
  sigaction(SIGWINCH, &previousActions[SIGWINCH], nullptr);
  installed = false;
}

bool windowSize(int fd, int& columns, int& rows) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  columns = size.ws_col;
  rows = size.ws_row;
  return true;
}

bool takeRedrawRequest() {
  if (!state.redraw) return false;
  // Cleared before the caller draws, so a resize during the drawing asks for another one.
  state.redraw = 0;
  return true;
}

}  // namespace platform::tty

#include "platform/terminal/terminal_tty.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "platform/host/host_rescue.h"
#include "platform/host/host_wait.h"
#include "platform/host/temp_file_slot.h"
#include "platform/host/write_all.h"

namespace platform::tty {

namespace {

// A prepared byte sequence in two buffers: the one in use stays whole while the other is filled.
struct PreparedBytes {
  static constexpr std::size_t kCapacity = 256;
  std::array<std::array<char, kCapacity>, 2> data{};
  std::array<std::size_t, 2> size{};
  volatile sig_atomic_t current = 0;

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
  volatile sig_atomic_t endRequest = 0;  // the signal that asked for an end
  volatile sig_atomic_t overdueSeconds = 0;
  int wakeRead = -1;
  int wakeWrite = -1;
  PreparedBytes endBytes;
  PreparedBytes resumeBytes;
  PreparedBytes continueBytes;
};
TtyState ttyState;

// Shared with the screen keeper's thread, which runs beside the handlers.
std::atomic<int> keeperShut{0};
std::atomic<int> keeperSending{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handlers need lock-free flags");
// How long an end from a handler waits for a send of the keeper's under way: a send is a write
// or two, but a terminal that takes nothing must not hold the end up.
constexpr int kKeeperWaitSteps = 100;
constexpr long kKeeperWaitStepNs = 10'000'000;

// Every signal whose default ends the process asks for an end, but those that a fault raises
// or that ask for a core dump, which end at once. The real-time signals ask for an end too.
constexpr int kRequestSignals[] = {SIGTERM, SIGHUP,    SIGINT,  SIGUSR1, SIGUSR2,  SIGPIPE,
                                   SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR,  SIGSTKFLT};
constexpr int kImmediateSignals[] = {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE,
                                     SIGILL,  SIGABRT, SIGSYS, SIGTRAP};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP};
// After the request is overdue, the cards are kept from a handler only while the program waits
// in the host; for this many more seconds the end waits for such a moment or for the program to
// take the request itself.
constexpr unsigned kOverdueGraceSeconds = 5;
constexpr int kSignalCount = 65;
struct sigaction previousActions[kSignalCount];
bool installedSignals[kSignalCount] = {};
bool installed = false;

void restoreNow() {
  if (!ttyState.active) return;
  ttyState.active = 0;
  writeAll(ttyState.outputFd, ttyState.endBytes.get());
  if (ttyState.haveModes) tcsetattr(ttyState.inputFd, TCSAFLUSH, &ttyState.original);
}

// Sends the signal again with its default action, let through even inside its own handler.
void raiseWithDefault(int signal) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal);
}

[[noreturn]] void dieBy(int signal) {
  raiseWithDefault(signal);
  // Not reached: the default action of each of these signals ends the process.
  _exit(128 + signal);
}

bool isFault(int signal) {
  for (const int s : kFaultSignals)
    if (s == signal) return true;
  return false;
}

// From here on the screen keeper's thread sends nothing; a send under way is waited for.
void shutOutKeeper() {
  keeperShut.store(1);
  for (int i = 0; i < kKeeperWaitSteps && keeperSending.load() != 0; ++i) {
    timespec pause{0, kKeeperWaitStepNs};
    nanosleep(&pause, nullptr);
  }
}

// The end at once: nothing of the full screen or of a half-written file stays behind, and the
// cards are kept where the program waits in the host at this moment. The terminal comes first,
// since the rescue may wait for the disk.
void restoreKeepAndClean() {
  shutOutKeeper();
  restoreNow();
  HostRescue::keepAtOnce();
  temp_file_slot::removeAll();
}

void onEndSignal(int signal, siginfo_t* info, void*) {
  // A fault inside the rescue ends the process by the earlier action.
  sigaction(signal, &previousActions[signal], nullptr);
  restoreKeepAndClean();
  // A real fault comes back when the instruction runs again, now with the earlier action; a
  // signal that was sent must be sent again.
  if (isFault(signal) && info != nullptr && info->si_code > 0) return;
  raise(signal);
}

// Records the first request and wakes the wait; the end itself is the main loop's.
void onEndRequest(int signal, siginfo_t*, void*) {
  const int savedErrno = errno;
  if (!ttyState.endRequest) {
    ttyState.endRequest = signal;
    alarm(kEndRequestSeconds);
  }
  if (ttyState.wakeWrite >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(ttyState.wakeWrite, &byte, 1);
  }
  errno = savedErrno;
}

// The request was not taken in time: the program is held up, say by a printout command or a
// disk that takes its time. While it waits in the host the cards stand still and are kept from
// here; at any other moment the end waits a little longer for such a moment.
void onEndRequestOverdue(int alarmSignal, siginfo_t* info, void* context) {
  const int signal = ttyState.endRequest;
  // Sent from outside, SIGALRM asks for an end as the other signals do.
  if (info != nullptr && info->si_code <= 0) {
    if (signal == 0) onEndRequest(alarmSignal, info, context);
    return;
  }
  if (signal == 0) return;
  if (!HostWait::now() && ttyState.overdueSeconds < static_cast<int>(kOverdueGraceSeconds)) {
    ttyState.overdueSeconds = ttyState.overdueSeconds + 1;
    alarm(1);
    return;
  }
  restoreKeepAndClean();
  dieBy(signal);
}

void installOne(int signal, void (*handler)(int, siginfo_t*, void*), int flags);

void onStop(int, siginfo_t*, void*) {
  const int savedErrno = errno;
  const bool wasActive = ttyState.active;
  restoreNow();
  raiseWithDefault(SIGTSTP);
  // Continued: take the terminal up again and draw everything anew. The SIGCONT handler that
  // runs after this one then finds the terminal in raw mode and leaves it.
  installOne(SIGTSTP, onStop, SA_RESTART);
  if (wasActive) {
    if (ttyState.haveModes) tcsetattr(ttyState.inputFd, TCSANOW, &ttyState.raw);
    writeAll(ttyState.outputFd, ttyState.resumeBytes.get());
    ttyState.active = 1;
  }
  ttyState.redraw = 1;
  errno = savedErrno;
}

// Continued after a stop the program did not see (SIGSTOP): the shell has put its own modes on
// the terminal meanwhile. Whether the terminal is still in raw mode tells such a stop from one
// the SIGTSTP handler has already taken up again, which must not be taken up twice.
void onContinue(int, siginfo_t*, void*) {
  const int savedErrno = errno;
  if (ttyState.active) {
    termios now{};
    if (ttyState.haveModes && tcgetattr(ttyState.inputFd, &now) == 0 &&
        (now.c_lflag & (ICANON | ECHO | ISIG)) != 0) {
      tcsetattr(ttyState.inputFd, TCSANOW, &ttyState.raw);
      writeAll(ttyState.outputFd, ttyState.continueBytes.get());
    }
    ttyState.redraw = 1;
  }
  errno = savedErrno;
}

void onResize(int, siginfo_t*, void*) {
  ttyState.redraw = 1;
}

void installOne(int signal, void (*handler)(int, siginfo_t*, void*), int flags) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO | flags;
  sigfillset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

}  // namespace

void begin(int inputFd, int outputFd) {
  ttyState.inputFd = inputFd;
  ttyState.outputFd = outputFd;
  ttyState.haveModes = tcgetattr(inputFd, &ttyState.original) == 0;
  ttyState.raw = ttyState.original;
  cfmakeraw(&ttyState.raw);
  ttyState.active = 1;
}

void enterRawMode() {
  if (ttyState.haveModes) tcsetattr(ttyState.inputFd, TCSANOW, &ttyState.raw);
}

void end() {
  restoreNow();
}

void setEndBytes(std::string_view bytes) {
  ttyState.endBytes.set(bytes);
}
void setResumeBytes(std::string_view bytes) {
  ttyState.resumeBytes.set(bytes);
}
void setContinueBytes(std::string_view bytes) {
  ttyState.continueBytes.set(bytes);
}

namespace {

// Installs a handler unless the program was started with the signal ignored, as a parent asks
// with `trap '' SIGNAL`: that choice stands. `always` for the signals whose default is to be
// ignored anyway.
void installUnlessIgnored(int signal, void (*handler)(int, siginfo_t*, void*), int flags,
                          bool always = false) {
  sigaction(signal, nullptr, &previousActions[signal]);
  const bool ignored = (previousActions[signal].sa_flags & SA_SIGINFO) == 0 &&
                       previousActions[signal].sa_handler == SIG_IGN;
  if (ignored && !always) return;
  installOne(signal, handler, flags);
  installedSignals[signal] = true;
}

void openWakePipe() {
  if (ttyState.wakeRead >= 0) return;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  ttyState.wakeRead = ends[0];
  ttyState.wakeWrite = ends[1];
}

}  // namespace

void installSignalHandlers() {
  if (installed) return;
  openWakePipe();
  // The overdue end first: a request may come as soon as the requests are handled.
  installUnlessIgnored(SIGALRM, onEndRequestOverdue, SA_RESTART, true);
  // Restarted, so that a write the request interrupts goes on whole; the waits are woken by
  // the pipe.
  for (const int signal : kRequestSignals) installUnlessIgnored(signal, onEndRequest, SA_RESTART);
  for (const int signal : kImmediateSignals) installUnlessIgnored(signal, onEndSignal, 0);
  installUnlessIgnored(SIGTSTP, onStop, SA_RESTART);
  installUnlessIgnored(SIGCONT, onContinue, SA_RESTART, true);
  installUnlessIgnored(SIGWINCH, onResize, SA_RESTART, true);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX && signal < kSignalCount; ++signal)
    installUnlessIgnored(signal, onEndRequest, SA_RESTART);
  // A file larger than the limit the user set is a failed write, which Save reports, rather
  // than the end of the program in the middle of it.
  sigaction(SIGXFSZ, nullptr, &previousActions[SIGXFSZ]);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
  installedSignals[SIGXFSZ] = true;
  installed = true;
}

void removeSignalHandlers() {
  if (!installed) return;
  for (int signal = 1; signal < kSignalCount; ++signal) {
    if (!installedSignals[signal]) continue;
    sigaction(signal, &previousActions[signal], nullptr);
    installedSignals[signal] = false;
  }
  installed = false;
}

int takeEndRequest() {
  const int signal = ttyState.endRequest;
  if (signal == 0) return 0;
  alarm(0);
  ttyState.overdueSeconds = 0;
  char drained[64];
  while (ttyState.wakeRead >= 0 && ::read(ttyState.wakeRead, drained, sizeof drained) > 0) {
  }
  return signal;
}

int wakeFd() {
  return ttyState.wakeRead;
}

void endAsSignal(int signal) {
  restoreNow();
  dieBy(signal);
}

bool windowSize(int fd, int& columns, int& rows) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  columns = size.ws_col;
  rows = size.ws_row;
  return true;
}

bool beginKeeperSend() {
  keeperSending.store(1);
  return keeperShut.load() == 0;
}

void endKeeperSend() {
  keeperSending.store(0);
}

bool takeRedrawRequest() {
  if (!ttyState.redraw) return false;
  ttyState.redraw = 0;
  return true;
}

}  // namespace platform::tty

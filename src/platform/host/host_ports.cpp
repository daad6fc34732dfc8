#include "platform/host/host_ports.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <type_traits>
#include <utility>

#include "platform/host/dos_errors.h"
#include "platform/host/host_wait.h"

extern char** environ;

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

std::string environmentOr(const std::string& name, std::string fallback) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr || *value == '\0') return fallback;
  return value;
}

bool pathExists(const std::string& path) {
  struct stat found {};
  return ::stat(path.c_str(), &found) == 0;
}

// The directories the shell searches for a printout command.
std::string searchPath() {
  if (const char* path = std::getenv("PATH"); path != nullptr) return path;
  // Without PATH the shell falls back to the system's standard directories.
  const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
  if (size == 0) return {};
  std::string standard(size, '\0');
  ::confstr(_CS_PATH, standard.data(), size);
  standard.resize(size - 1);
  return standard;
}

// Milliseconds left until a deadline, rounded up so that a wait never ends early.
int millisecondsUntil(SteadyClock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 1'000'000));
}

void sleepMilliseconds(int ms) {
  timespec rest{ms / 1000, (ms % 1000) * 1'000'000L};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

// A port that fails for a reason DOS has no error for is a port that is not ready.
int openError(int err) {
  return dosErrorOf(err, kDosNotReady);
}

// Opens a port's device or file for output without waiting for it. A missing path outside /dev
// is a file the user wants the output collected in, so it is created; a missing device stays
// missing rather than turning into a file that swallows the output.
DosResult<int> openForOutput(const std::string& path) {
  int flags = O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  if (!path.starts_with("/dev/")) flags |= O_CREAT;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {-1, openError(errno)};
  return {fd, kDosOk};
}

void closeDescriptor(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Holds SIGPIPE back while a port is written, so that a pipe whose reader has gone is a write
// error and not the end of the program. A SIGPIPE raised meanwhile is taken off again.
class PipeSignalHold {
 public:
  PipeSignalHold() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
  }
  ~PipeSignalHold() {
    if (!pendingBefore_) {
      sigset_t pending;
      sigemptyset(&pending);
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        const timespec now{0, 0};
        sigtimedwait(&pipe_, nullptr, &now);
      }
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  PipeSignalHold(const PipeSignalHold&) = delete;
  PipeSignalHold& operator=(const PipeSignalHold&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t saved_{};
  bool pendingBefore_ = false;
};

// Writes all bytes to a descriptor opened without blocking, waiting for room until the time-out
// runs out. Running out is "not ready", any other error a write fault.
DosStatus writeWithin(int fd, std::string_view bytes, std::chrono::milliseconds timeout) {
  const HostWait waiting;
  const PipeSignalHold hold;
  const auto deadline = SteadyClock::now() + timeout;
  bool pollSaidReady = false;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      pollSaidReady = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return {kDosWriteFault};
    const int left = millisecondsUntil(deadline);
    if (left <= 0) return {kDosNotReady};
    if (pollSaidReady) {
      // The parallel printer driver reports room it does not have: wait a little before the
      // next try instead of spinning.
      sleepMilliseconds(std::min(left, 10));
      pollSaidReady = false;
      continue;
    }
    pollfd room{fd, POLLOUT, 0};
    const int ready = ::poll(&room, 1, left);
    if (ready < 0 && errno != EINTR) return {kDosWriteFault};
    pollSaidReady = ready > 0;
  }
  return {};
}

struct PipedCommand {
  int fd = -1;
  pid_t pid = -1;
  int error = kDosOk;
};

// Starts "/bin/sh -c command" reading the printout on its standard input. The command gets the
// signal settings of a fresh process and a process group of its own, so that it can be ended as
// a whole; its output goes to /dev/null so that it cannot write over the screen.
PipedCommand startCommand(const std::string& command) {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0) return {-1, -1, openError(errno)};
  // Only the program's end of the pipe waits without blocking; the command reads normally.
  if (::fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0) {
    closeDescriptor(ends[0]);
    closeDescriptor(ends[1]);
    return {-1, -1, kDosNotReady};
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGXFSZ}) {
    sigaddset(&defaults, s);
  }
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string shell = "sh";
  std::string dashC = "-c";
  std::string text = command;
  char* argv[] = {shell.data(), dashC.data(), text.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  closeDescriptor(ends[0]);
  if (spawned != 0) {
    closeDescriptor(ends[1]);
    return {-1, -1, kDosNotReady};
  }
  return {ends[1], pid, kDosOk};
}

bool blankText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

void waitForEnd(pid_t pid) {
  const HostWait waiting;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

void endCommand(pid_t pid) {
  ::kill(-pid, SIGKILL);
  waitForEnd(pid);
}

// Waits for a printout command to end and judges its exit status. One that is still running
// when the time-out runs out is a printer that does not respond: it is ended, so that the
// program never hangs on it.
DosStatus commandResult(pid_t pid, std::chrono::milliseconds timeout) {
  const HostWait waiting;
  const auto deadline = SteadyClock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
      // 126 and 127: the shell could not find or run the command.
      if (WIFEXITED(status) && WEXITSTATUS(status) >= 126) return {kDosNotReady};
      return {kDosWriteFault};
    }
    if (ended < 0 && errno == EINTR) continue;
    if (ended < 0) return {kDosWriteFault};
    const int left = millisecondsUntil(deadline);
    if (left <= 0) {
      endCommand(pid);
      return {kDosNotReady};
    }
    sleepMilliseconds(std::min(left, 5));
  }
}

// A pseudo-terminal or another device without modem-status lines refuses the modem ioctls.
bool withoutModemLines(int err) {
  return err == ENOTTY || err == EINVAL;
}

bool hasModemLines(int fd) {
  int lines = 0;
  return ::ioctl(fd, TIOCMGET, &lines) == 0 || !withoutModemLines(errno);
}

// Sets the line to 300 bit/s, 7 data bits, even parity and 2 stop bits, raw, raises DTR and RTS,
// and waits for the modem to assert CTS and DSR. A device without modem-status lines counts as
// ready even when it refuses the settings: a pseudo-terminal holds only 8 data bits without
// parity, and once its other settings are in place from an earlier opening the C library
// reports that refusal as a failure. The settings it can hold are in force all the same.
DosStatus setUpLine(int fd, std::chrono::milliseconds readyWait) {
  const HostWait waiting;
  termios line{};
  if (::tcgetattr(fd, &line) != 0) return {kDosNotReady};
  // Raw, so that the command line goes out byte for byte and modem echoes are not echoed back.
  ::cfmakeraw(&line);
  line.c_cflag = modemLineControl(line.c_cflag);
  if (::cfsetispeed(&line, B300) != 0 || ::cfsetospeed(&line, B300) != 0) return {kDosNotReady};
  if (::tcsetattr(fd, TCSANOW, &line) != 0) {
    return hasModemLines(fd) ? DosStatus{kDosNotReady} : DosStatus{};
  }

  int raise = TIOCM_DTR | TIOCM_RTS;
  if (::ioctl(fd, TIOCMBIS, &raise) != 0) {
    return withoutModemLines(errno) ? DosStatus{} : DosStatus{kDosNotReady};
  }
  const auto deadline = SteadyClock::now() + readyWait;
  for (;;) {
    int lines = 0;
    if (::ioctl(fd, TIOCMGET, &lines) != 0) {
      return withoutModemLines(errno) ? DosStatus{} : DosStatus{kDosNotReady};
    }
    if ((lines & TIOCM_CTS) != 0 && (lines & TIOCM_DSR) != 0) return {};
    const int left = millisecondsUntil(deadline);
    if (left <= 0) return {kDosNotReady};
    sleepMilliseconds(std::min(left, 10));
  }
}

// Closes a port's descriptor and reports a failing close as a write fault. The descriptor is gone
// after close even when it reports an error, so it is never retried.
DosStatus closeReporting(int& fd) {
  const bool closed = ::close(fd) == 0 || errno == EINTR;
  fd = -1;
  return closed ? DosStatus{} : DosStatus{kDosWriteFault};
}

}  // namespace

static_assert(std::is_same_v<tcflag_t, unsigned>);

unsigned modemLineControl(unsigned present) {
  // No carrier is needed to talk to the modem before it dials, and DTR stays raised when the
  // port closes so that the modem keeps the call it has just made.
  present &= ~static_cast<tcflag_t>(CSIZE | PARODD | CRTSCTS | HUPCL);
  return present | CS7 | PARENB | CSTOPB | CLOCAL | CREAD;
}

bool commandOnPath(std::string_view name, std::string_view path) {
  if (name.empty() || name.find('/') != std::string_view::npos) return false;
  for (;;) {
    const std::size_t colon = path.find(':');
    const std::string_view entry = path.substr(0, colon);
    std::string candidate = entry.empty() ? std::string(".") : std::string(entry);
    candidate += '/';
    candidate += name;
    struct stat found {};
    // An entry that is no directory makes the stat fail; a directory named like the command
    // is not one.
    if (::stat(candidate.c_str(), &found) == 0 && S_ISREG(found.st_mode) &&
        ::faccessat(AT_FDCWD, candidate.c_str(), X_OK, AT_EACCESS) == 0) {
      return true;
    }
    if (colon == std::string_view::npos) return false;
    path.remove_prefix(colon + 1);
  }
}

PrinterHost PrinterHost::ofThisMachine() {
  return {pathExists,
          [](const std::string& command) { return commandOnPath(command, searchPath()); }};
}

DeviceTable DeviceTable::fromEnvironment(const PrinterHost& host) {
  DeviceTable table;
  for (std::size_t i = 0; i < table.lpt.size(); ++i) {
    table.lpt[i] =
        environmentOr("VELLOBOX_LPT" + std::to_string(i + 1), "/dev/lp" + std::to_string(i));
  }
  // Only the first printer falls back to the spooler, and only when no variable named it.
  if (environmentOr("VELLOBOX_LPT1", "").empty()) table.spoolerHost = host;
  for (std::size_t i = 0; i < table.com.size(); ++i) {
    table.com[i] =
        environmentOr("VELLOBOX_COM" + std::to_string(i + 1), "/dev/ttyS" + std::to_string(i));
  }
  return table;
}

std::string DeviceTable::printer(int port) const {
  const std::string& entry = lpt[static_cast<std::size_t>(port - 1)];
  if (port == 1 && spoolerHost && !spoolerHost->exists(entry) && spoolerHost->onPath("lp"))
    return "|lp";
  return entry;
}

// ---------------------------------------------------------------------------------------------

HostPrinter::HostPrinter(DeviceTable table, std::chrono::milliseconds writeTimeout)
    : table_(std::move(table)), timeout_(writeTimeout) {}

HostPrinter::~HostPrinter() {
  release();
}

void HostPrinter::release() {
  closeDescriptor(fd_);
  if (child_ >= 0) endCommand(child_);
  child_ = -1;
}

DosStatus HostPrinter::open(int port) {
  release();
  if (port < 1 || port > static_cast<int>(table_.lpt.size())) return {kDosNotReady};
  const std::string entry = table_.printer(port);
  if (entry.starts_with('|')) {
    const std::string command = entry.substr(1);
    // An empty command would swallow the printout and report it printed.
    if (blankText(command)) return {kDosNotReady};
    const PipedCommand started = startCommand(command);
    if (started.error != kDosOk) return {started.error};
    fd_ = started.fd;
    child_ = started.pid;
    return {};
  }
  const DosResult<int> opened = openForOutput(entry);
  if (!opened.ok()) return {opened.error};
  fd_ = opened.value;
  return {};
}

DosStatus HostPrinter::write(std::string_view bytes) {
  if (fd_ < 0) return {kDosInvalidHandle};
  const DosStatus written = writeWithin(fd_, bytes, timeout_);
  if (!written.ok()) release();
  return written;
}

DosStatus HostPrinter::close() {
  if (fd_ < 0) return {kDosInvalidHandle};
  DosStatus result = closeReporting(fd_);
  if (child_ >= 0) {
    // Closing the pipe ends the command's input; its exit status says whether it printed.
    const DosStatus ended = commandResult(child_, timeout_);
    child_ = -1;
    if (result.ok()) result = ended;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------

HostSerial::HostSerial(DeviceTable table, std::chrono::milliseconds readyWait,
                       std::chrono::milliseconds writeTimeout)
    : table_(std::move(table)), readyWait_(readyWait), writeTimeout_(writeTimeout) {}

HostSerial::~HostSerial() {
  release();
}

void HostSerial::release() {
  closeDescriptor(fd_);
}

DosStatus HostSerial::open(int port) {
  release();
  if (port < 1 || port > static_cast<int>(table_.com.size())) return {kDosNotReady};
  const DosResult<int> opened = openForOutput(table_.com[static_cast<std::size_t>(port - 1)]);
  if (!opened.ok()) return {opened.error};
  fd_ = opened.value;
  // A file or a pipe has no line to set up and counts as ready.
  if (::isatty(fd_) == 1) {
    const DosStatus ready = setUpLine(fd_, readyWait_);
    if (!ready.ok()) {
      release();
      return ready;
    }
  }
  return {};
}

DosStatus HostSerial::write(std::string_view bytes) {
  if (fd_ < 0) return {kDosInvalidHandle};
  const DosStatus written = writeWithin(fd_, bytes, writeTimeout_);
  if (!written.ok()) release();
  return written;
}

DosStatus HostSerial::close() {
  if (fd_ < 0) return {kDosInvalidHandle};
  return closeReporting(fd_);
}

}  // namespace platform

#include "platform/terminal/terminal_machine.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "platform/host/dos_clock.h"
#include "platform/host/host_disk.h"
#include "platform/host/host_wait.h"
#include "platform/host/temp_file_slot.h"
#include "support/scratch_directory.h"

namespace platform {
namespace {

// ---------------------------------------------------------------------------------------------
// Without a terminal.

// Sends what is written to standard output into a pipe for the length of a test.
class CapturedOutput {
 public:
  CapturedOutput() {
    std::fflush(stdout);
    saved_ = dup(1);
    if (pipe(pipe_) != 0) ADD_FAILURE() << "no pipe";
    dup2(pipe_[1], 1);
  }
  ~CapturedOutput() { restore(); }
  std::string take() {
    restore();
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = read(pipe_[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
    close(pipe_[0]);
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    dup2(saved_, 1);
    close(saved_);
    close(pipe_[1]);
    saved_ = -1;
  }
  int saved_ = -1;
  int pipe_[2] = {-1, -1};
};

TEST(TerminalMachineProcess, GivesTheArgumentsEachAfterOneBlank) {
  char program[] = "VELLOBOX.EXE";
  char first[] = "my";
  char second[] = "file";
  char* argv[] = {program, first, second, nullptr};
  TerminalMachine withArguments(3, argv);
  EXPECT_EQ(withArguments.services().process->commandTail(), " my file");
  TerminalMachine without(1, argv);
  EXPECT_EQ(without.services().process->commandTail(), "");
}

TEST(TerminalMachineProcess, GivesHostPathsInTheirDosForm) {
  char program[] = "VELLOBOX.EXE";
  char root[] = "/";
  char dosPath[] = "C:\\DATA\\PHONE";
  char nowhere[] = "/vellobox-no-such-directory/friends.vlx";
  char* argv[] = {program, root, dosPath, nowhere, nullptr};
  TerminalMachine machine(4, argv);
  // C: is the host's root; a DOS path and a host path with no DOS form stay as they are.
  EXPECT_EQ(machine.services().process->commandTail(),
            " C:\\ C:\\DATA\\PHONE /vellobox-no-such-directory/friends.vlx");
}

TEST(TerminalMachineProcess, EndsTheProgramByThrowingItsStatus) {
  char program[] = "VELLOBOX.EXE";
  char* argv[] = {program, nullptr};
  TerminalMachine machine(1, argv);
  try {
    machine.services().process->endProgram(3);
    FAIL() << "endProgram returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 3);
  }
}

TEST(TerminalMachineWithoutTerminal, AnswersNoColumnsAndPrintsDosOutputPlainly) {
  char program[] = "VELLOBOX.EXE";
  char* argv[] = {program, nullptr};
  setenv("LANG", "C.UTF-8", 1);
  CapturedOutput captured;
  {
    TerminalMachine machine(1, argv);
    const Machine m = machine.services();
    // No picture can go to a file: the program is refused a terminal with one line.
    try {
      m.screen->videoColumns();
      ADD_FAILURE() << "a video-mode query on a file answered";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "VELLOBOX needs a terminal: its standard output is not one.");
    }
    // Character 247 as its glyph; no colours and no bell on something that is no terminal.
    m.screen->teletype("\r\n \xF7 not found.\r\n", 4);
    m.speaker->beep();
    machine.finish();
  }
  EXPECT_EQ(captured.take(), "\r\n \u2248 not found.\r\n");
}

// ---------------------------------------------------------------------------------------------
// In a pseudo-terminal: the machine runs in a child process, the test plays the terminal.

struct PtyRun {
  std::string output;  // what the machine sent to the terminal
  std::string report;  // what the child wrote to its report pipe
  int status = 0;      // as waitpid gives it
  termios after{};     // the terminal's modes once the child has gone
  std::string unread;  // what was typed that nobody read: the shell would get it next
};

// Answers the terminal's output so far with bytes to type, or nothing.
using Typist = std::function<std::string(const std::string& output)>;

// The child's side: the terminal is its standard input and output; `report` is a pipe to the
// test. It must end with _exit.
using ChildBody = std::function<void(int report)>;

// Whether the tty in raw mode as the program needs it: no line editing, no echo, no signals
// from keys, no flow control.
char modesOf(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  const bool raw = (t.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (t.c_iflag & IXON) == 0;
  return raw ? 'R' : 'C';
}

using SteadyClock = std::chrono::steady_clock;

// A machine in a child process on a pseudo-terminal, played by the test step by step. The
// child is killed at the end if it is still there.
class PtySession {
 public:
  explicit PtySession(const ChildBody& body) {
    int reportPipe[2];
    EXPECT_EQ(pipe(reportPipe), 0);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    std::fflush(stdout);
    pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      close(reportPipe[0]);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      unsetenv("LC_ALL");
      body(reportPipe[1]);
      _exit(0);
    }
    close(reportPipe[1]);
    reportFd = reportPipe[0];
    fcntl(reportFd, F_SETFL, fcntl(reportFd, F_GETFL) | O_NONBLOCK);
    // Holding the terminal's own side open keeps its modes readable after the child has gone.
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  }
  ~PtySession() {
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    if (master >= 0) close(master);
    close(slave);
    close(reportFd);
  }
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Takes what the machine sent within `ms`; false when nothing came.
  bool read(int ms) {
    if (master < 0) return false;
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0 || (p.revents & POLLIN) == 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    output.append(buffer, n);
    return true;
  }
  // Reads until the output holds `text` after `from`; false after `seconds`.
  bool readUntil(const std::string& text, std::size_t from = 0, int seconds = 5) {
    const auto deadline = SteadyClock::now() + std::chrono::seconds(seconds);
    while (output.find(text, from) == std::string::npos) {
      if (SteadyClock::now() > deadline) return false;
      read(20);
    }
    return true;
  }
  void type(std::string_view keys) {
    EXPECT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size()));
  }
  // What the child has reported so far.
  const std::string& reports() {
    char buffer[64];
    ssize_t n;
    while ((n = ::read(reportFd, buffer, sizeof buffer)) > 0) reported.append(buffer, n);
    return reported;
  }
  bool reportsUntil(std::size_t count, int seconds = 5) {
    const auto deadline = SteadyClock::now() + std::chrono::seconds(seconds);
    while (reports().size() < count) {
      if (SteadyClock::now() > deadline) return false;
      read(20);
    }
    return true;
  }
  // Whether the child has ended, taking its status.
  bool checkEnded() {
    if (!ended) ended = waitpid(pid, &status, WNOHANG) == pid;
    return ended;
  }
  // Waits for the child's end while reading what it sends; false after `seconds`.
  bool waitEnd(int seconds = 5) {
    const auto deadline = SteadyClock::now() + std::chrono::seconds(seconds);
    while (!checkEnded()) {
      if (SteadyClock::now() > deadline) return false;
      if (!read(20) && master < 0) poll(nullptr, 0, 20);
    }
    while (read(20)) {
    }
    return true;
  }
  // The terminal goes away: its far side is closed.
  void hangUp() {
    close(master);
    master = -1;
  }
  char slaveModes() const { return modesOf(slave); }

  pid_t pid = -1;
  int master = -1;
  int slave = -1;
  int reportFd = -1;
  int status = 0;
  bool ended = false;
  std::string output;
  std::string reported;
};

PtyRun runInPty(const ChildBody& body, const Typist& typist) {
  PtyRun run;
  PtySession session(body);
  const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
  while (SteadyClock::now() < deadline) {
    if (!session.read(20) && session.ended) break;  // gone, and all it sent has been read
    if (!session.ended) {
      const std::string keys = typist(session.output);
      if (!keys.empty()) session.type(keys);
      session.checkEnded();
    }
  }
  if (!session.ended) ADD_FAILURE() << "the child did not end; output so far:\n" << session.output;
  session.checkEnded();
  if (!session.ended) {
    kill(session.pid, SIGKILL);
    waitpid(session.pid, &session.status, 0);
    session.ended = true;
  }
  run.output = session.output;
  run.status = session.status;
  fcntl(session.reportFd, F_SETFL, fcntl(session.reportFd, F_GETFL) & ~O_NONBLOCK);
  run.report = session.reports();
  tcgetattr(session.slave, &run.after);
  // Read as the shell would, without waiting for a line end.
  termios raw = run.after;
  cfmakeraw(&raw);
  tcsetattr(session.slave, TCSANOW, &raw);
  fcntl(session.slave, F_SETFL, fcntl(session.slave, F_GETFL) | O_NONBLOCK);
  char buffer[64];
  ssize_t n;
  while ((n = ::read(session.slave, buffer, sizeof buffer)) > 0) run.unread.append(buffer, n);
  return run;
}

void report(int fd, char c) {
  EXPECT_EQ(write(fd, &c, 1), 1);
}

bool cooked(const termios& t) {
  return (t.c_lflag & ICANON) != 0 && (t.c_lflag & ECHO) != 0;
}

// The child: draws, polls until the key q, and ends normally.
void drawUntilQ(int reportFd) {
  char program[] = "VELLOBOX.EXE";
  char* argv[] = {program, nullptr};
  TerminalMachine machine(1, argv);
  const Machine m = machine.services();
  m.screen->writeText(3, 10, 4, "PICTURE");
  report(reportFd, modesOf(0));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  for (;;) {
    const std::optional<BiosKey> key = m.keyboard->poll();
    if (key && key->character == 'q') break;
    if (std::chrono::steady_clock::now() > until) break;
  }
  m.screen->setCursor(23, 0);
  machine.finish();
  report(reportFd, modesOf(0));
  _exit(0);
}

// Types q once the picture has been drawn, after the given replies to the keyboard queries.
// Once the flags are popped, sends `beforeAnswer` (what kitty may still send under the pushed
// flags) and then answers the flags query that follows the pop, as kitty does.
Typist answerThenQuit(std::string replies, std::string beforeAnswer = "") {
  return [replies, beforeAnswer, sent = false, quit = false,
          answered = false](const std::string& output) mutable {
    if (!sent && output.find("\x1b[?u\x1b[c") != std::string::npos) {
      sent = true;
      return replies;
    }
    if (sent && !quit && output.find("PICTURE") != std::string::npos) {
      quit = true;
      return std::string("q");
    }
    if (quit && !answered && output.find("\x1b[<u") != std::string::npos) {
      answered = true;
      return beforeAnswer + "\x1b[?0u";
    }
    return std::string();
  };
}

std::size_t lastOf(const std::string& output, const std::string& what) {
  return output.rfind(what);
}

TEST(TerminalMachineInPty, DrawsInRawModeAndLeavesThePictureOnTheNormalScreen) {
  const PtyRun run = runInPty(drawUntilQ, answerThenQuit("\x1b[?62;c"));
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(run.report, "RC") << "raw while running, the modes back after finish()";
  EXPECT_TRUE(cooked(run.after));
  EXPECT_NE(run.output.find("PICTURE"), std::string::npos);
  // Whatever ncurses does with the alternate screen, the picture is drawn on the normal one.
  const std::size_t picture = lastOf(run.output, "PICTURE");
  const std::size_t enter = lastOf(run.output, "\x1b[?1049h");
  const std::size_t leave = lastOf(run.output, "\x1b[?1049l");
  if (enter != std::string::npos) {
    ASSERT_NE(leave, std::string::npos);
    EXPECT_LT(enter, leave);
    EXPECT_LT(leave, picture);
  }
  // At the end: the cursor shown again and on the picture's row 23, column 0.
  const std::string tail = run.output.substr(picture);
  EXPECT_NE(tail.find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(tail.find("\x1b[24;1H"), std::string::npos);
}

// Before the full screen, DOS output goes to the terminal as it is, in the ANSI colours of its
// attribute: the PC numbers blue 1 and red 4, a terminal red 1 and blue 4.
TEST(TerminalMachineInPty, PrintsDosOutputInTheColoursOfItsAttributeBeforeTheFullScreen) {
  const PtyRun run = runInPty(
      [](int) {
        char program[] = "VELLOBOX.EXE";
        char* argv[] = {program, nullptr};
        TerminalMachine machine(1, argv);
        const Machine m = machine.services();
        m.screen->teletype("A", 0x1E);  // yellow on blue
        m.screen->teletype("B", 0x84);  // blinking red on black
        m.screen->teletype("C", 0x62);  // green on brown
        m.screen->teletype("D", 0x53);  // cyan on magenta
        machine.finish();
        _exit(0);
      },
      [](const std::string&) { return std::string(); });
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(run.output,
            "\x1b[0;1;33;44mA\x1b[0m\x1b[0;5;31mB\x1b[0m\x1b[0;32;43mC\x1b[0m"
            "\x1b[0;36;45mD\x1b[0m");
}

struct KittyCase {
  const char* name;
  const char* replies;
  bool pushes;
};

void PrintTo(const KittyCase& c, std::ostream* os) {
  *os << c.name;
}

class KittyNegotiation : public ::testing::TestWithParam<KittyCase> {};

TEST_P(KittyNegotiation, PushesTheFlagsOnlyWhenTheyAreAnsweredBeforeTheAttributes) {
  const KittyCase& c = GetParam();
  const PtyRun run = runInPty(drawUntilQ, answerThenQuit(c.replies));
  ASSERT_TRUE(WIFEXITED(run.status));
  const std::size_t push = run.output.find("\x1b[>27u");
  const std::size_t pop = run.output.find("\x1b[<u");
  if (c.pushes) {
    ASSERT_NE(push, std::string::npos);
    EXPECT_NE(run.output.find("\x1b[?1004h"), std::string::npos);
    ASSERT_NE(pop, std::string::npos) << "the flags must be popped at the end";
    EXPECT_LT(push, pop);
    EXPECT_NE(run.output.find("\x1b[?1004l", pop), std::string::npos);
  } else {
    EXPECT_EQ(push, std::string::npos);
    EXPECT_EQ(pop, std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Terminal, KittyNegotiation,
                         ::testing::Values(KittyCase{"Supported", "\x1b[?0u\x1b[?62;c", true},
                                           KittyCase{"NotSupported", "\x1b[?1;2c", false},
                                           KittyCase{"FlagsAfterAttributes", "\x1b[?62;c\x1b[?0u",
                                                     false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalMachineInPty, KeysKittySentBeforeTakingThePopDoNotReachTheShell) {
  // The release of the q that ended the program, sent as an escape code because kitty had not
  // yet taken the pop, and a focus report.
  const std::string late = "\x1b[113;1:3u\x1b[O";
  const PtyRun run = runInPty(drawUntilQ, answerThenQuit("\x1b[?0u\x1b[?62;c", late));
  ASSERT_TRUE(WIFEXITED(run.status));
  const std::size_t pop = run.output.find("\x1b[<u");
  ASSERT_NE(pop, std::string::npos);
  EXPECT_NE(run.output.find("\x1b[?u", pop), std::string::npos) << "no flags query after the pop";
  EXPECT_EQ(run.unread, "") << "left for the shell";
  EXPECT_TRUE(cooked(run.after));
}

// Ends the child as the program's main does at an end: the terminal restored, then the status
// or the signal that asked for the end.
[[noreturn]] void endAsTheProgramDoes(TerminalMachine& machine, const ProgramEnd& end) {
  machine.finish();
  if (end.signal != 0) machine.endAsSignal(end.signal);
  _exit(end.status);
}

// Runs the steps as the program in a child, with no arguments, and ends the child as the program
// does: at an end the steps' ProgramEnd asks for, or with status 0 after them.
[[noreturn]] void asTheProgram(const std::function<void(const Machine&)>& steps) {
  char program[] = "VELLOBOX.EXE";
  char* argv[] = {program, nullptr};
  TerminalMachine machine(1, argv);
  try {
    steps(machine.services());
  } catch (const ProgramEnd& programEnd) {
    endAsTheProgramDoes(machine, programEnd);
  }
  _exit(0);
}

// A fatal signal would leave a core file in the test's directory.
void noCoreFiles() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

// The child of a test of the rescue: no core file, its rescues kept in `dir`, which is also
// its start directory.
void rescueIn(const std::string& dir) {
  noCoreFiles();
  if (chdir(dir.c_str()) != 0) _exit(2);
  setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
}

void pollFor(const Machine& m, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) m.keyboard->poll();
}

// Busy for `seconds` without a look at the machine, as in a write to a hung device.
void holdUpFor(int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) poll(nullptr, 0, 10);
}

void writeFileText(const std::string& path, const char* text) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr) << path;
  std::fputs(text, file);
  std::fclose(file);
}

// What a file holds, up to 64 bytes; empty when it does not open.
std::string fileText(const std::string& path) {
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "r")) {
    char buffer[64];
    text.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
    std::fclose(file);
  }
  return text;
}

// The child for the ends by signal: full screen, then `end`, then keys polled until an end
// comes. The modes are reported once drawn and again right after `end`, before the next poll.
ChildBody drawThen(std::function<void()> end) {
  return [end](int reportFd) {
    noCoreFiles();
    asTheProgram([&](const Machine& m) {
      m.screen->writeText(0, 0, 7, "PICTURE");
      m.keyboard->poll();
      report(reportFd, modesOf(0));
      end();
      report(reportFd, modesOf(0));
      pollFor(m, 5000);
    });
  };
}

struct SignalCase {
  const char* name;
  int signal;
  std::function<void()> end;
  // "RR" when the end waits for the next poll, so that the step in progress finishes; "R"
  // when it comes at once.
  const char* reports;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

class EndBySignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndBySignal, RestoresTheTerminalAndEndsAsTheSignalWould) {
  const SignalCase& c = GetParam();
  const PtyRun run = runInPty(drawThen(c.end), [](const std::string&) { return std::string(); });
  EXPECT_EQ(run.report, c.reports);
  ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status;
  EXPECT_EQ(WTERMSIG(run.status), c.signal);
  EXPECT_TRUE(cooked(run.after)) << "the terminal was left in raw mode";
  const std::size_t picture = run.output.rfind("PICTURE");
  ASSERT_NE(picture, std::string::npos);
  EXPECT_NE(run.output.find("\x1b[?25h", picture), std::string::npos) << "cursor still hidden";
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, EndBySignal,
    ::testing::Values(SignalCase{"Term", SIGTERM, [] { kill(getpid(), SIGTERM); }, "RR"},
                      SignalCase{"Hangup", SIGHUP, [] { kill(getpid(), SIGHUP); }, "RR"},
                      SignalCase{"Interrupt", SIGINT, [] { kill(getpid(), SIGINT); }, "RR"},
                      SignalCase{"Quit", SIGQUIT, [] { kill(getpid(), SIGQUIT); }, "R"},
                      SignalCase{"Abort", SIGABRT, [] { std::abort(); }, "R"}),
    [](const auto& info) { return std::string(info.param.name); });

class IgnoredAtStart : public ::testing::TestWithParam<int> {};

TEST_P(IgnoredAtStart, StaysIgnoredAndTheProgramGoesOnInRawMode) {
  const int signal = GetParam();
  const ChildBody body = [signal](int reportFd) {
    ::signal(signal, SIG_IGN);  // as `trap '' SIGNAL` in the parent leaves it
    char program[] = "VELLOBOX.EXE";
    char* argv[] = {program, nullptr};
    TerminalMachine machine(1, argv);
    const Machine m = machine.services();
    m.screen->writeText(0, 0, 7, "PICTURE");
    m.keyboard->poll();
    kill(getpid(), signal);
    pollFor(m, 200);
    report(reportFd, modesOf(0));
    machine.finish();
    report(reportFd, modesOf(0));
    _exit(0);
  };
  const PtyRun run = runInPty(body, [](const std::string&) { return std::string(); });
  ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_EQ(run.report, "RC") << "raw after the signal, the modes back after finish()";
}

INSTANTIATE_TEST_SUITE_P(Terminal, IgnoredAtStart, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& info) { return std::string(strsignal(info.param)); });

using vellobox::testing::ScratchDirectory;

TEST(TerminalMachineInPty, AnEndNotTakenInTimeComesAtOnceAndRemovesTheTemporaryFile) {
  const ScratchDirectory scratch("vbterm");
  const std::string dir = scratch.path();
  // The child asks for an end and then never polls, as in a write to a hung device.
  const ChildBody body = [dir](int reportFd) {
    asTheProgram([&](const Machine& m) {
      m.screen->writeText(0, 0, 7, "PICTURE");
      m.keyboard->poll();
      char* slot = temp_file_slot::hold(dir + "/.vellobox-1-XXXXXX");
      if (slot == nullptr || mkstemp(slot) < 0) _exit(2);
      report(reportFd, 'F');
      kill(getpid(), SIGTERM);
      // The end comes once the grace for the request and the waits for a moment in the host
      // (about 8 s) are over; the child outlasts them by far, so that a loaded machine cannot
      // end it first.
      holdUpFor(40);
    });
  };
  PtySession session(body);
  ASSERT_TRUE(session.waitEnd(30)) << "no end; output so far:\n" << session.output;
  EXPECT_EQ(session.reports(), "F");
  ASSERT_TRUE(WIFSIGNALED(session.status)) << "status " << session.status;
  EXPECT_EQ(WTERMSIG(session.status), SIGTERM);
  EXPECT_EQ(session.slaveModes(), 'C');
  const std::size_t picture = session.output.rfind("PICTURE");
  ASSERT_NE(picture, std::string::npos);
  EXPECT_NE(session.output.find("\x1b[?25h", picture), std::string::npos) << "cursor hidden";
  EXPECT_EQ(scratch.names(), std::set<std::string>{}) << "the temporary file was left";
}

struct ReplacementCase {
  const char* name;
  int signal;
  const char* contents;  // what the file holds after the end
};

void PrintTo(const ReplacementCase& c, std::ostream* os) {
  *os << c.name;
}

class SignalDuringASafeReplacement : public ::testing::TestWithParam<ReplacementCase> {};

// The signal comes when the new file is whole and about to be renamed over the old one. An end
// asked for lets the replacement finish; an end at once removes the new file.
TEST_P(SignalDuringASafeReplacement, LeavesTheOldFileOrTheNewOneAndNoTemporaryFile) {
  const ReplacementCase& c = GetParam();
  const ScratchDirectory scratch("vbterm");
  const std::string dir = scratch.path();
  writeFileText(dir + "/T.VLX", "old");
  const int signal = c.signal;
  const ChildBody body = [dir, signal](int) {
    noCoreFiles();
    asTheProgram([&](const Machine& m) {
      m.screen->writeText(0, 0, 7, "PICTURE");
      m.keyboard->poll();
      HostDisk disk(HostDisk::drivesFromEnvironment(), dir, [] { return LocalMicros{0}; });
      disk.watchReplacement([signal](const std::string&) { kill(getpid(), signal); });
      if (!disk.replaceFile("T.VLX", "new").ok()) _exit(2);
      pollFor(m, 5000);
    });
  };
  PtySession session(body);
  ASSERT_TRUE(session.waitEnd()) << "no end; output so far:\n" << session.output;
  ASSERT_TRUE(WIFSIGNALED(session.status)) << "status " << session.status;
  EXPECT_EQ(WTERMSIG(session.status), c.signal);
  EXPECT_EQ(scratch.names(), std::set<std::string>{"T.VLX"});
  EXPECT_EQ(fileText(dir + "/T.VLX"), c.contents);
}

INSTANTIATE_TEST_SUITE_P(Terminal, SignalDuringASafeReplacement,
                         ::testing::Values(ReplacementCase{"Term", SIGTERM, "new"},
                                           ReplacementCase{"Quit", SIGQUIT, "old"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The cards of an end at once, kept slowly, as a disk that takes its time keeps them.
void giveSlowly(const void*, RescueSink& sink) {
  static bool counted = false;
  if (!counted) {
    counted = true;
    timespec pause{0, 400'000'000};
    nanosleep(&pause, nullptr);
  }
  sink.put("Kept slowly\r\n\r\n");
}

// An end at once keeps the cards after the terminal is put back. The screen keeper's thread
// goes on beside the handler: what the program drew just before the end must not reach the
// terminal after the way back while the rescue is written.
TEST(TerminalMachineInPty, NoPictureFollowsAnEndAtOnceWhileItKeepsTheCards) {
  const ScratchDirectory scratch("vbterm");
  const std::string dir = scratch.path();
  const ChildBody body = [dir](int) {
    rescueIn(dir);
    asTheProgram([&](const Machine& m) {
      m.rescue->keepAtOnceFrom({giveSlowly, nullptr});
      m.screen->writeText(0, 0, 7, "PICTURE");
      // The picture goes out; after the pause the program works again.
      m.clock->sleep(1);
      // Drawn while the program works: the keeper sends it an interval later.
      m.screen->writeText(5, 0, 7, "LATE");
      const HostWait waiting;
      kill(getpid(), SIGQUIT);
      pollFor(m, 5000);
    });
  };
  PtySession session(body);
  ASSERT_TRUE(session.waitEnd(10)) << "no end; output so far:\n" << session.output;
  ASSERT_TRUE(WIFSIGNALED(session.status)) << "status " << session.status;
  EXPECT_EQ(WTERMSIG(session.status), SIGQUIT);
  EXPECT_EQ(session.slaveModes(), 'C');
  const std::size_t picture = session.output.rfind("PICTURE");
  ASSERT_NE(picture, std::string::npos);
  const std::size_t back = session.output.find("\x1b[?25h", picture);
  ASSERT_NE(back, std::string::npos) << "cursor hidden";
  EXPECT_EQ(session.output.find("LATE", back), std::string::npos)
      << "the keeper drew after the way back";
  EXPECT_EQ(fileText(dir + "/VBRESCUE.VLX"), "Kept slowly\r\n\r\n") << "no rescue file?";
}

void giveHeldCard(const void*, RescueSink& sink) {
  sink.put("Held card\r\n\r\n");
}

// A termination while a Save is held up in the host past the time an end may take, as by a
// flush to a disk that takes its time: the end comes from the handler, which keeps the cards,
// and the file saved stays as it was, with no temporary file beside it.
TEST(TerminalMachineInPty, AnEndOverdueDuringASlowSaveKeepsTheCards) {
  const ScratchDirectory scratch("vbterm");
  const std::string dir = scratch.path();
  writeFileText(dir + "/T.VLX", "old");
  const ChildBody body = [dir](int reportFd) {
    rescueIn(dir);
    asTheProgram([&](const Machine& m) {
      m.rescue->keepAtOnceFrom({giveHeldCard, nullptr});
      m.screen->writeText(0, 0, 7, "PICTURE");
      m.keyboard->poll();
      HostDisk disk(HostDisk::drivesFromEnvironment(), dir, [] { return LocalMicros{0}; });
      disk.watchReplacement([reportFd](const std::string&) {
        kill(getpid(), SIGTERM);
        report(reportFd, 'H');
        // Held up for longer than the end may take.
        holdUpFor(10);
        report(reportFd, 'X');
      });
      disk.replaceFile("T.VLX", "new");
      pollFor(m, 5000);
    });
  };
  PtySession session(body);
  ASSERT_TRUE(session.waitEnd(20)) << "no end; output so far:\n" << session.output;
  EXPECT_EQ(session.reports(), "H") << "the Save was not cut short";
  ASSERT_TRUE(WIFSIGNALED(session.status)) << "status " << session.status;
  EXPECT_EQ(WTERMSIG(session.status), SIGTERM);
  EXPECT_EQ(session.slaveModes(), 'C');
  EXPECT_EQ(scratch.names(), (std::set<std::string>{"T.VLX", "VBRESCUE.VLX", "state"}));
  EXPECT_EQ(fileText(dir + "/T.VLX"), "old");
  EXPECT_EQ(fileText(dir + "/VBRESCUE.VLX"), "Held card\r\n\r\n");
}

struct HangUpCase {
  const char* name;
  std::function<void()> setUp;  // in the child, before the machine starts
  bool closeTerminal;           // the test closes the terminal's far side
};

void PrintTo(const HangUpCase& c, std::ostream* os) {
  *os << c.name;
}

class HangUp : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(HangUp, EndsTheProgramAsAHangUp) {
  const HangUpCase& c = GetParam();
  const ChildBody body = [&c](int reportFd) {
    c.setUp();
    asTheProgram([&](const Machine& m) {
      m.screen->writeText(0, 0, 7, "PICTURE");
      report(reportFd, 'D');
      pollFor(m, 8000);
    });
  };
  PtySession session(body);
  ASSERT_TRUE(session.reportsUntil(1)) << "not drawn; output so far:\n" << session.output;
  if (c.closeTerminal) session.hangUp();
  ASSERT_TRUE(session.waitEnd(6)) << "the end of the input did not end the program";
  ASSERT_TRUE(WIFSIGNALED(session.status)) << "status " << session.status;
  EXPECT_EQ(WTERMSIG(session.status), SIGHUP);
}

INSTANTIATE_TEST_SUITE_P(Terminal, HangUp,
                         ::testing::Values(
                             // No controlling terminal (as after setsid), and the standard
                             // input a pipe whose writer has gone: the input ends at once.
                             HangUpCase{"InputEnds",
                                        [] {
                                          signal(SIGHUP, SIG_IGN);
                                          ioctl(0, TIOCNOTTY);
                                          signal(SIGHUP, SIG_DFL);
                                          int ends[2];
                                          if (pipe(ends) != 0) _exit(2);
                                          close(ends[1]);
                                          dup2(ends[0], 0);
                                          close(ends[0]);
                                        },
                                        false},
                             // The terminal closed with no SIGHUP reaching the program.
                             HangUpCase{"TerminalGone", [] { signal(SIGHUP, SIG_IGN); }, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys come from the controlling terminal, whatever the standard input is.
TEST(TerminalMachineInPty, TakesKeysFromTheTerminalWhenTheStandardInputIsAPipe) {
  PtySession session([](int reportFd) {
    int ends[2];
    if (pipe(ends) != 0) _exit(2);
    close(ends[1]);
    dup2(ends[0], 0);
    close(ends[0]);
    drawUntilQ(reportFd);
  });
  ASSERT_TRUE(session.reportsUntil(1)) << "not drawn; output so far:\n" << session.output;
  EXPECT_EQ(session.slaveModes(), 'R') << "the terminal is not in raw mode";
  session.type("\x1b[?62;c");
  session.type("q");
  ASSERT_TRUE(session.waitEnd(6)) << "q typed on the terminal did not reach the program";
  ASSERT_TRUE(WIFEXITED(session.status)) << "status " << session.status;
  EXPECT_EQ(session.slaveModes(), 'C') << "the terminal's modes were not put back";
}

std::size_t countOf(const std::string& text, const std::string& what, std::size_t from = 0) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what, from); at != std::string::npos;
       at = text.find(what, at + what.size()))
    ++count;
  return count;
}

// xterm sends an Alt key with the eighth bit of its character set unless asked for an Esc
// before it: asked for at the start, after the terminal's own value is saved, which the end
// puts back once.
TEST(TerminalMachineInPty, AsksForEscBeforeAltKeysAndPutsTheTerminalsOwnValueBack) {
  const PtyRun run = runInPty(drawUntilQ, answerThenQuit("\x1b[?1;2c"));
  ASSERT_TRUE(WIFEXITED(run.status));
  const std::size_t asked = run.output.find("\x1b[?1036s\x1b[?1036h");
  const std::size_t picture = lastOf(run.output, "PICTURE");
  const std::size_t restored = lastOf(run.output, "\x1b[?1036r");
  ASSERT_NE(asked, std::string::npos) << "the mode was not asked for";
  ASSERT_NE(restored, std::string::npos) << "the terminal's value was not put back";
  EXPECT_LT(asked, picture);
  EXPECT_LT(picture, restored);
  EXPECT_EQ(countOf(run.output, "\x1b[?1036r"), 1u);
}

// A stop by SIGTSTP cannot be had here: the child leads a process group of its own with no
// parent in its session, where the kernel drops such stops. The terminal tests stop the
// program from a shell.
TEST(TerminalMachineInPty, AfterAStopItDidNotSeeTakesTheTerminalUpOnceAndRedraws) {
  PtySession session(drawUntilQ);
  ASSERT_TRUE(session.readUntil("\x1b[?u\x1b[c"));
  session.type("\x1b[?0u\x1b[?62;c");
  ASSERT_TRUE(session.readUntil("\x1b[>27u")) << "the kitty flags were not pushed";
  ASSERT_TRUE(session.reportsUntil(1));

  kill(session.pid, SIGSTOP);
  int status = 0;
  const auto deadline = SteadyClock::now() + std::chrono::seconds(5);
  while (waitpid(session.pid, &status, WUNTRACED | WNOHANG) != session.pid) {
    ASSERT_LT(SteadyClock::now(), deadline) << "the program did not stop";
    session.read(20);
  }
  ASSERT_TRUE(WIFSTOPPED(status));
  while (session.read(20)) {
  }
  // The shell puts its own modes on the terminal meanwhile.
  termios shell{};
  tcgetattr(session.slave, &shell);
  shell.c_lflag |= ICANON | ECHO | ISIG;
  shell.c_iflag |= ICRNL | IXON;
  tcsetattr(session.slave, TCSANOW, &shell);

  const std::size_t mark = session.output.size();
  kill(session.pid, SIGCONT);
  const auto until = SteadyClock::now() + std::chrono::seconds(5);
  while (session.slaveModes() != 'R' || session.output.find("PICTURE", mark) == std::string::npos) {
    ASSERT_LT(SteadyClock::now(), until)
        << "not taken up again; modes " << session.slaveModes() << ", output since:\n"
        << session.output.substr(mark);
    session.read(20);
  }
  // The pushed entry is still on kitty's stack: set in place, not pushed again.
  EXPECT_EQ(countOf(session.output, "\x1b[>27u", mark), 0u);
  EXPECT_EQ(countOf(session.output, "\x1b[=27;1u", mark), 1u);
  // So is the terminal's own Alt mode, saved at the start: the mode is set, not saved again.
  EXPECT_EQ(countOf(session.output, "\x1b[?1036h", mark), 1u);
  EXPECT_EQ(countOf(session.output, "\x1b[?1036s", mark), 0u);

  session.type("q");
  ASSERT_TRUE(session.readUntil("\x1b[<u", mark));
  session.type("\x1b[?0u");
  ASSERT_TRUE(session.waitEnd());
  ASSERT_TRUE(WIFEXITED(session.status)) << "status " << session.status;
  EXPECT_EQ(session.reports(), "RC");
  // As many entries popped off kitty's stack as were pushed onto it.
  EXPECT_EQ(countOf(session.output, "\x1b[>27u"), countOf(session.output, "\x1b[<u"));
}

// Polls until a key comes, at most `ms`.
std::optional<BiosKey> nextKey(const Machine& m, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until)
    if (const std::optional<BiosKey> key = m.keyboard->poll()) return key;
  return std::nullopt;
}

void reportText(int fd, const std::string& text) {
  EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
}

// Starts a session whose terminal has no kitty keyboard protocol and waits for the picture.
void startPlainTerminal(PtySession& session) {
  ASSERT_TRUE(session.readUntil("\x1b[?u\x1b[c"));
  session.type("\x1b[?1;2c");
  ASSERT_TRUE(session.readUntil("PICTURE"));
}

// How many hundredths of the DOS clock `reads` reads in a row see.
int distinctHundredths(const Machine& m, int reads) {
  std::set<int> hundredths;
  for (int i = 0; i < reads; ++i) {
    const DosTime t = m.clock->time();
    hundredths.insert(((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths);
  }
  return static_cast<int>(hundredths.size());
}

TEST(TerminalMachineInPty, ReadsTheClockWithoutWaitingWithOrWithoutKeys) {
  constexpr int kDowns = 1000;
  constexpr int kReads = 50;
  const ChildBody body = [](int reportFd) {
    asTheProgram([&](const Machine& m) {
      m.screen->writeText(0, 0, 7, "PICTURE");
      // Nothing typed yet: a loop reading the clock, as Find's does for every card, is not held
      // up by it.
      const int idle = distinctHundredths(m, kReads);
      const std::optional<BiosKey> first = nextKey(m, 5000);
      if (!first) _exit(2);
      // The same with keys waiting.
      const int typedAhead = distinctHundredths(m, kReads);
      int downs = 1;
      for (;;) {
        const std::optional<BiosKey> key = nextKey(m, 10000);
        if (!key || key->character == 'x') break;
        if (*key == *first) ++downs;
      }
      reportText(reportFd, std::to_string(idle) + " " + std::to_string(typedAhead) + " " +
                               std::to_string(downs));
    });
  };
  PtySession session(body);
  startPlainTerminal(session);
  std::string burst;
  for (int i = 0; i < kDowns; ++i) burst += "\x1b[B";
  session.type(burst + "x");
  ASSERT_TRUE(session.waitEnd(15));
  int idle = 0;
  int typedAhead = 0;
  int downs = 0;
  ASSERT_EQ(std::sscanf(session.reports().c_str(), "%d %d %d", &idle, &typedAhead, &downs), 3)
      << session.reports();
  EXPECT_EQ(downs, kDowns);
  // Each read waiting for a new hundredth gives kReads of them.
  EXPECT_LT(idle, kReads / 2);
  EXPECT_LT(typedAhead, kReads / 2);
}

TEST(TerminalMachineInPty, AnIdlePollWakesWhenTheRoundedTimeTurns) {
  const ChildBody body = [](int reportFd) {
    asTheProgram([&](const Machine& m) {
      m.screen->writeText(0, 0, 7, "PICTURE");
      // Once the terminal's answers and a key are in, nothing more comes or is drawn: every poll
      // sleeps until the time the clock shows turns, at the half of each second, where it
      // rounds up.
      if (!nextKey(m, 5000)) _exit(2);
      std::string wakes;
      const auto until = SteadyClock::now() + std::chrono::milliseconds(3500);
      while (SteadyClock::now() < until) {
        if (!m.keyboard->poll()) wakes += std::to_string(m.clock->time().hundredths) + " ";
      }
      reportText(reportFd, wakes);
    });
  };
  PtySession session(body);
  startPlainTerminal(session);
  session.type("k");
  ASSERT_TRUE(session.waitEnd(10));
  std::istringstream wakes(session.reports());
  int count = 0;
  for (int hundredths = 0; wakes >> hundredths; ++count) {
    // Woken at the whole second, the shown time would lag the rounded one by half a second.
    EXPECT_GE(hundredths, 50) << session.reports();
  }
  // About one a second.
  EXPECT_GE(count, 2) << session.reports();
  EXPECT_LE(count, 5) << session.reports();
}

// A poll that has just sent a change answers without a look at the terminal, so that a clock
// tick is a write and a wait; a loop that draws something new at every pass gets its keys
// all the same, in their order.
TEST(TerminalMachineInPty, KeysComeWhileEveryPollHasSomethingToSend) {
  const ChildBody body = [](int reportFd) {
    asTheProgram([&](const Machine& m) {
      m.screen->writeText(0, 0, 7, "PICTURE");
      std::string keys;
      const auto until = SteadyClock::now() + std::chrono::seconds(8);
      for (int pass = 0; keys.size() < 3 && SteadyClock::now() < until; ++pass) {
        m.screen->writeText(1, 0, 7, std::to_string(pass));
        if (const std::optional<BiosKey> key = m.keyboard->poll())
          keys += static_cast<char>(key->character);
      }
      reportText(reportFd, keys);
    });
  };
  PtySession session(body);
  startPlainTerminal(session);
  session.type("abc");
  ASSERT_TRUE(session.waitEnd(15));
  EXPECT_EQ(session.reports(), "abc");
}

// Processor time of this process so far, in milliseconds.
long cpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
}

TEST(TerminalMachineInPty, SleepSendsThePictureAndWaitsWithoutSpinning) {
  const ChildBody body = [](int reportFd) {
    asTheProgram([&](const Machine& m) {
      m.screen->writeText(0, 0, 7, "PICTURE");
      if (!nextKey(m, 5000)) _exit(2);
      m.screen->writeText(1, 0, 7, "ALERTED");
      const DosTime before = m.clock->time();
      const long cpuBefore = cpuMs();
      m.clock->sleep(60);
      const long cpu = cpuMs() - cpuBefore;
      const DosTime after = m.clock->time();
      const int elapsed = ((after.minute * 60 + after.second) * 100 + after.hundredths) -
                          ((before.minute * 60 + before.second) * 100 + before.hundredths);
      reportText(reportFd, std::to_string((elapsed + 360000) % 360000) + " " + std::to_string(cpu));
    });
  };
  PtySession session(body);
  startPlainTerminal(session);
  session.type("k");
  // The picture goes out as the wait begins, not after it.
  ASSERT_TRUE(session.readUntil("ALERTED"));
  EXPECT_TRUE(session.reports().empty()) << "the wait was over before its picture was seen";
  ASSERT_TRUE(session.waitEnd(10));
  int elapsed = 0;
  long cpu = 0;
  ASSERT_EQ(std::sscanf(session.reports().c_str(), "%d %ld", &elapsed, &cpu), 2)
      << session.reports();
  EXPECT_GE(elapsed, 59);
  // Spinning for 0.6 s would take most of that in processor time.
  EXPECT_LT(cpu, 200);
}

TEST(TerminalMachineInPty, WhatIsDrawnDuringLongWorkIsSeenWhileTheWorkGoesOn) {
  const ChildBody body = [](int reportFd) {
    asTheProgram([&](const Machine& m) {
      m.screen->writeText(0, 0, 7, "PICTURE");
      if (!nextKey(m, 5000)) _exit(2);
      // A key starts work that draws and then holds the program up, as a load from a slow disk
      // or a printer that takes its time does: no poll for three seconds.
      m.screen->writeText(22, 30, 4, "WORKING ");
      ::poll(nullptr, 0, 3000);
      reportText(reportFd, "d");
      m.screen->writeText(22, 30, 4, "FINISHED");
      if (!nextKey(m, 5000)) _exit(3);
    });
  };
  PtySession session(body);
  startPlainTerminal(session);
  session.type("k");
  ASSERT_TRUE(session.readUntil("WORKING"));
  EXPECT_TRUE(session.reports().empty()) << "the picture came only after the work";
  ASSERT_TRUE(session.readUntil("FINISHED"));
  session.type("k");
  ASSERT_TRUE(session.waitEnd(10));
}

TEST(TerminalMachineInPty, QuickWorkSendsOnlyWhatItLeaves) {
  constexpr int kRounds = 20;
  const ChildBody body = [](int reportFd) {
    asTheProgram([&](const Machine& m) {
      m.screen->writeText(0, 0, 7, "PICTURE");
      // Each key: a message drawn and replaced at once, as a command that is over in a moment
      // shows "Working. . ." and then its result. No cell of the one is the same in the other.
      for (int round = 0; round < kRounds; ++round) {
        if (!nextKey(m, 5000)) _exit(2);
        m.screen->writeText(22, 30, 4, "INTERIM");
        m.screen->writeText(22, 30, 4, "RESULT ");
        reportText(reportFd, "r");
      }
      if (!nextKey(m, 5000)) _exit(3);
    });
  };
  PtySession session(body);
  startPlainTerminal(session);
  for (int round = 0; round < kRounds; ++round) {
    session.type("k");
    ASSERT_TRUE(session.reportsUntil(round + 1));
  }
  ASSERT_TRUE(session.readUntil("RESULT"));
  session.type("k");
  ASSERT_TRUE(session.waitEnd(10));
  // A send in the middle would need the child held up for a whole interval between two writes;
  // a loaded machine may do that now and then, never in most rounds.
  EXPECT_LT(countOf(session.output, "INTERIM"), std::size_t{kRounds / 2});
}

TEST(TerminalMachineInPty, AFloodWaitsInTheTerminalAndEveryKeyComesInItsOrder) {
  constexpr std::size_t kFlood = 256 * 1024;
  const ChildBody body = [](int reportFd) {
    asTheProgram([&](const Machine& m) {
      m.screen->writeText(0, 0, 7, "PICTURE");
      std::optional<BiosKey> key = nextKey(m, 5000);
      // Only the clock for a while, with keys waiting: the terminal must keep what comes.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
      while (std::chrono::steady_clock::now() < until) m.clock->time();
      report(reportFd, 'T');
      std::size_t taken = 0;
      for (; key && key->character == 'a' + taken % 26; key = nextKey(m, 10000))
        if (++taken == kFlood) break;
      reportText(reportFd, taken == kFlood ? "ok" : "key " + std::to_string(taken));
    });
  };
  PtySession session(body);
  startPlainTerminal(session);
  fcntl(session.master, F_SETFL, fcntl(session.master, F_GETFL) | O_NONBLOCK);
  std::string flood(kFlood, ' ');
  for (std::size_t i = 0; i < kFlood; ++i) flood[i] = static_cast<char>('a' + i % 26);
  std::size_t written = 0;
  std::size_t beforeClockLoopEnd = 0;
  const auto deadline = SteadyClock::now() + std::chrono::seconds(25);
  while (written < kFlood && SteadyClock::now() < deadline) {
    const ssize_t n = write(session.master, flood.data() + written,
                            std::min<std::size_t>(4096, kFlood - written));
    if (n > 0) written += static_cast<std::size_t>(n);
    session.read(n > 0 ? 0 : 5);
    if (session.reports().empty()) beforeClockLoopEnd = written;
  }
  ASSERT_EQ(written, kFlood) << "the terminal did not take the whole flood";
  ASSERT_TRUE(session.waitEnd(25));
  EXPECT_EQ(session.reports(), "Tok");
  // A pseudo-terminal holds some 20 KB; the machine itself reads a few hundred bytes ahead.
  EXPECT_LT(beforeClockLoopEnd, kFlood / 2) << "the machine went on reading into its queue";
}

TEST(TerminalMachineInPty, FailRestoresTheTerminalBeforeItsLine) {
  const ChildBody body = [](int reportFd) {
    char program[] = "VELLOBOX.EXE";
    char* argv[] = {program, nullptr};
    TerminalMachine machine(1, argv);
    machine.services().screen->writeText(0, 0, 7, "PICTURE");
    machine.services().keyboard->poll();
    machine.fail("something broke");
    report(reportFd, modesOf(0));
    _exit(1);
  };
  const PtyRun run = runInPty(body, [](const std::string&) { return std::string(); });
  EXPECT_EQ(run.report, "C");
  const std::size_t shown = run.output.rfind("\x1b[?25h");
  const std::size_t line = run.output.rfind("something broke\r\n");
  ASSERT_NE(line, std::string::npos);
  ASSERT_NE(shown, std::string::npos);
  EXPECT_LT(shown, line);
}

}  // namespace
}  // namespace platform

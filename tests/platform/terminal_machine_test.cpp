#include "platform/terminal_machine.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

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
    EXPECT_EQ(m.screen->videoColumns(), 0);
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

PtyRun runInPty(const ChildBody& body, const Typist& typist) {
  PtyRun run;
  int reportPipe[2];
  EXPECT_EQ(pipe(reportPipe), 0);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  std::fflush(stdout);
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    close(reportPipe[0]);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    body(reportPipe[1]);
    _exit(0);
  }
  close(reportPipe[1]);
  // Holding the terminal's own side open keeps its modes readable after the child has gone.
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool exited = false;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 20) > 0) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) run.output.append(buffer, n);
    } else if (exited) {
      break;  // gone, and all it sent has been read
    }
    if (!exited) {
      const std::string keys = typist(run.output);
      if (!keys.empty()) {
        EXPECT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size()));
      }
      exited = waitpid(pid, &run.status, WNOHANG) == pid;
    }
  }
  if (!exited) {
    ADD_FAILURE() << "the child did not end; output so far:\n" << run.output;
    kill(pid, SIGKILL);
    waitpid(pid, &run.status, 0);
  }
  char buffer[64];
  ssize_t n;
  while ((n = read(reportPipe[0], buffer, sizeof buffer)) > 0) run.report.append(buffer, n);
  close(reportPipe[0]);
  tcgetattr(slave, &run.after);
  // Read as the shell would, without waiting for a line end.
  termios raw = run.after;
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
  while ((n = read(slave, buffer, sizeof buffer)) > 0) run.unread.append(buffer, n);
  close(slave);
  close(master);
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
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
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

// The child for the ends by signal: full screen, then waits for keys until a signal ends it.
ChildBody drawThen(std::function<void()> end) {
  return [end](int reportFd) {
    char program[] = "VELLOBOX.EXE";
    char* argv[] = {program, nullptr};
    TerminalMachine machine(1, argv);
    const Machine m = machine.services();
    m.screen->writeText(0, 0, 7, "PICTURE");
    m.keyboard->poll();
    report(reportFd, modesOf(0));
    end();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) m.keyboard->poll();
    _exit(0);
  };
}

struct SignalCase {
  const char* name;
  int signal;
  std::function<void()> end;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << c.name;
}

class EndBySignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndBySignal, RestoresTheTerminalAndEndsAsTheSignalWould) {
  const SignalCase& c = GetParam();
  const PtyRun run = runInPty(drawThen(c.end), [](const std::string&) { return std::string(); });
  EXPECT_EQ(run.report, "R");
  ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status;
  EXPECT_EQ(WTERMSIG(run.status), c.signal);
  EXPECT_TRUE(cooked(run.after)) << "the terminal was left in raw mode";
  const std::size_t picture = run.output.rfind("PICTURE");
  ASSERT_NE(picture, std::string::npos);
  EXPECT_NE(run.output.find("\x1b[?25h", picture), std::string::npos) << "cursor still hidden";
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, EndBySignal,
    ::testing::Values(SignalCase{"Term", SIGTERM, [] { kill(getpid(), SIGTERM); }},
                      SignalCase{"Hangup", SIGHUP, [] { kill(getpid(), SIGHUP); }},
                      SignalCase{"Abort", SIGABRT, [] { std::abort(); }}),
    [](const auto& info) { return std::string(info.param.name); });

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

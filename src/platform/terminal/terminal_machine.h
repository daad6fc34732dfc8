// The machine users run: the terminal through its ncursesw terminal description, the tty in raw
// mode, the real file system and devices. Nothing touches the terminal until the program first
// draws, so the two start-up refusals print their one line on the plain terminal.
#pragma once

#include <memory>
#include <string>

#include "platform/machine.h"

namespace platform {

class TerminalMachine {
 public:
  TerminalMachine(int argc, char** argv);
  ~TerminalMachine();
  TerminalMachine(const TerminalMachine&) = delete;
  TerminalMachine& operator=(const TerminalMachine&) = delete;

  Machine services();
  // The normal end: terminal modes restored, the last picture left standing, the cursor on the
  // picture's row 23 so the shell prompt appears below the frame.
  void finish();
  // A fatal error: terminal modes restored, then the one line that says what failed.
  void fail(const std::string& what);
  // After finish(), at an end asked for by a signal: the process ends as that signal would.
  [[noreturn]] void endAsSignal(int signal);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform

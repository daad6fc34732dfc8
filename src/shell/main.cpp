// The program as users run it, on the terminal machine.
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/machine.h"
#include "platform/terminal_machine.h"
#include "shell/startup.h"

namespace {
constexpr const char* kUsage =
    "Usage: VELLOBOX.EXE [FILE]\n"
    "A full-screen address book for 80 x 25 terminals. Start it from the directory that holds\n"
    "VELLOBOX.EXE; FILE names an address file (.VLX) to load at start.\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n";
constexpr const char* kVersion = "\"VELLOBOX(tm)\" version 1.10\n";
}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs(kVersion, stdout);
    return 0;
  }
  platform::TerminalMachine terminal(argc, argv);
  platform::installMachine(terminal.services());
  try {
    vellobox::StartProgram();
  } catch (const platform::ProgramEnd& end) {
    terminal.finish();
    if (end.signal != 0) terminal.endAsSignal(end.signal);
    return end.status;
  } catch (const std::exception& error) {
    terminal.fail(error.what());
    return 1;
  }
}

// The program as users run it, on the terminal machine.
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "files/rescue_file.h"
#include "platform/machine.h"
#include "platform/terminal_machine.h"
#include "shell/exchange_commands.h"
#include "shell/settings_transfer.h"
#include "shell/startup.h"

namespace {
constexpr const char* kUsage =
    "Usage: VELLOBOX.EXE [FILE]\n"
    "A full-screen address book for 80 x 25 terminals. Start it from the directory that holds\n"
    "VELLOBOX.EXE; FILE names an address file (.VLX) to load at start.\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n"
    "  --settings-from PROGRAM\n"
    "               copy the settings kept in another VELLOBOX.EXE into the one of the\n"
    "               current directory, as `vellobox` does when it updates a user's copy\n"
    "Exchange with other address books, from any directory, without the screen:\n";
constexpr const char* kVersion = "\"VELLOBOX(tm)\" version 1.10\n";
}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::fputs(kUsage, stdout);
    std::fputs(vellobox::kExchangeHelp, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs(kVersion, stdout);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--settings-from") == 0) {
    platform::TerminalMachine files(1, argv);
    platform::installMachine(files.services());
    if (const std::optional<std::string> failure = vellobox::CarrySettings(argv[2])) {
      std::fprintf(stderr, "%s\n", failure->c_str());
      return 1;
    }
    return 0;
  }
  // The exchange commands need no terminal, no VELLOBOX.EXE beside them and no settings.
  if (const std::optional<int> status =
          vellobox::RunExchangeCommand(std::vector<std::string>(argv + 1, argv + argc)))
    return *status;
  platform::TerminalMachine terminal(argc, argv);
  platform::installMachine(terminal.services());
  try {
    vellobox::StartProgram();
  } catch (const platform::ProgramEnd& end) {
    // Ended from outside (a hang-up, a termination): the cards changed since the last Load or
    // Save are kept before anything else happens.
    if (end.signal != 0) vellobox::KeepRescueFile();
    terminal.finish();
    if (end.signal != 0) terminal.endAsSignal(end.signal);
    return end.status;
  } catch (const std::exception& error) {
    terminal.fail(error.what());
    return 1;
  }
}

// The program as users run it, on the terminal machine.
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "files/rescue_file.h"
#include "platform/host/command_line.h"
#include "platform/host/hand_over.h"
#include "platform/host/host_files.h"
#include "platform/machine.h"
#include "platform/terminal/terminal_machine.h"
#include "shell/settings_transfer.h"
#include "shell/startup.h"
#include "shell/version_line.h"

namespace {
constexpr const char* kUsageLine =
    "Usage: VELLOBOX.EXE [FILE] | --help | --version | --settings-from PROGRAM |\n"
    "       --export vcard|csv FILE.VLX | --import vcard|csv FILE [--output NEW.VLX] |\n"
    "       --query TEXT FILE.VLX\n";
constexpr const char* kUsage =
    "Usage: VELLOBOX.EXE [FILE]\n"
    "A full-screen address book for 80 x 25 terminals. Start it from the directory that holds\n"
    "VELLOBOX.EXE; FILE names an address file (.VLX) to load at start.\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n"
    "  --settings-from PROGRAM\n"
    "               copy the settings kept in another VELLOBOX.EXE into the one of the\n"
    "               current directory, as `vellobox` does when it updates a user's copy\n"
    "Exchange with other address books, from any directory, without the screen:\n"
    "  --export vcard|csv FILE.VLX\n"
    "               write the cards of FILE.VLX to standard output as vCard 3.0 or CSV\n"
    "  --import vcard|csv FILE [--output NEW.VLX]\n"
    "               write the contacts of a vCard or CSV file as an address file to standard\n"
    "               output, or safely to NEW.VLX\n"
    "  --query TEXT FILE.VLX\n"
    "               list the e-mail addresses of the cards that hold TEXT, for a mail\n"
    "               program's address query\n";

// The program the exchange commands are handed over to, beside this one.
constexpr const char* kExchangeProgram = "vellobox-exchange";

// A line of what was wrong, and the whole usage.
int WrongArguments(const std::string& error) {
  platform::writeStandardError("VELLOBOX.EXE: " + error + "\n" + kUsageLine +
                               "Try 'VELLOBOX.EXE --help' for more.\n");
  return 2;
}

// The exchange commands, right or wrong, are the exchange program's to run and to answer.
[[noreturn]] void HandOverExchange(char** argv) {
  const std::string failure = platform::handOver(kExchangeProgram, argv);
  platform::writeStandardError("VELLOBOX.EXE: the exchange commands cannot run: " + failure + "\n");
  std::exit(1);
}
}  // namespace

int main(int argc, char** argv) {
  using Command = platform::CommandLine::Command;
  const platform::CommandLine line = platform::parseCommandLine(argc, argv);
  std::string ignored;
  switch (line.command) {
    case Command::kWrong:
      if (!line.attempted.empty()) HandOverExchange(argv);
      return WrongArguments(line.error);
    case Command::kHelp:
      if (!line.operands.empty()) return WrongArguments("--help takes no file");
      platform::writeStandardOutput(kUsage, ignored);
      return 0;
    case Command::kVersion:
      if (!line.operands.empty()) return WrongArguments("--version takes no file");
      platform::writeStandardOutput(vellobox::VersionText() + "\n", ignored);
      return 0;
    case Command::kSettingsFrom: {
      if (!line.operands.empty()) return WrongArguments("--settings-from takes no file");
      platform::TerminalMachine files(1, argv);
      platform::installMachine(files.services());
      if (const std::optional<std::string> failure = vellobox::CarrySettings(line.value)) {
        platform::writeStandardError(*failure + "\n");
        return 1;
      }
      return 0;
    }
    case Command::kExport:
    case Command::kImport:
    case Command::kQuery:
      // The exchange commands need no terminal, no VELLOBOX.EXE beside them and no settings.
      HandOverExchange(argv);
    case Command::kRun:
      break;
  }
  // The operands are the command tail: the address file to load at start.
  std::vector<char*> tail{argv[0]};
  for (const std::string& operand : line.operands)
    tail.push_back(const_cast<char*>(operand.c_str()));
  platform::TerminalMachine terminal(static_cast<int>(tail.size()), tail.data());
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

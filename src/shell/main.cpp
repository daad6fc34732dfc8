// The program as users run it, on the terminal machine.
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "files/rescue_file.h"
#include "platform/host/command_line.h"
#include "platform/host/host_files.h"
#include "platform/host/host_rescue.h"
#include "platform/machine.h"
#include "platform/terminal/terminal_machine.h"
#include "shell/exchange_commands.h"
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
    "Exchange with other address books, from any directory, without the screen:\n";

// Memory held back for the way out when none is left: given back, it lets the terminal be put
// back and the message be written.
constexpr std::size_t kMemoryReserve = 1 << 20;

// What the end for want of memory says, after the cards are kept without any.
std::string OutOfMemoryMessage() {
  using Kept = platform::HostRescue::Kept;
  switch (platform::HostRescue::keepWithoutMemory()) {
    case Kept::kWritten:
      return std::string("VELLOBOX ran out of memory; its cards are kept in ") +
             platform::HostRescue::keptPath() + ".";
    case Kept::kNothing:
      return "VELLOBOX ran out of memory; its cards had not changed since the last Load or Save.";
    case Kept::kFailed:
      break;
  }
  return "VELLOBOX ran out of memory, and no place would take its cards.";
}

// A line of what was wrong, and the usage of the command that was meant, or the whole usage.
int WrongArguments(const std::string& error, const std::string& attempted = {}) {
  const std::string_view usage = vellobox::ExchangeUsage(attempted);
  platform::writeStandardError("VELLOBOX.EXE: " + error + "\n" +
                               (usage.empty() ? std::string(kUsageLine) + "Try 'VELLOBOX.EXE "
                                                                          "--help' for more.\n"
                                              : std::string(usage)));
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  using Command = platform::CommandLine::Command;
  const platform::CommandLine line = platform::parseCommandLine(argc, argv);
  std::string ignored;
  switch (line.command) {
    case Command::kWrong:
      return WrongArguments(line.error, line.attempted);
    case Command::kHelp:
      if (!line.operands.empty()) return WrongArguments("--help takes no file");
      platform::writeStandardOutput(std::string(kUsage) + vellobox::kExchangeHelp, ignored);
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
      return vellobox::RunExchangeCommand(line);
    case Command::kRun:
      break;
  }
  // The operands are the command tail: the address file to load at start.
  std::vector<char*> tail{argv[0]};
  for (const std::string& operand : line.operands)
    tail.push_back(const_cast<char*>(operand.c_str()));
  platform::TerminalMachine terminal(static_cast<int>(tail.size()), tail.data());
  platform::installMachine(terminal.services());
  platform::rescue().keepAtOnceFrom(vellobox::CardsToRescue());
  std::unique_ptr<char[]> reserve(new char[kMemoryReserve]);
  try {
    vellobox::StartProgram();
  } catch (const platform::ProgramEnd& end) {
    // Ended from outside (a hang-up, a termination): the cards changed since the last Load or
    // Save are kept before anything else happens.
    if (end.signal != 0) vellobox::KeepRescueFile();
    terminal.finish();
    if (end.signal != 0) terminal.endAsSignal(end.signal);
    return end.status;
  } catch (const std::bad_alloc&) {
    // Unwound to here, the program's state is at rest: the cards are kept first.
    reserve.reset();
    terminal.fail(OutOfMemoryMessage());
    return 1;
  } catch (const std::exception& error) {
    terminal.fail(error.what());
    return 1;
  }
}

// The program as users run it, on the terminal machine.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/rescue_file.h"
#include "platform/cp437.h"
#include "platform/host/command_line.h"
#include "platform/host/hand_over.h"
#include "platform/host/host_files.h"
#include "platform/host/host_rescue.h"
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
    "Usage: vellobox [FILE | DIRECTORY]\n"
    "A full-screen address book for 80 x 25 terminals. It starts in the directory you are in:\n"
    "PATH, the file box and Save begin there. FILE names an address file (.VLX) to load, or\n"
    "one not made yet, which starts empty under that name for Save to write (\"New file\");\n"
    "a vCard (.vcf) or CSV (.csv) file is imported into the cards in memory, not saved; a\n"
    "DIRECTORY becomes the current one. Your settings live in your own copy of the program,\n"
    "in ~/.local/share/vellobox (VELLOBOX.EXE itself runs in the directory that holds it).\n"
    "  -h, --help   show this text\n"
    "  --version    show the version\n"
    "Exchange with other address books, from any directory, without the screen:\n"
    "  --export vcard|csv FILE.VLX\n"
    "               write the cards of FILE.VLX to standard output as vCard 3.0 or CSV\n"
    "  --import vcard|csv FILE [--output NEW.VLX]\n"
    "               write the contacts of a vCard or CSV file as an address file to standard\n"
    "               output, or safely to NEW.VLX\n"
    "  --query TEXT FILE.VLX\n"
    "               list the e-mail addresses of the cards that hold TEXT, for a mail\n"
    "               program's address query\n";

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

// The program the exchange commands are handed over to, beside this one.
constexpr const char* kExchangeProgram = "vellobox-exchange";

// The format of another address book's file, by its ending, else nothing: such a file named
// at start is imported instead of loaded.
std::optional<std::string> ImportFormat(const std::string& path) {
  std::string lower;
  for (const char c : path) lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower.ends_with(".vcf") || lower.ends_with(".vcard")) return "vcard";
  if (lower.ends_with(".csv")) return "csv";
  return std::nullopt;
}

// The name the imported cards take: the letters and digits of the file's name before its
// ending, as many as a DOS name holds, and ".VLX" (contacts.vcf gives CONTACTS.VLX).
std::string ImportedName(const std::string& path) {
  std::string stem = path.substr(path.rfind('/') + 1);
  stem = stem.substr(0, stem.rfind('.'));
  std::string name;
  for (const char c : stem) {
    if (name.size() == 8) break;
    if (c >= 'a' && c <= 'z') name += static_cast<char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') name += c;
  }
  return (name.empty() ? std::string("IMPORTED") : name) + ".VLX";
}

// The first line the import wrote to standard error, without the program's name before it, in
// the screen's characters: UTF-8 decoded, what code page 437 lacks as "?".
std::string MessageOf(const std::string& err) {
  std::string line = err.substr(0, err.find('\n'));
  constexpr std::string_view kName = "VELLOBOX.EXE: ";
  if (line.starts_with(kName)) line.erase(0, kName.size());
  std::string shown;
  for (std::size_t i = 0; i < line.size();) {
    const auto byte = static_cast<unsigned char>(line[i]);
    const int length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    char32_t character = length == 1 ? byte : byte & (0x3F >> (length - 1));
    for (int k = 1; k < length && i + k < line.size(); ++k)
      character = (character << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3F);
    i += static_cast<std::size_t>(length);
    const std::optional<std::uint8_t> cp437 =
        character < 0x80 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(character))
                         : platform::unicodeToCp437(character);
    shown += static_cast<char>(cp437 ? *cp437 : '?');
  }
  return shown;
}

// A vCard or CSV file named at start, imported by the exchange program; nothing for any other
// name.
std::optional<vellobox::ImportedCards> ImportNamed(const platform::CommandLine& line) {
  if (line.operands.size() != 1) return std::nullopt;
  const std::string& path = line.operands[0];
  const std::optional<std::string> format = ImportFormat(path);
  if (!format) return std::nullopt;
  const platform::BesideRun run =
      platform::runBeside(kExchangeProgram, {"--import", *format, "--", path});
  vellobox::ImportedCards imported;
  imported.fileName = ImportedName(path);
  if (!run.failure.empty()) {
    imported.message = MessageOf("The import cannot run: " + run.failure);
    return imported;
  }
  // A status of 1 with cards written is an import of the first ones, which the message says.
  if (run.status == 0 || run.status == 1) imported.bytes = run.out;
  imported.message = MessageOf(run.err);
  return imported;
}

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
  // The operands are the command tail: the address file to load at start, unless it is
  // another address book's file, which is imported.
  const std::optional<vellobox::ImportedCards> imported = ImportNamed(line);
  std::vector<char*> tail{argv[0]};
  if (!imported)
    for (const std::string& operand : line.operands)
      tail.push_back(const_cast<char*>(operand.c_str()));
  platform::TerminalMachine terminal(static_cast<int>(tail.size()), tail.data());
  platform::installMachine(terminal.services());
  platform::rescue().keepAtOnceFrom(vellobox::CardsToRescue());
  std::unique_ptr<char[]> reserve(new char[kMemoryReserve]);
  try {
    vellobox::StartProgram(imported ? &*imported : nullptr);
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

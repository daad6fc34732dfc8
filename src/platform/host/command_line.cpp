/*
 * Turns the argument array into one CommandLine: at most one command with its value, --output, and
 * the operands. A first pass only notes which command option was attempted, then getopt_long does
 * the real parsing, and an error returns at once through wrong, which carries that note. Whether
 * --output fits the command is settled after the loop, since the two may come in either order.
 */
#include "platform/host/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace platform {

namespace {
// Numbers from 256 up cannot be mistaken for a short option letter; kHelp is 'h' so that -h and
// --help arrive as the same value.
enum Option : int { kHelp = 'h', kVersion = 256, kSettingsFrom, kExport, kImport, kQuery, kOutput };

constexpr option kOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"settings-from", required_argument, nullptr, kSettingsFrom},
    {"export", required_argument, nullptr, kExport},
    {"import", required_argument, nullptr, kImport},
    {"query", required_argument, nullptr, kQuery},
    {"output", required_argument, nullptr, kOutput},
    {nullptr, 0, nullptr, 0},
};

// The options that choose what the program does; only one of them may be given.
struct CommandOption {
  int option;
  CommandLine::Command command;
};
constexpr CommandOption kCommands[] = {
    {kHelp, CommandLine::Command::kHelp},
    {kVersion, CommandLine::Command::kVersion},
    {kSettingsFrom, CommandLine::Command::kSettingsFrom},
    {kExport, CommandLine::Command::kExport},
    {kImport, CommandLine::Command::kImport},
    {kQuery, CommandLine::Command::kQuery},
};

CommandLine wrong(std::string error, std::string attempted = {}) {
  CommandLine line;
  line.command = CommandLine::Command::kWrong;
  line.error = std::move(error);
  line.attempted = std::move(attempted);
  return line;
}
}  // namespace

CommandLine parseCommandLine(int argc, char** argv) {
  // getopt_long permutes the array it is given: it works on a copy, so argv stays as it came.
  std::vector<char*> args(argv, argv + argc);
  args.push_back(nullptr);
  CommandLine line;
  // The command option among the arguments, for a usage line of its own when something is
  // wrong.
  std::string attempted;
  // Done ahead of the parsing because an error may come before the command option: in "--bogus
  // --import csv" the parse stops at --bogus, yet attempted is "--import".
  for (int i = 1; i < argc && attempted.empty(); ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    for (const char* command : {"--export", "--import", "--query"})
      if (word == command || word.starts_with(std::string(command) + "=")) attempted = command;
  }
  const auto wrong = [&attempted](std::string error) { return platform::wrong(error, attempted); };
  // Silences getopt_long's own messages; the text goes back in the result instead.
  opterr = 0;
  optind = 0;  // starts the scan afresh, also for a second parse in the same process
  int index = 0;
  for (int got; (got = getopt_long(argc, args.data(), "h", kOptions, &index)) != -1;) {
    if (got == '?' || got == ':') {
      const std::string given = optind > 0 && optind <= argc ? args[optind - 1] : "";
      // An unknown short letter is left in optopt. An unknown long name leaves 0 there and a
      // missing value the option's number, 258 for --export, so both go on to the checks below.
      if (optopt != 0 && optopt < 256)
        return wrong(std::string("unknown option -") + static_cast<char>(optopt));
      if (given.starts_with("--") && given.find('=') == std::string::npos) {
        for (const option& o : kOptions) {
          if (o.name != nullptr && given == std::string("--") + o.name && o.has_arg)
            return wrong("option " + given + " needs a value");
        }
      }
      return wrong("unknown option " + given);
    }
    if (got == kOutput) {
      if (line.output) return wrong("option --output given twice");
      line.output = optarg;
      continue;
    }
    const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                      [got](const CommandOption& c) { return c.option == got; });
    if (command == std::end(kCommands)) return wrong("unknown option");
    // kRun also means that no command was seen yet, so a repeated --help is refused like a second
    // command.
    if (line.command != CommandLine::Command::kRun)
      return wrong("only one of the options may be given");
    line.command = command->command;
    if (optarg != nullptr && got != kHelp && got != kVersion) line.value = optarg;
  }
  if (line.output && line.command != CommandLine::Command::kImport)
    return wrong("option --output goes with --import only");
  // getopt_long has moved the operands behind the options: "book --import csv" leaves book at
  // optind.
  for (int i = optind; i < argc; ++i) line.operands.emplace_back(args[i]);
  return line;
}

}  // namespace platform

// The program's arguments, taken apart the way Linux programs take theirs (getopt_long): the
// options, each with its value, and the operands, the address file to load at start.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct CommandLine {
  enum class Command { kRun, kHelp, kVersion, kSettingsFrom, kExport, kImport, kQuery, kWrong };
  Command command = Command::kRun;
  std::string value;                  // the option's value: a program, a format or a text
  std::optional<std::string> output;  // --output, for --import
  std::vector<std::string> operands;  // what is left after the options, in order
  std::string error;                  // for kWrong: what was wrong, as one line
  std::string attempted;              // for kWrong: the command option seen, such as "--import"
};

// Parses argv[1] onwards. Options may stand before or after the operands; "--" ends them.
CommandLine parseCommandLine(int argc, char** argv);

}  // namespace platform

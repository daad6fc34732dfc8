// The commands that exchange cards with other address books: --export, --import and --query.
// They run before the terminal is touched, from any directory, and read no settings.
#pragma once

#include <string>
#include <string_view>

#include "platform/host/command_line.h"

namespace vellobox {

// The lines --help gives for these commands.
extern const char* const kExchangeHelp;

// The usage line of one of these commands ("--export", "--import", "--query"), else empty.
std::string_view ExchangeUsage(std::string_view command);

// Runs the command the parsed arguments name (--export, --import or --query), and gives its
// exit status: 0 done, 1 a file that cannot be read or written or is not of its kind, 2 wrong
// arguments.
int RunExchangeCommand(const platform::CommandLine& line);

}  // namespace vellobox

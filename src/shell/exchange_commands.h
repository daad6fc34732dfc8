// The commands that exchange cards with other address books: --export, --import and --query.
// They run before the terminal is touched, from any directory, and read no settings.
#pragma once

#include <string>
#include <string_view>

#include "platform/host/command_line.h"

namespace vellobox {

// The usage line of one of these commands ("--export", "--import", "--query"), else empty.
std::string_view ExchangeUsage(std::string_view command);

// Runs the command the parsed arguments name (--export, --import or --query), and gives its
// exit status: 0 done, 1 a file that cannot be read or written or is not of its kind, 2 wrong
// arguments.
int RunExchangeCommand(const platform::CommandLine& line);
// The same for any arguments: wrong ones get what was wrong and the command's usage line, and
// status 2, as does a command that is none of these.
int RunExchangeArguments(const platform::CommandLine& line);

}  // namespace vellobox

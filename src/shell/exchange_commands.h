// The commands that exchange cards with other address books: --export, --import and --query.
// They run before the terminal is touched, from any directory, and read no settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellobox {

// The lines --help gives for these commands.
extern const char* const kExchangeHelp;

// The usage line of one of these commands ("--export", "--import", "--query"), else empty.
std::string_view ExchangeUsage(std::string_view command);

// Runs the command the arguments (those after the program's name) name, and gives its exit
// status: 0 done, 1 a file that cannot be read or written or is not of its kind, 2 wrong
// arguments. Nothing when the arguments name none of these commands.
std::optional<int> RunExchangeCommand(const std::vector<std::string>& arguments);

}  // namespace vellobox

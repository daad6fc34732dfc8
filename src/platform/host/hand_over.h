// Handing the process over to a program installed beside this one, with the same arguments:
// the screen program passes the exchange commands to the program that runs them.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Replaces the process by the program of that name in the directory of the running
// executable (links followed), with argv as it came; only returns when that fails, with the
// reason, the program's path first.
std::string handOver(std::string_view program, char** argv);

}  // namespace platform

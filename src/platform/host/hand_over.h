// Handing the process over to a program installed beside this one, with the same arguments:
// the screen program passes the exchange commands to the program that runs them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Replaces the process by the program of that name in the directory of the running
// executable (links followed), with argv as it came; only returns when that fails, with the
// reason, the program's path first.
std::string handOver(std::string_view program, char** argv);

}  // namespace platform

namespace platform {

// What a program run beside this one gave: its exit status (-1 when it could not run or did not
// end by itself, with the reason in `failure`), its standard output and its standard error.
struct BesideRun {
  int status = -1;
  std::string out;
  std::string err;
  std::string failure;
};

// Runs the program of that name in the directory of the running executable (links followed)
// with these arguments, standard input empty, and waits for its end.
BesideRun runBeside(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace platform

// Carries the three settings records from another copy of the program into this one, as the
// `vellobox` command does when it replaces a user's copy by a newer installed program.
#pragma once

#include <optional>
#include <string>

namespace vellobox {

// Reads the records of the program at a host path and writes those it holds into the
// VELLOBOX.EXE of the current directory. Answers what went wrong, or nothing.
std::optional<std::string> CarrySettings(const std::string& fromHostPath);

}  // namespace vellobox

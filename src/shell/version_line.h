// The version line the V key shows on the message row.
#pragma once

#include <string>
#include <string_view>

namespace vellobox {

// The program's version, as the title, the version line and --version give it: the project's
// own, which the build passes in.
#ifndef VELLOBOX_VERSION
#error "VELLOBOX_VERSION comes from the build"
#endif
inline constexpr std::string_view kVersionNumber = VELLOBOX_VERSION;
// "VELLOBOX(tm)" version 1.10: the version line without its key hint, and --version's answer.
std::string VersionText();

// Shows the version line until any key; the key is not acted on.
void ShowVersion();

}  // namespace vellobox

// The version line the V key shows on the message row.
#pragma once

namespace vellobox {

// Shows the version line until any key; the key is not acted on.
void ShowVersion();

}  // namespace vellobox

// Save: the whole store written to an address file chosen in the file selector, which also
// offers a new file. The file is replaced safely: a failure leaves its old contents whole.
#pragma once

namespace vellobox {

// Returns with lastKey empty and the menu letters enabled.
void SaveCommand();

}  // namespace vellobox

// Taking one key apart as the waiting loops need it: the key text, its scan character and the
// Ctrl and Alt bits of the shift state.
#pragma once

namespace vellobox {

enum class KeyForm {
  // The main loop, the options and the dialler: the key upper-cased, scanKey the scan character
  // of an extended key and empty for an ordinary one.
  kCommand,
  // The field editor and the line menu: the key as typed, scanKey the scan character or a blank.
  kField,
};

// Polls once: lastKey and scanKey from the next key (empty when none is waiting), then ctrlDown
// and altDown from the shift state as it stands after that poll.
void TakeKey(KeyForm form);

}  // namespace vellobox

/*
 * Refreshes the shared key and shift fields from one non-waiting poll.
 */
#include "console/key_input.h"

#include "console/primitives.h"
#include "console/program_state.h"
#include "platform/machine.h"

namespace vellobox {

void TakeKey(KeyForm form) {
  if (form == KeyForm::kCommand) {
    state.lastKey = UpperCase(PollKey());
    state.scanKey = state.lastKey.size() > 1 ? state.lastKey.substr(1) : std::string();
  } else {
    state.lastKey = PollKey();
    // The two added blanks make position 1 exist even for an empty key.
    state.scanKey = (state.lastKey + "  ").substr(1, 1);
  }
  const int flags = ReadShiftFlags();
  state.ctrlDown = (flags & platform::kShiftCtrl) != 0;
  state.altDown = (flags & platform::kShiftAlt) != 0;
}

}  // namespace vellobox

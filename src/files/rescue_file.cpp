#include "files/rescue_file.h"

#include <optional>

#include "console/program_state.h"
#include "files/address_file.h"
#include "platform/machine.h"

namespace vellobox {

bool KeepRescueFile() {
  // An empty store has nothing to lose.
  if (!state.cardsChanged || state.cardCount == 0) return false;
  return platform::rescue().keep(AddressFileContents()).has_value();
}

std::string RescueNotice() {
  const std::optional<std::string> name = platform::rescue().found();
  if (!name) return {};
  return "Cards of an interrupted session were kept in " + *name + ".";
}

}  // namespace vellobox

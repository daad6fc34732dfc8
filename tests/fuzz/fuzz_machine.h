// What the harnesses share about the machine and the program's state: the one headless machine
// a harness keeps for its whole run, and a state that every input gives back whole.
#pragma once

#include <memory>
#include <utility>

#include "console/program_state.h"
#include "platform/headless_machine.h"
#include "platform/machine.h"

namespace vellobox::fuzz {

// The one headless machine a harness keeps for its whole run, installed as the program's
// machine: making a drive C: for every input would cost more than the work on it.
inline platform::HeadlessMachine& SharedMachine() {
  static platform::HeadlessMachine machine;
  static const bool installed = (platform::installMachine(machine.services()), true);
  static_cast<void>(installed);
  return machine;
}

// Empties the program's state and frees what it held. Assigning a fresh state is not enough: a
// string keeps its room when an empty one is assigned to it, so the cards of one input would be
// freed only by a later one. Called at the end of every input, it makes each input free all it
// allocated, and libFuzzer, which runs an input again with the leak check whenever it allocated
// more than it freed, has no reason to.
inline void ForgetState() {
  const auto old = std::make_unique<ProgramState>(std::move(state));
  state = ProgramState{};
}

}  // namespace vellobox::fuzz

// The one headless machine a harness keeps for its whole run, installed as the program's
// machine: making a drive C: for every input would cost more than the work on it.
#pragma once

#include "platform/headless_machine.h"
#include "platform/machine.h"

namespace vellobox::fuzz {

inline platform::HeadlessMachine& SharedMachine() {
  static platform::HeadlessMachine machine;
  static const bool installed = (platform::installMachine(machine.services()), true);
  static_cast<void>(installed);
  return machine;
}

}  // namespace vellobox::fuzz

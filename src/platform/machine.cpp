#include "platform/machine.h"

#include <cstdlib>

namespace platform {

namespace {
Machine installed;
}

Machine& machine() {
  return installed;
}
void installMachine(const Machine& m) {
  installed = m;
}

void endProgram(int status) {
  process().endProgram(status);
  std::abort();  // a process service always ends the program
}

}  // namespace platform

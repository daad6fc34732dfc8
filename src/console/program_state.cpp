#include "console/program_state.h"

namespace vellobox {

ProgramState state;

}  // namespace vellobox

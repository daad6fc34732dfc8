// The program's idle state: poll the keyboard, keep the clock running, turn keys into commands.
#pragma once

namespace vellobox {

[[noreturn]] void MainLoop();

}  // namespace vellobox

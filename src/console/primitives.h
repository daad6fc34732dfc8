// The screen and keyboard services every other routine draws on, and the beep.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellobox {

// The only way text reaches the main screen: one attribute, the cursor not moved.
void WriteAt(int row, int column, int attribute, std::string_view text);
void Beep();
// The key text of the next waiting keystroke (empty when none, one character for an ordinary
// key, character 0 and the scan code for an extended key). Never waits.
std::string PollKey();
int ReadShiftFlags();
// a-z and seven accented letters of code page 437 become capitals.
std::string UpperCase(std::string_view text);

}  // namespace vellobox

// The program's one text-input routine: a field on one screen row.
#pragma once

#include <string>

namespace vellobox {

// Edits a field of fieldWidth characters (up to 40 visible) starting from initialText. Only
// characters of allowedChars can be typed; an "X" in the mask marks a position the cursor skips
// (and turns off Backspace and Del). Returns the text, always fieldWidth characters; how editing
// ended is left in lastKey, scanKey and altDown.
std::string EditField(int fieldRow, int fieldColumn, int fieldWidth, const std::string& initialText,
                      const std::string& allowedChars, const std::string& mask);

}  // namespace vellobox

// Telephone numbers picked out of a card's first line, and the text a modem dials for each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellobox {

// The number entries of a line in order of appearance, at most 100: digits with hyphens or
// commas between them, an area code or other text in parentheses in front and a note in square
// brackets behind. A number with an area code is listed a second time without it.
std::vector<std::string> PickNumbers(std::string_view line);
// The entry without blanks and without its note, "(" dropped and ")" turned into "-", cut to 28
// characters: "(555) 123-4567 [home]" dials 555-123-4567.
std::string DialString(std::string_view entry);

}  // namespace vellobox

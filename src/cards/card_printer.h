// Printing the card in the editor on the printer port of the settings.
#pragma once

namespace vellobox {

// Prints editLines as they stand, each after five blanks and cut to 70 characters; on any
// failure of the port shows the printer error with the alert. The card is not changed.
void PrintCard();

}  // namespace vellobox

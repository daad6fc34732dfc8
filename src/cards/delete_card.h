// Deleting the selected card after a yes/no question.
#pragma once

namespace vellobox {

// "Delete this entry?": a yes removes the selected card and keeps the list window full and in
// place. Returns with lastKey empty.
void DeleteCard();

}  // namespace vellobox

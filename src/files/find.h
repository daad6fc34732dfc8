// Finding cards by a text: counting them, keeping only them, removing them, or moving the card
// cursor to the first or the next one.
#pragma once

namespace vellobox {

// Asks for the search text (searchText offered again) and the mode letter, then works on the
// store. Returns with lastKey empty and the menu letters enabled.
void FindCommand();

}  // namespace vellobox

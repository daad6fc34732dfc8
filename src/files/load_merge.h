// Load and Merge: an address file read into the store, which is sorted afterwards. Load
// replaces the cards in memory; Merge adds to them and offers to delete the duplicates.
#pragma once

namespace vellobox {

// lastKey "L" loads and "M" merges through the file selector; with commandArgument set (the
// start-up load) fileName is loaded at once. Returns with lastKey and commandArgument empty.
void LoadOrMerge();

}  // namespace vellobox

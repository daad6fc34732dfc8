// The card list of the main screen: eight cards at a time, the first line of each.
#pragma once

namespace vellobox {

// The eight card rows from listTop, shifted sideways by listShift; the empty-store panel when
// there are no cards. The pointer is not moved.
void DrawCardList();
void MoveCardPointer();
// The pointer column of the card list box, blank on all eight rows.
void BlankPointerColumn();

}  // namespace vellobox

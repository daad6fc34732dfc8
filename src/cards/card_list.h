// The card list of the main screen: eight cards at a time, the first line of each.
#pragma once

namespace vellobox {

// The eight card rows from listTop, shifted sideways by listShift; the empty-store panel when
// there are no cards. The pointer is not moved.
void DrawCardList();
void MoveCardPointer();
// The pointer column of the card list box, blank on all eight rows.
void BlankPointerColumn();
// The card list back in its box after the editor or the dialler used it: the rows, and the
// pointer alone in its column.
void RedrawCardBox();
// The double line across screen row 7 of the card list box, below the card's first line, as
// the card editor and the dialler show it.
void DrawSeparatorRow();

}  // namespace vellobox

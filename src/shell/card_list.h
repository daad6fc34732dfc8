// The two list boxes of the main screen: the card list and the file box.
#pragma once

namespace vellobox {

// The eight card rows from listTop, shifted sideways by listShift; the empty-store panel when
// there are no cards. The pointer is not moved.
void DrawCardList();
void MoveCardPointer();
void DrawFileList();
void MoveFilePointer();

}  // namespace vellobox

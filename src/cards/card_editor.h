// The card editor: a card cut into lines in the card list box, edited one line at a time, with
// the line menu while Alt is held; Esc stores the card and sorts it into place.
#pragma once

namespace vellobox {

// lastKey "A" makes a new card; CR or "E" edits the selected card. Returns with lastKey empty.
void CardEditor();
// Corrects the editor's row and top for the last key and redraws screen rows 6 and 8 to 13.
void DrawEditorWindow();
void MoveEditorPointer();

}  // namespace vellobox

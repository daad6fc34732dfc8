// The program's one fixed screen and the message row at the bottom of its frame.
#pragma once

namespace vellobox {

// Clears the screen and draws the frame, the two boxes, the labels, the menu and the titles.
void DrawScreen();
// "OPTIONS:", the five menu lines, and the hot-key letters through SetMenuState.
void DrawMenuPanel();
// Shows messageText centred on row 22 and empties it; an empty text restores the frame edge.
void ShowMessage();

}  // namespace vellobox

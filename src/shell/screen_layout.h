// The program's one fixed screen: the frame, the two boxes, the labels, the menu and the titles.
#pragma once

namespace vellobox {

// Clears the screen and draws the frame, the two boxes, the labels, the menu and the titles.
void DrawScreen();
// "OPTIONS:", the five menu lines, and the hot-key letters through SetMenuState.
void DrawMenuPanel();

}  // namespace vellobox

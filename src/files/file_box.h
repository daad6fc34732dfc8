// The file box of the main screen: eight entries of the file selector at a time.
#pragma once

namespace vellobox {

// The eight file box rows from fileTop. The pointer is not moved.
void DrawFileList();
void MoveFilePointer();

}  // namespace vellobox

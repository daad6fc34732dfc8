// The file box's list: drives, the parent and the directories, and the address files of the
// current directory.
#pragma once

namespace vellobox {

// Fills fileEntries and fileEntryCount for the current drive and directory. Draws nothing.
void BuildFileList();

}  // namespace vellobox

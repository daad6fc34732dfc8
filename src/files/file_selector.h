// The file selector in the file box: drives, the parent, the directories and the address files
// of the current directory, and, while saving, an entry for a new file. Choosing a drive or a
// directory changes the current drive and directory for good; file names are held bare,
// relative to the current directory.
#pragma once

#include <string_view>

namespace vellobox {

// lastKey once a file is chosen: the selector leaves it there, and start-up puts it there for
// the file it loads.
inline constexpr std::string_view kFileChosen = "-1";

// Fills fileEntries and fileEntryCount for the current drive and directory. Draws nothing.
void BuildFileList();
// The list from its top again, for the current directory, drawn, with PATH.
void ResetFileList();
// The list rebuilt and drawn with its cursor on fileName.
void LocateCurrentFile();
// The dialog. lastKey is kFileChosen when a file was chosen (fileName names it; it exists, but for
// a name typed at the new-file entry, which no file has yet), or Esc when the user left (fileName
// is back as it was).
void FileSelector();

}  // namespace vellobox

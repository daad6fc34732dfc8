#include "files/save_command.h"

#include <string>

#include "console/constants.h"
#include "console/menu_state.h"
#include "console/message_row.h"
#include "console/primitives.h"
#include "console/program_state.h"
#include "console/status_panel.h"
#include "files/address_file.h"
#include "files/file_box.h"
#include "files/file_selector.h"
#include "platform/machine.h"

namespace vellobox {

namespace {
// The length of the chosen file. One that cannot be read (a file only its owner may write) has
// its length taken from its directory entry, so that it is not taken for an empty file and
// replaced without the question; one that is nowhere counts as empty.
std::int64_t ChosenFileLength() {
  platform::Disk& disk = platform::disk();
  disk.closeAll();
  const platform::DosResult<int> handle = disk.openFile(state.fileName, platform::OpenMode::kRead);
  std::int64_t length = 0;
  if (handle.ok()) {
    const platform::DosResult<std::int64_t> end =
        disk.seekFile(handle.value, 0, platform::SeekFrom::kEnd);
    if (end.ok()) length = end.value;
  } else {
    const platform::DosResult<platform::FindEntry> entry = disk.findFirst(
        state.fileName, platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrSystem);
    if (entry.ok()) length = static_cast<std::int64_t>(entry.value.size);
  }
  disk.closeAll();
  return length;
}

// Where the command began: the file name and the current drive and directory, which a save
// that fails puts back, so that PATH names the file the cards were last in.
struct Place {
  std::string fileName;
  int drive;
  platform::DosResult<std::string> directory;
};

Place CurrentPlace() {
  platform::Disk& disk = platform::disk();
  return {state.fileName, disk.currentDrive(), disk.currentDirectory(0)};
}

void ReturnTo(const Place& place) {
  platform::Disk& disk = platform::disk();
  state.fileName = place.fileName;
  disk.selectDisk(place.drive);
  if (place.directory.ok()) disk.changeDirectory("\\" + place.directory.value);
  state.diskInfoValid = false;
  RefreshStatus();
}

void WriteStore(const Place& before) {
  state.messageText = "Saving: " + state.fileName;
  ShowMessage();
  platform::Disk& disk = platform::disk();
  disk.closeAll();
  if (disk.replaceFile(state.fileName, AddressFileContents()).ok()) {
    state.cardsChanged = false;
    return;
  }
  AlertError("Save Cancelled . . .");
  state.lastKey = std::string(1, kEsc);
  ShowMessage();
  ReturnTo(before);
}
}  // namespace

void SaveCommand() {
  const Place before = CurrentPlace();
  SetMenuState(MenuState::kDisabled);
  WriteAt(5, 60, titleAttr, "SAVE FILE");
  state.offerNewFile = true;
  BuildFileList();
  state.fileTop = 0;
  state.fileRow = 0;
  MoveFilePointer();
  DrawFileList();
  FileSelector();
  if (state.lastKey == kFileChosen) {
    std::string answer = "Y";
    if (ChosenFileLength() != 0)
      answer = AskYesNo("Overwrite " + state.fileName + "? (Y/N)  ", QuestionSound::kBeep);
    if (answer == "Y") WriteStore(before);
  }
  state.offerNewFile = false;
  // PATH names the file the cards were saved to.
  ShowPath();
  // The list without the new-file entry, drawn with its cursor on the file.
  LocateCurrentFile();
  WriteAt(5, 60, frameAttr, std::string(9, '\xC4'));
  ShowMessage();
  SetMenuState(MenuState::kEnabled);
  state.lastKey.clear();
}

}  // namespace vellobox

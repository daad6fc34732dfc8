#include "files/file_selector.h"

#include <string>

#include "console/constants.h"
#include "console/field_editor.h"
#include "console/key_input.h"
#include "console/list_window.h"
#include "console/message_row.h"
#include "console/number_text.h"
#include "console/primitives.h"
#include "console/program_state.h"
#include "console/status_panel.h"
#include "files/file_box.h"
#include "platform/machine.h"

namespace vellobox {

namespace {
const std::string kEscKey(1, kEsc);
const std::string kNewFileEntry = "*  NEW FILE  *";
// The file scan stops when the list holds this many entries.
constexpr int kMostFileEntries = kFileSlots - 2;

int AddEntry(int next, std::string text) {
  if (next < kFileSlots) state.fileEntries[next++] = std::move(text);
  return next;
}

bool FileExists(const std::string& name) {
  return platform::disk().findFirst(name, 0).ok();
}

void ShowHelp() {
  state.messageText = selectorHelp;
  ShowMessage();
}

void ChooseDrive(const std::string& entry) {
  platform::Disk& disk = platform::disk();
  const int remembered = disk.currentDrive();
  const int wanted = entry.size() > 9 ? entry[9] - 'A' : -1;
  disk.selectDisk(wanted);
  // A letter with no drive behind it changes nothing; one with no disk in it fails to read.
  if (disk.currentDrive() == wanted && !disk.currentDirectory(0).ok()) {
    disk.selectDisk(remembered);
    AlertError("Disk Not Present or Formatted...");
    ShowHelp();
  }
  ResetFileList();
  state.diskInfoValid = false;
  RefreshStatus();
}

void ChooseDirectory(const std::string& entry) {
  const std::string name = RemoveBlanks(Mid(entry, 1, 12));
  if (!platform::disk().changeDirectory(name).ok()) {
    AlertError("Directory Not Found...");
    ShowHelp();
  }
  ResetFileList();
}

void ChooseFile(const std::string& entry) {
  const std::string kept = state.fileName;
  state.fileName = RemoveBlanks(entry);
  if (FileExists(state.fileName)) {
    state.lastKey = kFileChosen;
    return;
  }
  state.fileName = kept;
  AlertError("File Not Found...");
  ResetFileList();
  ShowHelp();
}

std::string WithoutExtension(std::string name) {
  for (std::size_t at = name.find(".VLX"); at != std::string::npos; at = name.find(".VLX"))
    name.erase(at, 4);
  return name;
}

// The name of a new file, typed beside ".VLX", chosen when no file has it yet. The file is not
// made here: the save makes it once its contents are written, so a save that fails leaves no
// empty file of that name.
void ChooseNewFile() {
  state.messageText = "Enter new filename:" + std::string(13, ' ');
  ShowMessage();
  WriteAt(kMessageRow, 52, valueAttr, ".VLX ");
  // UNNAMED.VLX is the name of no file: it is not offered to type over.
  const std::string named = state.fileName == kUnnamedFile ? std::string() : state.fileName;
  const std::string typed = EditField(kMessageRow, 44, 8, WithoutExtension(UpperCase(named)),
                                      digitChars + lowerChars + upperChars, "");
  state.fileName = state.lastKey == kEscKey ? std::string() : RemoveBlanks(typed);
  ShowHelp();
  if (state.fileName.empty()) return;
  state.fileName = UpperCase(state.fileName + ".VLX");
  if (FileExists(state.fileName)) return;
  state.lastKey = kFileChosen;
}
}  // namespace

void BuildFileList() {
  platform::Disk& disk = platform::disk();
  const int drives = disk.selectDisk(disk.currentDrive());
  for (std::string& entry : state.fileEntries) entry.clear();
  int next = 0;
  // DOS reports one drive more than the letters worth listing.
  for (int k = 0; k <= drives - 2; ++k)
    next = AddEntry(next, std::string("[  DRIVE ") + static_cast<char>('A' + k) + ":  ]");
  if (CurrentDirectoryText().size() > 3) next = AddEntry(next, "<     ..     >");

  // Directories: the scan looks at no more names than the list has room for; plain files met
  // on the way count as well.
  int examined = 0;
  const int budget = kFileSlots - 1 - next;
  for (auto found = disk.findFirst("*.*", platform::kAttrDirectory);
       found.ok() && examined < budget; found = disk.findNext()) {
    ++examined;
    if (found.value.attributes == platform::kAttrDirectory)
      next = AddEntry(next, "<" + PadCut(found.value.name, 12) + ">");
  }
  if (state.offerNewFile) next = AddEntry(next, kNewFileEntry);
  for (auto found = disk.findFirst("*.VLX", 0); found.ok() && next < kMostFileEntries;
       found = disk.findNext())
    next = AddEntry(next, " " + found.value.name);
  state.fileEntryCount = next;
}

void ResetFileList() {
  state.fileTop = 0;
  state.fileRow = 0;
  BuildFileList();
  ShowPath();
  DrawFileList();
  MoveFilePointer();
}

void LocateCurrentFile() {
  BuildFileList();
  const std::string wanted = " " + UpperCase(state.fileName);
  int p = 0;
  for (int i = 0; i < state.fileEntryCount; ++i) {
    if (state.fileEntries[i] == wanted) {
      p = i;
      break;
    }
  }
  state.fileTop = 0;
  state.fileRow = p;
  if (p > 7) {
    state.fileRow = 4;
    state.fileTop = p - 4;
    while (state.fileTop > state.fileEntryCount - 8) {
      --state.fileTop;
      ++state.fileRow;
    }
  }
  MoveFilePointer();
  DrawFileList();
}

void FileSelector() {
  ShowHelp();
  state.previousFileName = state.fileName;
  state.fileName.clear();
  state.lastKey.clear();
  while (state.lastKey != kEscKey && state.lastKey != kFileChosen) {
    TakeKey(KeyForm::kCommand);
    RefreshClock();
    state.fileMarkRow = state.fileRow;
    if (!state.scanKey.empty() &&
        MoveInWindow(state.fileRow, state.fileTop, state.fileMarkRow, state.fileEntryCount)) {
      DrawFileList();
      MoveFilePointer();
    }
    if (state.lastKey != std::string(1, kCr)) continue;
    state.lastKey.clear();
    const std::string entry = state.fileEntries[state.fileTop + state.fileRow];
    switch (entry.empty() ? ' ' : entry[0]) {
      case '[':
        ChooseDrive(entry);
        break;
      case '<':
        ChooseDirectory(entry);
        break;
      case '*':
        ChooseNewFile();
        break;
      default:
        ChooseFile(entry);
        break;
    }
  }
  if (state.lastKey == kEscKey) state.fileName = state.previousFileName;
  ShowMessage();
}

}  // namespace vellobox

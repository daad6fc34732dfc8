#include "shell/startup.h"

#include <optional>
#include <string>

#include "cards/card_list.h"
#include "console/constants.h"
#include "console/date_time.h"
#include "console/message_row.h"
#include "console/number_text.h"
#include "console/primitives.h"
#include "console/program_end.h"
#include "console/program_state.h"
#include "console/settings.h"
#include "console/status_panel.h"
#include "files/file_box.h"
#include "files/file_selector.h"
#include "files/load_merge.h"
#include "files/rescue_file.h"
#include "platform/machine.h"
#include "shell/main_loop.h"
#include "shell/screen_layout.h"

namespace vellobox {

namespace {
// The refusals and the failures before the screen is up: one line below the cursor in red, the
// cursor two lines further down, a beep, and the end with status 1.
[[noreturn]] void Refuse(const std::string& text, const std::string& note = {}) {
  platform::Screen& screen = platform::screen();
  screen.teletype("\r\n\r\n ", screenAttr);
  screen.teletype(text, messageAttr);
  // A line more on what the host found, where it has one.
  if (!note.empty()) screen.teletype("\r\n " + note, screenAttr);
  screen.teletype("\r\n\r\n", screenAttr);
  Beep();
  platform::endProgram(1);
}

void RemoveDoubleBackslashes(std::string& text) {
  for (std::size_t at = text.find("\\\\"); at != std::string::npos; at = text.find("\\\\"))
    text.erase(at, 2);
}

// The file named on the command line, loaded without the file selector. The directory the name
// gives, on its drive, becomes current, so that the file loaded is the file found.
void LoadCommandLineFile() {
  std::string& argument = state.commandArgument;
  if (argument.find(".VLX") == std::string::npos) argument += ".VLX";
  platform::Disk& disk = platform::disk();
  const platform::DosResult<platform::FindEntry> match = disk.findFirst(argument, 0);
  const std::string found = match.ok() ? match.value.name : std::string();
  // A wildcard never loads: the name found is not the tail of the argument.
  if (argument.size() < found.size() ||
      argument.compare(argument.size() - found.size(), found.size(), found) != 0)
    return;
  if (argument.size() > 1 && argument[1] == ':') {
    disk.selectDisk(argument[0] - 'A');
    state.diskInfoValid = false;
  }
  if (const std::size_t slash = argument.rfind('\\'); slash != std::string::npos) {
    std::string directory = argument.substr(0, slash);
    if (directory.empty() || directory.back() == ':') directory += '\\';
    if (found.empty() || !disk.changeDirectory(directory).ok()) {
      RestoreStartDirectory();
      return;
    }
  }
  ShowMessage();
  // A name that matches no file loads nothing, and the file in memory keeps its name.
  state.previousFileName = state.fileName;
  state.fileName = found;
  state.lastKey = kFileChosen;
  LoadOrMerge();
}

// Takes one settings record over the value part of its in-memory string.
void LoadSetting(const SettingsArea& area, std::string& setting, int length) {
  setting.replace(6, static_cast<std::size_t>(length), area.Value(setting.substr(0, 6), length));
}
}  // namespace

void StartProgram() {
  // The tables, the list windows and the constants start as the state object is made.
  state.lastRawDate = SystemDate();
  state.dateText = FormatDate(state.lastRawDate);
  state.commandArgument = RemoveBlanks(UpperCase(platform::process().commandTail()));
  state.startDirectory = CurrentDirectoryText();
  // In a root this gives C:VELLOBOX.EXE, which names the file in the current directory of C:.
  state.programPath = state.startDirectory + "\\VELLOBOX.EXE";
  RemoveDoubleBackslashes(state.programPath);
  state.portSettings = SettingMarker("09") + "11";
  state.callingCodes = SettingMarker("10") + dialDefault;
  state.hangupCodes = SettingMarker("11") + hangupDefault;

  platform::screen().setCursor(0, 0);
  if (platform::screen().videoColumns() != 80)
    Refuse("Application requires 80 column output.", platform::screen().sizeNote());
  if (!platform::disk().findFirst(state.programPath, 0).ok())
    Refuse("\"" + state.programPath + "\" not found.");
  // The three records come from one reading of the file's settings area.
  const std::optional<SettingsArea> settings = SettingsArea::Read(state.programPath);
  if (!settings) Refuse("\"" + state.programPath + "\" could not be read.");
  LoadSetting(*settings, state.portSettings, 2);
  LoadSetting(*settings, state.callingCodes, 40);
  LoadSetting(*settings, state.hangupCodes, 40);

  DrawScreen();
  DrawCardList();
  BuildFileList();
  DrawFileList();
  state.diskInfoValid = false;
  RefreshStatus();
  WriteAt(6, 12, pointerAttr, "\x10");
  WriteAt(6, 56, pointerAttr, "\x10");
  ShowPath();

  if (!state.commandArgument.empty()) LoadCommandLineFile();
  state.commandArgument.clear();
  // Cards kept from an interrupted session come before the welcome: the user may want them back.
  state.messageText = RescueNotice();
  if (state.messageText.empty())
    state.messageText = "Welcome to VELLOBOX. Press a menu letter or hold Ctrl.";
  ShowMessage();
  MainLoop();
}

}  // namespace vellobox

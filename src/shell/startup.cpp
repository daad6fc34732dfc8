#include "shell/startup.h"

#include <optional>
#include <string>

#include "cards/card_list.h"
#include "cards/card_store.h"
#include "console/constants.h"
#include "console/date_time.h"
#include "console/menu_state.h"
#include "console/message_row.h"
#include "console/number_text.h"
#include "console/primitives.h"
#include "console/program_end.h"
#include "console/program_state.h"
#include "console/settings.h"
#include "console/status_panel.h"
#include "files/address_file.h"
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

// What the name on the command line gave the program to start with.
enum class StartFile { kLoaded, kNothing, kNew, kImported };

// The cards an import wrote, taken into the store as Load takes a file's, under the import's
// name and not saved.
StartFile TakeImportedCards(const ImportedCards& imported) {
  bool given = false;
  LineReader reader([&]() -> std::optional<std::string> {
    if (given) return std::string();
    given = true;
    return imported.bytes;
  });
  CardBuilder builder;
  for (LineReader::Result got = LineReader::Result::kLine;
       got == LineReader::Result::kLine && state.cardCount < kMostLoadedCards;)
    if (std::optional<std::string> card = builder.readLine(reader, got))
      StoreLoadedCard(std::move(*card));
  if (std::optional<std::string> last = builder.finish();
      last && state.cardCount < kMostLoadedCards)
    StoreLoadedCard(std::move(*last));
  SortCards();
  if (state.cardCount > 0) state.fileName = imported.fileName;
  state.cardsChanged = state.cardCount > 0;
  state.listTop = 0;
  state.listRow = 0;
  LocateCurrentFile();
  ShowPath();
  state.diskInfoValid = false;
  RefreshStatus();
  MoveCardPointer();
  DrawCardList();
  // The letters of the commands that need a card come on.
  SetMenuState(MenuState::kEnabled);
  return StartFile::kImported;
}

// A name that may stand for a file not yet made, as the Save prompt takes one: up to eight
// letters and digits before ".VLX".
bool IsNewFileName(const std::string& name) {
  if (!name.ends_with(".VLX")) return false;
  const std::string stem = name.substr(0, name.size() - 4);
  return !stem.empty() && stem.size() <= 8 &&
         stem.find_first_not_of(digitChars + upperChars) == std::string::npos;
}

// The drive and directory the name gives, made current; false when there is no such directory.
bool EnterDirectory(const std::string& directory) {
  platform::Disk& disk = platform::disk();
  if (!disk.changeDirectory(directory).ok()) return false;
  if (directory.size() > 1 && directory[1] == ':') disk.selectDisk(directory[0] - 'A');
  state.diskInfoValid = false;
  return true;
}

// The file named on the command line, loaded without the file selector. The directory the name
// gives, on its drive, becomes current, so that the file loaded is the file found. A name of a
// directory makes that directory current; a name of no file there yet starts the store empty
// under that name, so that Save writes the file where it was named.
StartFile LoadCommandLineFile() {
  std::string& argument = state.commandArgument;
  const std::string given = argument;
  if (argument.find(".VLX") == std::string::npos) argument += ".VLX";
  platform::Disk& disk = platform::disk();
  const platform::DosResult<platform::FindEntry> match = disk.findFirst(argument, 0);
  const std::string found = match.ok() ? match.value.name : std::string();
  // A wildcard never loads: the name found is not the tail of the argument.
  if (argument.size() < found.size() ||
      argument.compare(argument.size() - found.size(), found.size(), found) != 0)
    return StartFile::kNothing;
  if (found.empty()) {
    if (given.find_first_of("*?") != std::string::npos) return StartFile::kNothing;
    if (EnterDirectory(given)) {
      ResetFileList();
      RefreshStatus();
      return StartFile::kNothing;
    }
    const std::size_t cut = argument.find_last_of(":\\");
    const std::string name = cut == std::string::npos ? argument : argument.substr(cut + 1);
    std::string directory;
    if (cut != std::string::npos && argument[cut] == ':') {
      directory = argument.substr(0, cut + 1) + ".";
    } else if (cut != std::string::npos) {
      directory = argument.substr(0, cut);
      if (directory.empty() || directory.back() == ':') directory += '\\';
    }
    if (!IsNewFileName(name) || (!directory.empty() && !EnterDirectory(directory))) {
      RestoreStartDirectory();
      return StartFile::kNothing;
    }
    state.fileName = name;
    ResetFileList();
    RefreshStatus();
    return StartFile::kNew;
  }
  if (argument.size() > 1 && argument[1] == ':') {
    disk.selectDisk(argument[0] - 'A');
    state.diskInfoValid = false;
  }
  if (const std::size_t slash = argument.rfind('\\'); slash != std::string::npos) {
    std::string directory = argument.substr(0, slash);
    if (directory.empty() || directory.back() == ':') directory += '\\';
    if (!disk.changeDirectory(directory).ok()) {
      RestoreStartDirectory();
      return StartFile::kNothing;
    }
  }
  ShowMessage();
  state.previousFileName = state.fileName;
  state.fileName = found;
  state.lastKey = kFileChosen;
  LoadOrMerge();
  return StartFile::kLoaded;
}

// Takes one settings record over the value part of its in-memory string.
void LoadSetting(const SettingsArea& area, std::string& setting, int length) {
  setting.replace(6, static_cast<std::size_t>(length), area.Value(setting.substr(0, 6), length));
}
}  // namespace

void StartProgram(const ImportedCards* imported) {
  // The tables, the list windows and the constants start as the state object is made.
  state.lastRawDate = SystemDate();
  state.dateText = FormatDate(state.lastRawDate);
  state.commandArgument = RemoveBlanks(UpperCase(platform::process().commandTail()));
  state.startDirectory = CurrentDirectoryText();
  // The vellobox command keeps the user's copy of the program apart from the directory the
  // user starts it in; else the program is in the current directory. In a root this gives
  // C:VELLOBOX.EXE, which names the file in the current directory of C:.
  state.programPath = platform::process().programFile();
  if (state.programPath.empty()) {
    state.programPath = state.startDirectory + "\\VELLOBOX.EXE";
    RemoveDoubleBackslashes(state.programPath);
  }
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

  const StartFile start = imported                        ? TakeImportedCards(*imported)
                          : state.commandArgument.empty() ? StartFile::kNothing
                                                          : LoadCommandLineFile();
  state.commandArgument.clear();
  // Cards kept from an interrupted session come before the welcome: the user may want them back.
  state.messageText = RescueNotice();
  if (state.messageText.empty() && start == StartFile::kImported)
    state.messageText = !imported->message.empty()
                            ? imported->message
                            : std::to_string(state.cardCount) +
                                  (state.cardCount == 1 ? " card" : " cards") +
                                  " imported, not saved yet";
  if (state.messageText.empty())
    state.messageText = start == StartFile::kNew
                            ? "New file"
                            : "Welcome to VELLOBOX. Press a menu letter or hold Ctrl.";
  ShowMessage();
  MainLoop();
}

}  // namespace vellobox

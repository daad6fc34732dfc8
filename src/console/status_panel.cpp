/*
 * Draws values from the shared state at fixed screen positions, padded where an older, longer
 * value has to be erased. RefreshClock keeps state.dateText current, and RefreshStatus shows that
 * date while no saved one is known, so the clock has to run first for the row to hold a date.
 * Setting diskInfoValid to false makes the next RefreshStatus ask the disk again and redraw the
 * path.
 */
#include "console/status_panel.h"

#include "console/constants.h"
#include "console/date_time.h"
#include "console/number_text.h"
#include "console/primitives.h"
#include "console/program_state.h"
#include "platform/machine.h"

namespace vellobox {

namespace {
// The search resumes where the replacement was put, so a run of three backslashes shrinks to one.
// The loop ends only if `to` does not contain `from`.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
    text.replace(at, from.size(), to);
}
}  // namespace

std::string CurrentDirectoryText() {
  platform::Disk& disk = platform::disk();
  const char drive = static_cast<char>('A' + disk.currentDrive());
  const platform::DosResult<std::string> directory = disk.currentDirectory(0);
  return std::string(1, drive) + ":\\" + directory.value;
}

void RefreshClock() {
  WriteAt(20, 14, valueAttr, FormatTime(SystemTime()));
  const std::string rawDate = SystemDate();
  if (rawDate != state.lastRawDate) {
    state.dateText = FormatDate(rawDate);
    state.lastRawDate = rawDate;
  }
  WriteAt(21, 14, valueAttr, PadCut(state.dateText, 18));
}

void RefreshStatus() {
  if (!state.diskInfoValid) {
    ShowPath();
    const platform::DosResult<platform::DiskSpace> space = platform::disk().freeSpace(0);
    // A failing query leaves the figures as they were.
    if (space.ok()) {
      state.freeText = NumberText(static_cast<std::int64_t>(space.value.freeBytes));
      state.totalText = NumberText(static_cast<std::int64_t>(space.value.totalBytes));
    }
  }
  state.diskInfoValid = true;
  WriteAt(19, 13, valueAttr, PadCut(state.freeText + " of" + state.totalText + " bytes", 30));
  WriteAt(17, 13, valueAttr, PadCut(NumberText(state.storeSize), 30));
  // The loaded file's date, or today's while no file has given one.
  std::string saved = state.savedDate.empty() ? state.dateText : state.savedDate;
  if (!state.savedTime.empty()) saved += " @ " + state.savedTime;
  WriteAt(16, 14, valueAttr, PadCut(saved, 30));
  WriteAt(18, 13, valueAttr, PadCut(NumberText(state.cardCount), 30));
}

void RefreshCounts() {
  WriteAt(17, 13, valueAttr, NumberText(state.storeSize));
  WriteAt(18, 13, valueAttr, NumberText(state.cardCount));
}

void ShowPath() {
  // While the file selector runs no file is chosen yet: the directory shows with the unnamed file.
  std::string path = CurrentDirectoryText() + "\\";
  path += state.fileName.empty() ? kUnnamedFile : std::string_view(state.fileName);
  ReplaceAll(path, "\\\\", "\\");
  WriteAt(15, 14, valueAttr, PadCut(ShortenedPath(path, 30), 30));
}

std::string ShortenedPath(std::string path, std::size_t room) {
  if (path.size() <= room) return path;
  // Three characters, the sign and the last room - 4 make exactly room: with 30, the last 26 stay.
  // A room below 4 would wrap the unsigned subtraction.
  return path.substr(0, 3) + '\xF7' + path.substr(path.size() - (room - 4));
}

}  // namespace vellobox

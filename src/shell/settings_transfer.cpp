#include "shell/settings_transfer.h"

#include "console/constants.h"
#include "console/program_state.h"
#include "console/settings.h"
#include "console/status_panel.h"
#include "platform/machine.h"

namespace vellobox {

std::optional<std::string> CarrySettings(const std::string& fromHostPath) {
  const platform::DosResult<std::string> from = platform::disk().dosPathOf(fromHostPath);
  if (!from.ok()) return "\"" + fromHostPath + "\" not found.";
  std::string here = CurrentDirectoryText();
  if (!here.ends_with('\\')) here += '\\';
  here += "VELLOBOX.EXE";
  // The program whose settings change is the copy in the current directory.
  state.programPath = here;
  struct Record {
    const char* number;
    int length;
  };
  for (const Record record : {Record{"09", 2}, Record{"10", 40}, Record{"11", 40}}) {
    const std::optional<std::string> value =
        ReadSettingOf(from.value, SettingMarker(record.number), record.length);
    if (!value) return "\"" + fromHostPath + "\" could not be read.";
    // A copy without the record has nothing to carry.
    if (value->find_first_not_of(' ') == std::string::npos) continue;
    if (!WriteSetting(record.number, *value)) return "\"" + here + "\" could not be written.";
  }
  return std::nullopt;
}

}  // namespace vellobox

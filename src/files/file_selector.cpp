#include "files/file_selector.h"

#include <string>

#include "console/number_text.h"
#include "console/program_state.h"
#include "console/status_panel.h"
#include "platform/machine.h"

namespace vellobox {

namespace {
int AddEntry(int next, std::string text) {
  if (next < kFileSlots) state.fileEntries[next++] = std::move(text);
  return next;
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
  if (state.offerNewFile) next = AddEntry(next, "*  NEW FILE  *");
  for (auto found = disk.findFirst("*.VLX", 0); found.ok() && next < 999; found = disk.findNext())
    next = AddEntry(next, " " + found.value.name);
  state.fileEntryCount = next;
}

}  // namespace vellobox

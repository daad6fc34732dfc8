/*
 * Paints the file box from the shared state; list and pointer are drawn separately, so callers
 * that change fileTop or fileRow call both.
 */
#include "files/file_box.h"

#include <string>

#include "console/constants.h"
#include "console/list_window.h"
#include "console/number_text.h"
#include "console/primitives.h"
#include "console/program_state.h"

namespace vellobox {

void DrawFileList() {
  for (int r = 0; r < 8; ++r) {
    const int index = state.fileTop + r;
    // With fileTop at kFileSlots - 3, rows 3 to 7 would index past the slots, so they take empty
    // text.
    const std::string entry = index < kFileSlots ? state.fileEntries[index] : std::string();
    WriteAt(6 + r, 58, listAttr, PadCut(entry, 14));
  }
}

void MoveFilePointer() {
  MovePointer(6, 56, state.fileMarkRow, state.fileRow);
}

}  // namespace vellobox

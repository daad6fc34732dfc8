/*
 * Runs an edit loop on one screen row: each pass draws the text and cursor, waits for a key
 * through TakeKey, then applies it. The text keeps exactly fieldWidth characters throughout, so
 * each cursor position from 1 to fieldWidth indexes a real character. The shared state carries the
 * key being handled and, on return, shows how editing ended.
 */
#include "console/field_editor.h"

#include <algorithm>

#include "console/constants.h"
#include "console/key_codes.h"
#include "console/key_input.h"
#include "console/list_window.h"
#include "console/number_text.h"
#include "console/primitives.h"
#include "console/program_state.h"
#include "console/status_panel.h"
#include "platform/machine.h"

namespace vellobox {

namespace {
// Positions are counted from 1, as the field's cursor is.
bool Masked(const std::string& mask, int position) {
  return position >= 1 && position <= static_cast<int>(mask.size()) && mask[position - 1] == 'X';
}
}  // namespace

std::string EditField(int fieldRow, int fieldColumn, int fieldWidth, const std::string& initialText,
                      const std::string& allowedChars, const std::string& mask) {
  std::string fieldText = PadCut(initialText, static_cast<std::size_t>(fieldWidth));
  int cursorPos = 1;
  const int visible = std::min(fieldWidth, 40);
  const bool altEnds = fieldWidth > 1 && mask.empty();
  state.lastKey.clear();

  while (state.lastKey != std::string(1, kCr) && state.lastKey != std::string(1, kEsc)) {
    cursorPos = std::min(cursorPos, fieldWidth);
    // The view scrolls once the cursor passes column 31, and stops with the field's end at the
    // right edge. With width 60, cursor 45 gives a view from 15; cursor 60 gives 21.
    const int viewStart = std::min(std::max(cursorPos - 30, 1), std::max(fieldWidth - 39, 1));
    WriteAt(fieldRow, fieldColumn, fieldAttr,
            PadCut(std::string_view(fieldText).substr(viewStart - 1), visible));
    const char under = fieldText[cursorPos - 1];
    WriteAt(fieldRow, fieldColumn + (cursorPos - viewStart), cursorAttr,
            std::string(1, under == ' ' ? '\xDB' : under));

    // Wait for a key; the clock keeps running, and holding Alt ends a plain wide field.
    state.lastKey.clear();
    state.scanKey.clear();
    try {
      for (;;) {
        RefreshClock();
        TakeKey(KeyForm::kField);
        if (!state.lastKey.empty() || (state.altDown && altEnds)) break;
      }
    } catch (const platform::ProgramEnd&) {
      // The caller may keep what was typed so far.
      state.fieldAtEnd = fieldText;
      throw;
    }
    if (state.altDown && altEnds) break;

    // key refers to lastKey itself, so turning lastKey into Enter has to stay the last step of the
    // pass.
    const std::string& key = state.lastKey;
    // An ordinary key leaves a blank here, so a typed K is not taken for Left, whose scan
    // character is also K.
    const char scan = state.scanKey[0];
    if (key.size() == 1 && allowedChars.find(key[0]) != std::string::npos) {
      // Typing inserts while the last position is blank, and overwrites once it is filled: at
      // cursor 2, X turns "AB  " into "AXB " but "ABCD" into "AXCD".
      if (fieldText.back() == ' ') {
        fieldText.insert(static_cast<std::size_t>(cursorPos - 1), 1, key[0]);
        fieldText.resize(static_cast<std::size_t>(fieldWidth));
      } else {
        fieldText[cursorPos - 1] = key[0];
      }
      cursorPos = std::min(cursorPos + 1, fieldWidth);
      if (Masked(mask, cursorPos)) cursorPos = std::min(cursorPos + 1, fieldWidth);
      if (fieldWidth == 1) break;
    }
    if (scan == kScanLeft && cursorPos > 1) {
      --cursorPos;
      if (Masked(mask, cursorPos)) cursorPos = std::max(cursorPos - 1, 1);
    }
    // Tab jumps from the start to just past the last nonblank character, and from anywhere else
    // back to the start.
    if (key == "\t") {
      cursorPos = cursorPos == 1
                      ? std::min(fieldWidth, 1 + static_cast<int>(TrimRight(fieldText).size()))
                      : 1;
    }
    if (scan == kScanRight && cursorPos < fieldWidth) {
      ++cursorPos;
      if (Masked(mask, cursorPos)) cursorPos = std::min(cursorPos + 1, fieldWidth);
    }
    if (key == "\b" && cursorPos > 1 && mask.empty()) {
      fieldText.erase(static_cast<std::size_t>(cursorPos - 2), 1);
      fieldText.push_back(' ');
      --cursorPos;
    }
    if (scan == kScanDel && mask.empty()) {
      fieldText.erase(static_cast<std::size_t>(cursorPos - 1), 1);
      fieldText.push_back(' ');
    }
    // Movement keys end a wide field as Enter would; scanKey tells the caller which it was.
    if (IsMovementScan(scan) && fieldWidth > 1) state.lastKey = std::string(1, kCr);
  }

  WriteAt(fieldRow, fieldColumn, valueAttr, fieldText.substr(0, static_cast<std::size_t>(visible)));
  return fieldText;
}

}  // namespace vellobox

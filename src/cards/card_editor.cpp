#include "cards/card_editor.h"

#include <algorithm>
#include <string>

#include "cards/card_list.h"
#include "cards/card_printer.h"
#include "cards/card_store.h"
#include "console/constants.h"
#include "console/field_editor.h"
#include "console/key_codes.h"
#include "console/key_input.h"
#include "console/list_window.h"
#include "console/menu_state.h"
#include "console/message_row.h"
#include "console/number_text.h"
#include "console/primitives.h"
#include "console/program_state.h"
#include "console/status_panel.h"
#include "platform/machine.h"

namespace vellobox {

namespace {
// Every printable character from 32 to 126.
const std::string kEditorChars = upperChars + digitChars + lowerChars + punctChars;
// A line typed in the editor holds up to 256 characters.
constexpr int kLineWidth = 256;
// The buffer is full at 498 card lines and the terminator entry.
constexpr int kMostEntries = kEditorLines + 1;

char LastScan() {
  return state.scanKey.empty() ? ' ' : state.scanKey[0];
}

// Line 1 on row 0; rows 2 to 7 show the lines from editTop.
int CurrentLine() {
  return state.editRow == 0 ? 0 : state.editTop + state.editRow - 1;
}

void WriteTitle() {
  WriteAt(16, 50, frameAttr, " <   > line menu ");
  WriteAt(16, 52, hotKeyAttr, "Alt");
}

// Opens an entry at index `at` for the captured line, moving the entries behind it up.
void OpenLine(int at) {
  std::move_backward(state.editLines.begin() + at, state.editLines.end() - 1,
                     state.editLines.end());
  state.editLines[at] = state.captureLine;
  state.captureLine.clear();
}

// A new line, by Enter or Alt+Ins, would push a line out of a full buffer: it is refused.
bool BufferFull() {
  if (state.lineCount < kMostEntries) return false;
  Beep();
  return true;
}

void NewLineBelow() {
  if (BufferFull()) return;
  state.lineCount = std::min(state.lineCount + 1, kMostEntries);
  ++state.editRow;
  const int j = state.editRow + state.editTop;
  OpenLine(j <= 1 ? j : j - 1);
  if (state.editRow > 7) {
    ++state.editTop;
    state.editRow = 7;
  }
  if (state.editRow == 1 && state.editTop == 0)
    state.editRow = 2;  // from line 1 the cursor jumps over the separator
}

void DeleteLine() {
  if (state.editRow + state.editTop <= 0) return;  // line 1 stays
  const int c = state.editTop + state.editRow - 1;
  std::move(state.editLines.begin() + c + 1, state.editLines.end(), state.editLines.begin() + c);
  state.editLines.back().clear();
  state.lineCount = std::max(state.lineCount - 1, 0);
  state.editTop = std::max(state.editTop - 1, 0);
  if (state.editTop > 0) state.editRow = std::min(state.editRow + 1, 7);
  if (state.editTop + state.editRow - 1 > state.lineCount - 2) --state.editRow;
  if (state.lineCount < 3) {
    state.editRow = 0;
    state.editTop = 0;
  }
  DrawEditorWindow();
  MoveEditorPointer();
}

void InsertLine() {
  if (state.editRow + state.editTop <= 0 || BufferFull()) return;
  state.lineCount = std::min(state.lineCount + 1, kMostEntries);
  OpenLine(state.editTop + state.editRow - 1);
  DrawEditorWindow();
  MoveEditorPointer();
}

// Runs while Alt is held: capture, print, delete line, insert line.
void LineMenu() {
  state.messageText = "<C>apture, <P>rint, <Del>ete line, <Ins>ert line";
  ShowMessage();
  WriteAt(16, 45, hotKeyAttr, std::string(28, '\xC4'));
  while (state.altDown) {
    RefreshClock();
    TakeKey(KeyForm::kField);
    switch (LastScan()) {
      case kScanAltDel:
        DeleteLine();
        break;
      case kScanAltIns:
        InsertLine();
        break;
      case kScanAltC:
        state.captureLine = state.editLines[CurrentLine()];
        break;
      case kScanAltP:
        PrintCard();
        break;
      default:
        break;
    }
  }
}

// Esc: the card is stored, the store sorted, and the list put on the card wherever it went.
void FinishCard() {
  state.messageText = "Sorting. . .";
  ShowMessage();
  const std::string text = JoinLines();
  ReplaceCard(SelectedCard(), text, state.oldCardLength);
  state.cardInEditor = false;
  SortCards();
  ShowCardInList(FindCardText(text).value_or(0));
  RefreshStatus();
  ShowMessage();
  RedrawCardBox();
  state.lastKey.clear();
  SetMenuState(MenuState::kEnabled);
}

// The card as the editor holds it, stored in its entry without sorting or drawing; a new card
// nothing was typed into stays empty.
void KeepEditedCard() {
  const std::string text = JoinLines();
  if (state.oldCardLength == 0 && text.find_first_not_of(" \r\n") == std::string::npos) return;
  ReplaceCard(SelectedCard(), text, state.oldCardLength);
}

// Add with all entries in use: no editor, and the store stays as it is.
void RefuseFullStore() {
  AlertError("All " + std::to_string(kCardSlots) + " cards are in use.");
  ShowMessage();
  state.lastKey.clear();
}

// The editor's key loop, until Esc.
void EditLines() {
  const std::string esc(1, kEsc);
  while (state.lastKey != esc) {
    // A line loaded longer than a typed one may be keeps its whole length.
    std::string& line = state.editLines[CurrentLine()];
    const int width = std::max(kLineWidth, static_cast<int>(line.size()));
    try {
      line = TrimRight(EditField(state.editRow + 6, 14, width, line, kEditorChars, ""));
    } catch (const platform::ProgramEnd& end) {
      // The line being typed when the session ends from outside is kept as it stands.
      if (end.signal != 0) line = TrimRight(state.fieldAtEnd);
      throw;
    }
    if (state.lastKey == esc) break;

    MoveInWindow(state.editRow, state.editTop, state.editMarkRow, state.lineCount);
    if (state.editRow + state.editTop > state.lineCount)
      state.editTop = std::max(state.editTop - 1, 0);
    if (state.lineCount == 2) state.editRow = state.editTop = 0;  // a card of one line
    if (state.lastKey == std::string(1, kCr) && state.scanKey == " ") NewLineBelow();
    DrawEditorWindow();
    MoveEditorPointer();

    if (state.altDown) LineMenu();
    ShowMessage();
    WriteTitle();
    DrawEditorWindow();
    MoveEditorPointer();
  }
}

}  // namespace

void DrawEditorWindow() {
  const char key = LastScan();
  if (state.editRow == 1 && key == kScanUp) {
    if (state.editTop == 0) {
      state.editRow = 0;
    } else {
      --state.editTop;
      state.editRow = 2;
    }
  }
  if (state.editRow == 1 && (key == kScanEnd || key == kScanDown))
    state.editRow = state.lineCount > 1 ? 2 : 0;
  if (state.editTop > 0 && state.editRow < 2) state.editRow = 2;
  state.editRow = std::max(std::min({state.editRow, 7, state.lineCount}), 0);
  if (key == kScanEnd) state.editTop = std::max(state.lineCount - 8, 0);
  if (state.editRow == 1 && state.lineCount <= 2) state.editRow = 0;

  WriteAt(6, 14, listAttr, PadCut(state.editLines[0], 40));
  for (int i = 1; i <= 6; ++i) {
    WriteAt(7 + i, 8, numberAttr, RowNumber(state.editTop + i + 1));
    const int index = state.editTop + i;
    const std::string line = index < kEditSlots ? state.editLines[index] : std::string();
    WriteAt(7 + i, 14, listAttr, PadCut(line, 40));
  }
}

void MoveEditorPointer() {
  MovePointer(6, 12, state.editMarkRow, state.editRow);
}

void CardEditor() {
  if (state.lastKey == "A" && state.cardCount >= kCardSlots) {
    RefuseFullStore();
    return;
  }
  SetMenuState(MenuState::kDisabled);
  for (std::string& line : state.editLines) line.clear();
  WriteTitle();
  std::string text = state.cards[SelectedCard()];
  state.oldCardLength = static_cast<std::int64_t>(text.size());
  state.editRow = state.editTop = state.editMarkRow = 0;
  if (state.lastKey == "A") {
    text = AppendBlankCard().value_or(crLf + crLf);
    state.oldCardLength = 0;
  }
  SplitCard(text);
  state.cardInEditor = true;
  DrawEditorWindow();
  BlankPointerColumn();
  MoveEditorPointer();
  DrawSeparatorRow();
  WriteAt(6, 8, numberAttr, RowNumber(1));

  try {
    EditLines();
  } catch (const platform::ProgramEnd& end) {
    // A session ended from outside (a hang-up) keeps the lines entered so far in the store, from
    // where the rescue file takes them.
    if (end.signal != 0) KeepEditedCard();
    state.cardInEditor = false;
    throw;
  }
  FinishCard();
}

}  // namespace vellobox

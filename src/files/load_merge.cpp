#include "files/load_merge.h"

#include <string>
#include <utility>

#include "cards/card_list.h"
#include "cards/card_store.h"
#include "console/constants.h"
#include "console/date_time.h"
#include "console/menu_state.h"
#include "console/message_row.h"
#include "console/number_text.h"
#include "console/primitives.h"
#include "console/program_state.h"
#include "console/status_panel.h"
#include "files/address_file.h"
#include "files/file_selector.h"
#include "platform/host/dos_clock.h"
#include "platform/machine.h"

namespace vellobox {

namespace {
constexpr std::size_t kReadChunk = 4096;

void ShowError(const std::string& text) {
  AlertError(text);
  ShowMessage();
}

// The acceptance test on the file's first bytes, read a chunk at a time until they settle it;
// a file that cannot be read fails it too.
bool IsValidFile() {
  platform::Disk& disk = platform::disk();
  disk.closeAll();
  const platform::DosResult<int> handle = disk.openFile(state.fileName, platform::OpenMode::kRead);
  if (!handle.ok()) return false;
  AcceptanceTest test;
  AcceptanceTest::Verdict verdict = AcceptanceTest::Verdict::kMore;
  for (std::size_t chunk = kAcceptanceBytes; verdict == AcceptanceTest::Verdict::kMore;
       chunk = kReadChunk) {
    const platform::DosResult<std::string> bytes = disk.readFile(handle.value, chunk);
    if (!bytes.ok()) break;
    verdict = bytes.value.empty() ? test.end() : test.feed(bytes.value);
  }
  disk.closeAll();
  return verdict == AcceptanceTest::Verdict::kAccepted;
}

// The SAVED field of a loaded file: its date, and its time as hh:mm AM or PM.
void TakeStamp(int handle) {
  const platform::DosResult<platform::FileStamp> stamp = platform::disk().fileStamp(handle);
  if (!stamp.ok()) return;
  const platform::StampFields f = platform::unpackStamp(stamp.value);
  const std::string time =
      FormatTime(TwoDigits(f.hour) + ":" + TwoDigits(f.minute) + ":" + TwoDigits(f.second));
  state.savedTime = time.substr(0, 5) + time.substr(time.size() - 3);
  state.savedDate =
      FormatDate(TwoDigits(f.month) + "/" + TwoDigits(f.day) + "/" + std::to_string(f.year));
}

// Stores a card read and counts it. CARDS and SIZE count up while the file is read; the other
// fields of the status panel cannot change meanwhile (PATH and FREE are recomputed once, when
// the load ends), so only the first card of a read refreshes the whole panel, and after it only
// the two figures are written. Both only grow while reading, so each figure covers the one
// before it and the blanks after it are already there.
void CountCard(std::string&& card, bool first) {
  StoreLoadedCard(std::move(card));
  if (first) {
    RefreshStatus();
    return;
  }
  RefreshCounts();
}

enum class ReadEnd { kWhole, kLimit, kFailed };

// Reads the open file's cards into the store from entry cardCount on, up to kMostFileCards
// cards in all.
ReadEnd ReadCards(int handle) {
  platform::Disk& disk = platform::disk();
  LineReader reader([&disk, handle]() -> std::optional<std::string> {
    platform::DosResult<std::string> chunk = disk.readFile(handle, kReadChunk);
    if (!chunk.ok()) return std::nullopt;
    return std::move(chunk.value);
  });
  CardBuilder builder;
  const int before = state.cardCount;
  while (state.cardCount < kMostFileCards) {
    LineReader::Result got = LineReader::Result::kLine;
    std::optional<std::string> card = builder.readLine(reader, got);
    if (got == LineReader::Result::kFailed) return ReadEnd::kFailed;
    if (got == LineReader::Result::kEnd) {
      // A last card without its empty line is kept, closed as if the line were there.
      if (std::optional<std::string> last = builder.finish())
        CountCard(std::move(*last), state.cardCount == before);
      return ReadEnd::kWhole;
    }
    if (card) CountCard(std::move(*card), state.cardCount == before);
  }
  if (const std::optional<std::string> open = builder.finish(); open || !reader.atEnd())
    return reader.failed() ? ReadEnd::kFailed : ReadEnd::kLimit;
  return ReadEnd::kWhole;
}

int CountDuplicates() {
  int n = 0;
  for (int i = 1; i <= state.cardCount - 1; ++i)
    if (state.cards[i] == state.cards[i - 1]) ++n;
  return n;
}

void RemoveDuplicates() {
  const int n = CountDuplicates();
  if (n == 0) return;
  const std::string question =
      "Delete " + std::to_string(n) + " duplicate record" + (n != 1 ? "s " : "") + "? (Y/N)  ";
  if (AskYesNo(question, QuestionSound::kBeep) != "Y") return;
  int i = 1;
  while (i <= state.cardCount - 1) {
    if (state.cards[i] == state.cards[i - 1]) {
      RemoveCard(i);
      RefreshStatus();
    } else {
      ++i;
    }
  }
}

// Reads the chosen file, which has passed the validity test, and sorts the store.
void ReadChosenFile(bool merging) {
  platform::Disk& disk = platform::disk();
  // From here on a load holds only what its file holds: a rescue during the read keeps nothing.
  if (!merging) {
    ClearStore();
    state.cardsChanged = false;
  }
  disk.closeAll();
  const platform::DosResult<int> handle = disk.openFile(state.fileName, platform::OpenMode::kRead);
  if (!merging && handle.ok()) TakeStamp(handle.value);
  const int before = state.cardCount;
  ReadEnd end = handle.ok() ? ReadCards(handle.value) : ReadEnd::kFailed;
  disk.closeAll();
  // A load leaves in memory only what its file holds; a merge adds to what was there.
  if (!merging)
    state.cardsChanged = false;
  else if (state.cardCount != before)
    state.cardsChanged = true;
  state.listTop = 0;
  state.listRow = 0;
  state.messageText = "Sorting. . .";
  ShowMessage();
  SortCards();
  LocateCurrentFile();
  state.diskInfoValid = false;
  RefreshStatus();
  // Saving a store that lacks part of its file would lose cards without a word: say so.
  if (end == ReadEnd::kLimit) ShowError("Card limit reached, rest of file not read...");
  if (end == ReadEnd::kFailed) ShowError("Read error, rest of file not read...");
  if (merging) RemoveDuplicates();
}
}  // namespace

void LoadOrMerge() {
  SetMenuState(MenuState::kDisabled);
  std::string loadMode = "L";
  if (state.commandArgument.empty()) {
    if (state.cardCount < 1) state.lastKey = "L";  // a merge into an empty store is a load
    loadMode = state.lastKey;
    // A full store takes no card from a merge: nothing is read.
    if (loadMode == "M" && state.cardCount >= kMostFileCards) {
      ShowError("Card limit reached, nothing merged...");
      state.lastKey.clear();
      SetMenuState(MenuState::kEnabled);
      return;
    }
    WriteAt(5, 60, titleAttr, std::string(loadMode == "M" ? "MERGE" : "LOAD") + " FILE");
    FileSelector();
    WriteAt(5, 60, frameAttr, std::string(10, '\xC4'));
  }
  if (state.fileName.empty() || state.lastKey != kFileChosen) {
    state.fileName = state.previousFileName;
  } else {
    const bool merging = loadMode == "M";
    state.messageText =
        std::string(merging ? "Merging" : "Loading") + ": \"" + state.fileName + "\"";
    ShowMessage();
    if (IsValidFile()) {
      ReadChosenFile(merging);
    } else {
      ShowError("Not valid \"VELLOBOX\" file...");
    }
    platform::disk().closeAll();
    state.diskInfoValid = false;
    RefreshStatus();
    MoveCardPointer();
    DrawCardList();
    ShowMessage();
  }
  state.lastKey.clear();
  state.commandArgument.clear();
  SetMenuState(MenuState::kEnabled);
}

}  // namespace vellobox

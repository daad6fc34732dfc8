// The program's one body of global state: every variable the routines share, in one object that
// lives for the whole run. A test starts afresh with `state = ProgramState{};`.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/constants.h"

namespace vellobox {

constexpr int kCardSlots = 1001;        // entries 0-1000 of the card store
constexpr int kEditSlots = 501;         // the card editor's line buffer
constexpr int kDialSlots = 101;         // numbers picked out by the dialler
constexpr int kFileSlots = kCardSlots;  // the file selector's entries, as many as the store's

struct ProgramState {
  // The card store and the card list window.
  std::array<std::string, kCardSlots> cards{};
  int cardCount = 0;
  std::int64_t storeSize = 0;  // 64 bits: no file size can make it wrap
  int listTop = 0;
  int listRow = 0;
  int listMarkRow = 0;
  int listShift = 0;
  // The cards differ from the file last loaded or saved: a session that ends without Quit keeps
  // them in a rescue file.
  bool cardsChanged = false;

  // The card editor's line buffer and the dialler's numbers.
  std::array<std::string, kEditSlots> editLines{};
  int lineCount = 0;
  // A card's lines after its 498th: the editor leaves them alone and joins them back behind.
  std::string editOverflow;
  // The card editor's window, the card's length when editing began, and its one-line clipboard.
  int editRow = 0;
  int editTop = 0;
  int editMarkRow = 0;
  std::int64_t oldCardLength = 0;
  std::string captureLine;
  // The editor holds the selected card in editLines: a rescue takes it from there.
  bool cardInEditor = false;
  // The text of the field being edited when an end came from outside, for its caller to keep.
  std::string fieldAtEnd;
  std::array<std::string, kDialSlots> dialNumbers{};
  int dialCount = 0;
  int dialTop = 0;          // the dialler's six-row window: first entry shown,
  int dialRow = 0;          // cursor row 0-5,
  int dialMarkRow = 0;      // row the pointer is drawn on
  bool callActive = false;  // from a written dial command until the hang-up

  // The file box.
  std::array<std::string, kFileSlots> fileEntries{};
  int fileTop = 0;
  int fileRow = 0;
  int fileMarkRow = 0;
  int fileEntryCount = 0;
  bool offerNewFile = false;
  std::string previousFileName;
  // Find's last search text, upper-cased: offered again by the next Find.
  std::string searchText;

  // Keys and messages.
  std::string lastKey;
  std::string scanKey;
  std::string messageText;

  // The file in memory and the places the program runs in. The file selector empties fileName
  // while no file is chosen in it.
  std::string fileName{kUnnamedFile};
  std::string savedDate;
  std::string savedTime;
  std::string commandArgument;
  std::string startDirectory;
  std::string programPath;

  // The status panel.
  std::string dateText;
  std::string lastRawDate;
  bool diskInfoValid = false;
  std::string freeText;
  std::string totalText;

  // Modifier keys as last sampled.
  bool ctrlDown = false;
  bool altDown = false;

  // The settings records: marker followed by value.
  std::string portSettings;
  std::string callingCodes;
  std::string hangupCodes;
};

extern ProgramState state;

}  // namespace vellobox

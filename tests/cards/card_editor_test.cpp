/*
 * Tests the card editor by running the whole program on a simulated machine with scripted keys. A
 * test fills the store, queues keys and Alt presses, calls RunProgram, and then reads the shared
 * state, the stored cards and the screen cells. Where the script ends with Esc the stored card is
 * checked; where it does not, the editor is still open and its row, top and lines can be read.
 * Tests that run the program more than once call Reset in between, so that no case starts from
 * what the last one left.
 */
#include "cards/card_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/number_text.h"
#include "console/program_state.h"
#include "support/headless_test.h"

namespace vellobox {
namespace {

using platform::BiosKey;
namespace keys = platform::keys;
using testing::StoreCards;

class CardEditorTest : public testing::HeadlessTest {
 protected:
  // StartProgram refuses to go on when it does not find the program file, so the file has to be
  // there before any run.
  void SetUp() override { InstallExecutable(); }
  void Reset() {
    Boot({});
    InstallExecutable();
  }
  // A card whose lines are L1 to Ln.
  static std::string Card(int lines, const std::string& prefix = "L") {
    // Every line ends in CR LF and one more CR LF closes the card: Card(2) is L1, L2 and an empty
    // line.
    std::string text;
    for (int i = 1; i <= lines; ++i) text += prefix + std::to_string(i) + "\r\n";
    return text + "\r\n";
  }
  // A fresh start editing the one card of the store with these keys.
  void EditWith(const std::string& card, const std::vector<BiosKey>& ks) {
    Reset();
    StoreCards({card});
    // The keys wait in the queue until RunProgram; this one is taken by the main loop and opens
    // the editor, which gets the rest.
    machine().key(keys::character('e'));
    for (const BiosKey& k : ks) machine().key(k);
    RunProgram();
  }
  // Holding Alt for one key, as the line menu is used.
  void AltKey(BiosKey key) {
    machine().press(platform::kShiftAlt);
    machine().key(key);
    // The release is queued behind the key, so Alt is down for this key alone.
    machine().release(platform::kShiftAlt);
  }
  // The lines in use include the entry that ends the card, a single blank, so a card of one line
  // gives two entries here.
  std::vector<std::string> Lines() const {
    return {state.editLines.begin(), state.editLines.begin() + state.lineCount};
  }
};

// Where the movement keys put the editor's cursor: the row, the top, and so the line.
TEST_F(CardEditorTest, TheMovementKeysMoveTheCursorOverTheLines) {
  const BiosKey down = keys::kDown;
  struct Case {
    const char* name;
    int lines;
    std::vector<BiosKey> keys;
    int row, top;
  } cases[] = {
      {"Down from line 1 skips the separator", 3, {down}, 2, 0},
      {"Down in a card of one line stays", 1, {down}, 0, 0},
      {"End in a card of one line stays", 1, {keys::kEnd}, 0, 0},
      {"Down stops on the last line", 2, {down, down, down}, 2, 0},
      {"Up on line 1 stays", 3, {keys::kUp}, 0, 0},
      {"Up from row 2 goes back to line 1", 3, {down, keys::kUp}, 0, 0},
      {"Up from row 4 goes one row up", 5, {down, down, down, keys::kUp}, 3, 0},
      {"End shows the last line of ten", 10, {keys::kEnd}, 7, 3},
      {"PgUp from there keeps the row", 10, {keys::kEnd, keys::kPgUp}, 7, 0},
      {"Home goes to line 1", 10, {keys::kEnd, keys::kHome}, 0, 0},
      {"Down on row 7 scrolls until the last line shows", 10, std::vector<BiosKey>(10, down), 7, 3},
      {"Up on row 2 of a scrolled window scrolls back",
       10,
       {keys::kEnd, keys::kUp, keys::kUp, keys::kUp, keys::kUp, keys::kUp, keys::kUp},
       2,
       2},
      {"PgDn from line 1 moves the window and leaves row 0", 20, {keys::kPgDn}, 2, 8},
      {"PgDn stops with the last line on row 7", 20, {keys::kPgDn, keys::kPgDn}, 2, 13},
      {"PgUp on the first window stays", 5, {down, keys::kPgUp}, 2, 0},
  };
  for (const Case& c : cases) {
    EditWith(Card(c.lines), c.keys);
    EXPECT_EQ(state.editRow, c.row) << c.name;
    EXPECT_EQ(state.editTop, c.top) << c.name;
    EXPECT_EQ(PointerRow(), c.row) << c.name;
    // The field edits the line under the cursor, on the cursor's row.
    const int line = c.row == 0 ? 1 : c.top + c.row;
    EXPECT_EQ(machine().text(6 + c.row, 14, 40), PadCut("L" + std::to_string(line), 40)) << c.name;
    EXPECT_EQ(machine().attribute(6 + c.row, 15), 112) << c.name;
    if (c.row > 1) {
      EXPECT_EQ(machine().text(6 + c.row, 8, 3), RowNumber(line)) << c.name;
    }
  }
}

TEST_F(CardEditorTest, TheWindowShowsLineOneTheSeparatorAndSixLines) {
  StoreCards({Card(10)});
  machine().keys({keys::character('e'), keys::kEnd});
  RunProgram();
  const auto& m = machine();
  EXPECT_EQ(m.text(6, 8, 3), "  1");
  EXPECT_EQ(m.text(6, 14, 40), PadCut("L1", 40));
  EXPECT_EQ(m.text(7, 7, 48), "\xB3\xCD\xCD\xCD\xB3\xCD\xB3" + std::string(40, '\xCD') + "\xB3");
  EXPECT_EQ(m.attribute(7, 8), 3);
  for (int r = 2; r <= 7; ++r) {
    EXPECT_EQ(m.text(6 + r, 8, 3), RowNumber(3 + r)) << r;
    // Past the card's lines, the terminator entry is a blank line and then nothing.
    const std::string expected = 3 + r <= 10 ? "L" + std::to_string(3 + r) : "";
    EXPECT_EQ(TrimRight(m.text(6 + r, 14, 40)), expected) << r;
  }
  // 5 line characters, 17 of text and 6 more fill the panel's 28 columns. The A of Alt is then in
  // column 52, in another attribute than the bracket before it.
  EXPECT_EQ(m.text(16, 45, 28),
            std::string(5, '\xC4') + " <Alt> line menu " + std::string(6, '\xC4'));
  EXPECT_EQ(m.attribute(16, 52), 4);
  EXPECT_EQ(m.attribute(16, 51), 3);
  // While the editor has the keyboard, the menu's letters are replaced by dashes.
  EXPECT_EQ(m.text(17, 45, 28), "<->dd entry     <->oad file ");
}

TEST_F(CardEditorTest, EnterOpensALineBelowTheCursor) {
  struct Case {
    const char* name;
    int lines;
    std::vector<BiosKey> keys;
    int row, top;
    std::vector<std::string> after;
  } cases[] = {
      {"on a card of one line", 1, {keys::kEnter}, 2, 0, {"L1", "", " "}},
      {"on line 3",
       4,
       {keys::kDown, keys::kDown, keys::kEnter},
       4,
       0,
       {"L1", "L2", "L3", "", "L4", " "}},
      {"on row 7 the window scrolls",
       8,
       {keys::kEnd, keys::kUp, keys::kEnter},
       7,
       1,
       {"L1", "L2", "L3", "L4", "L5", "L6", "L7", "", "L8", " "}},
  };
  for (const Case& c : cases) {
    EditWith(Card(c.lines), c.keys);
    EXPECT_EQ(state.editRow, c.row) << c.name;
    EXPECT_EQ(state.editTop, c.top) << c.name;
    EXPECT_EQ(Lines(), c.after) << c.name;
  }
}

TEST_F(CardEditorTest, EscStoresTheCardSortsItAndSelectsIt) {
  std::vector<std::string> cards;
  // B to M makes twelve cards of 5 bytes each, 60 in all, and more than the eight rows of the list
  // can show.
  for (char c = 'B'; c <= 'M'; ++c) cards.push_back(std::string(1, c) + "\r\n\r\n");
  StoreCards(cards);
  const std::int64_t sizeBefore = state.storeSize;
  // Card B becomes "Zed, with a second line": it sorts to the end, and the list follows it.
  machine().keys({keys::character('e'), keys::kDel});
  // The carriage return in the typed text acts as Enter and opens the second line.
  machine().type("Zed\r2nd");
  machine().key(keys::kEsc);
  RunProgram();
  EXPECT_EQ(state.cards[11], "Zed\r\n2nd\r\n\r\n");
  EXPECT_EQ(state.cards[0], "C\r\n\r\n");
  // The old card had 5 bytes; the new one has 3 + 2 + 3 + 2 + 2 = 12, so 60 becomes 67, the SIZE
  // checked below.
  EXPECT_EQ(state.storeSize, sizeBefore - 5 + 12);
  EXPECT_EQ(state.listTop + state.listRow, 11);
  // The list shows eight cards, so the last one, index 11, is on row 7 when the top is 4.
  EXPECT_EQ(state.listTop, 4);
  EXPECT_EQ(PointerRow(), 7);
  EXPECT_EQ(machine().text(13, 14, 3), "Zed");
  EXPECT_EQ(machine().text(17, 13, 3), " 67");  // SIZE
  EXPECT_EQ(machine().text(18, 13, 3), " 12");  // CARDS
  EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow);
  EXPECT_EQ(machine().text(17, 46, 1), "A");
  EXPECT_EQ(machine().text(16, 49, 20), " <Ctrl> system time ");
  // The main loop goes on testing lastKey after the editor returns, so a key left here could start
  // another command in the same pass.
  EXPECT_TRUE(state.lastKey.empty());
}

TEST_F(CardEditorTest, AddStartsANewCardAndEscAtOnceStoresABlankLine) {
  for (const BiosKey& start : {keys::character('a'), keys::kIns, keys::kEnter}) {
    Reset();
    // Enter adds a card only when the store is empty; with cards in it, Enter edits one. For that
    // key the store is therefore left empty.
    if (start.character != 13) StoreCards({"Anna\r\n\r\n", "1 Main St\r\n\r\n"});
    const int before = state.cardCount;
    machine().keys({start, keys::kEsc});
    RunProgram();
    EXPECT_EQ(state.cardCount, before + 1);
    // A blank sorts before letters and digits.
    EXPECT_EQ(state.cards[0], " \r\n\r\n");
    EXPECT_EQ(state.listTop + state.listRow, 0);
    // The new card is a blank and two CR LF, 5 bytes; the two cards already there have 8 and 13.
    EXPECT_EQ(state.storeSize, before == 0 ? 5 : 5 + 8 + 13);
  }
}

TEST_F(CardEditorTest, AnAddedCardIsTypedLineByLine) {
  StoreCards({"Mills\r\n\r\n"});
  machine().key(keys::character('a'));
  machine().type("Baker, Jo\r12 Elm St\rSpringfield");
  machine().key(keys::kEsc);
  RunProgram();
  EXPECT_EQ(state.cards[0], "Baker, Jo\r\n12 Elm St\r\nSpringfield\r\n\r\n");
  EXPECT_EQ(state.cards[1], "Mills\r\n\r\n");
  EXPECT_EQ(state.listRow, 0);
  // Mills takes 9 bytes. The new card takes 11, 11 and 13 for its lines with their CR LF, and 2
  // for the closing one: 37.
  EXPECT_EQ(state.storeSize, 9 + 37);
}

// A file's empty line with no card line before it is a card of that empty line alone: what is
// typed into it is stored like what is typed into any card.
TEST_F(CardEditorTest, WhatIsTypedIntoTheCardOfALoneEmptyLineIsStored) {
  struct Case {
    const char* name;
    std::string typed;
    std::string card;
  } cases[] = {
      {"a line below", "\rabc", " \r\nabc\r\n\r\n"},
      {"two lines below", "\rabc\rdef", " \r\nabc\r\ndef\r\n\r\n"},
      {"its own line", "xyz", "xyz\r\n\r\n"},
      {"nothing, a blank line as for a new card", "", " \r\n\r\n"},
  };
  for (const Case& c : cases) {
    Reset();
    // The first card is a bare CR LF, without the second one that closes the other cards; once
    // stored from the editor it has both.
    StoreCards({"\r\n", "Zed\r\n\r\n"});
    machine().key(keys::character('e'));
    machine().type(c.typed);
    machine().key(keys::kEsc);
    RunProgram();
    // The typed xyz is expected ahead of Zed, though by plain byte value x comes after Z.
    EXPECT_EQ(state.cards[0], c.card) << c.name;
    EXPECT_EQ(state.cards[1], "Zed\r\n\r\n") << c.name;
    // The 7 bytes are those of the Zed card. With xyz typed, the other card has 7 as well and the
    // total is 14.
    EXPECT_EQ(state.storeSize, static_cast<std::int64_t>(c.card.size()) + 7) << c.name;
    EXPECT_EQ(TrimRight(machine().text(17, 13, 6)), " " + std::to_string(c.card.size() + 7))
        << c.name;
  }
}

TEST_F(CardEditorTest, CaptureAndInsertMoveLines) {
  struct Case {
    const char* name;
    std::vector<std::vector<BiosKey>> steps;  // an Alt key is one step on its own
    std::vector<std::string> after;
    int row;
    bool captured;
  } cases[] = {
      {"Alt+C on line 3, Down, Enter inserts the copy below",
       {{keys::kDown, keys::kDown}, {keys::alt('c')}, {keys::kDown, keys::kEnter}},
       {"L1", "L2", "L3", "L4", "L3", " "},
       5,
       false},
      {"a second Enter opens an empty line",
       {{keys::kDown}, {keys::alt('c')}, {keys::kEnter, keys::kEnter}},
       {"L1", "L2", "L2", "", "L3", "L4", " "},
       4,
       false},
      {"Alt+Ins puts the captured line above the cursor",
       {{keys::kDown}, {keys::alt('c')}, {keys::kEnd}, {keys::kAltIns}},
       {"L1", "L2", "L3", "L2", "L4", " "},
       4,
       false},
      {"Alt+C then Alt+Del moves a line",
       {{keys::kDown}, {keys::alt('c')}, {keys::kAltDel}},
       {"L1", "L3", "L4", " "},
       2,
       true},
      {"Alt+Del on the last line puts the cursor on the new last line",
       {{keys::kEnd}, {keys::kAltDel}},
       {"L1", "L2", "L3", " "},
       3,
       false},
      {"Alt+Del and Alt+Ins leave line 1 alone",
       {{keys::kAltDel}, {keys::kAltIns}},
       {"L1", "L2", "L3", "L4", " "},
       0,
       false},
  };
  for (const Case& c : cases) {
    Reset();
    StoreCards({Card(4)});
    machine().key(keys::character('e'));
    for (const std::vector<BiosKey>& step : c.steps) {
      // Cursor keys have character 0 just as the Alt keys do, so Down (80) and End (79) are told
      // apart by their scan codes. A step made of another such key alone, for example Up, would be
      // sent with Alt held unless it is added here.
      if (step.size() == 1 && step[0].character == 0 && step[0].scan != 80 && step[0].scan != 79)
        AltKey(step[0]);
      else
        for (const BiosKey& k : step) machine().key(k);
    }
    RunProgram();
    EXPECT_EQ(Lines(), c.after) << c.name;
    EXPECT_EQ(state.editRow, c.row) << c.name;
    // Inserting uses the captured line up, which is why a second Enter opens an empty line.
    // Deleting neither fills nor clears it: after Alt+C and Alt+Del the copy is still there to be
    // inserted.
    EXPECT_EQ(state.captureLine.empty(), !c.captured) << c.name;
  }
}

TEST_F(CardEditorTest, DeletingLine2OfATwoLineCardLeavesLine1) {
  StoreCards({Card(2)});
  machine().keys({keys::character('e'), keys::kDown});
  AltKey(keys::kAltDel);
  RunProgram();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"L1", " "}));
  EXPECT_EQ(state.editRow, 0);
  EXPECT_EQ(PointerRow(), 0);
}

TEST_F(CardEditorTest, HoldingAltShowsTheLineMenuUntilItIsReleased) {
  StoreCards({Card(3)});
  machine().keys({keys::character('e'), keys::kDown});
  // Alt is not released here, so the run ends with the line menu still on the message row.
  machine().press(platform::kShiftAlt);
  machine().pause(200);
  RunProgram();
  const std::string menu = "<C>apture, <P>rint, <Del>ete line, <Ins>ert line";
  EXPECT_EQ(machine().text(22, 16, 48), menu);
  // The hint about Alt gives way to a plain line for as long as the menu is up.
  EXPECT_EQ(machine().text(16, 45, 28), std::string(28, '\xC4'));
  // The field ended, and the window shows its line as a line of the card again.
  EXPECT_EQ(machine().attribute(8, 14), 7);

  Reset();
  StoreCards({Card(3)});
  machine().keys({keys::character('e'), keys::kDown});
  AltKey(keys::alt('x'));  // any other key is ignored
  RunProgram();
  EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow);
  EXPECT_EQ(machine().text(16, 50, 17), " <Alt> line menu ");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"L1", "L2", "L3", " "}));
  EXPECT_EQ(state.editRow, 2);
}

TEST_F(CardEditorTest, ALongLineScrollsInsideItsField) {
  const std::string typed(60, 'x');
  StoreCards({"A\r\n\r\n"});
  // Tab puts the cursor behind the text.
  machine().keys({keys::character('e'), keys::kTab});
  machine().type(typed + "yz");
  RunProgram();
  // Position 64 is in the field's 31st column: the field shows the line from position 34.
  EXPECT_EQ(machine().text(6, 14, 30), std::string(28, 'x') + "yz");
  // The cursor's cell is column 14 + 30 = 44.
  EXPECT_EQ(machine().attribute(6, 44), 143);

  Reset();
  StoreCards({"A\r\n\r\n"});
  machine().keys({keys::character('e'), keys::kTab});
  machine().type(typed);
  machine().key(keys::kEsc);
  RunProgram();
  EXPECT_EQ(state.cards[0], "A" + typed + "\r\n\r\n");
  // Back in the list, the card shows from its first character again, cut at 40.
  EXPECT_EQ(machine().text(6, 14, 40), PadCut("A" + typed, 40));
}

TEST_F(CardEditorTest, ALoadedLineLongerThanATypedOneIsKeptWhole) {
  const std::string longLine(300, 'q');
  StoreCards({"T\r\n" + longLine + "\r\nend\r\n\r\n"});
  machine().keys(
      {keys::character('e'), keys::kDown, keys::kEnd, keys::kRight, keys::kDown, keys::kEsc});
  // Down brings the long line into the edit field and End leaves it; passing through must not cut
  // it to the length allowed for typing.
  RunProgram();
  EXPECT_EQ(state.cards[0], "T\r\n" + longLine + "\r\nend\r\n\r\n");
  // A typed line stops at 256 characters.
  Reset();
  StoreCards({"T\r\n\r\n"});
  machine().keys({keys::character('e'), keys::kEnter});
  machine().type(std::string(300, 'w'));
  machine().key(keys::kEsc);
  RunProgram();
  // Of the 300 characters typed, the last 44 are dropped.
  EXPECT_EQ(state.cards[0], "T\r\n" + std::string(256, 'w') + "\r\n\r\n");
}

TEST_F(CardEditorTest, ACardLongerThanTheEditorKeepsEveryLine) {
  const std::string card = Card(600);
  StoreCards({card});
  machine().keys({keys::character('e'), keys::kEnd, keys::kDel, keys::kDel, keys::kEsc});
  RunProgram();
  // Line 498 lost its "L4" to the two Dels; the lines after it are as they were.
  std::string expected = Card(600);
  // The search includes the line ends so that it finds the whole line; the 2 skips the first CR LF
  // and the 4 covers L498.
  expected.replace(expected.find("\r\nL498\r\n") + 2, 4, "98");
  EXPECT_EQ(state.cards[0], expected);
  EXPECT_EQ(state.storeSize, static_cast<std::int64_t>(expected.size()));
}

TEST_F(CardEditorTest, AFullCardRefusesANewLineWithABeep) {
  StoreCards({Card(498)});
  machine().keys({keys::character('e'), keys::kDown, keys::kEnter});
  AltKey(keys::kAltIns);
  machine().key(keys::kEsc);
  RunProgram();
  EXPECT_EQ(state.cards[0], Card(498));
  // One beep is for Enter and one for Alt+Ins.
  EXPECT_EQ(machine().beeps(), 2);
}

TEST_F(CardEditorTest, AddWithEveryEntryInUseIsRefused) {
  std::vector<std::string> cards;
  // Counting from 1000 gives every name four digits, so the cards are already in sorted order.
  for (int i = 0; i < 1001; ++i) cards.push_back("C" + std::to_string(1000 + i) + "\r\n\r\n");
  StoreCards(cards);
  const std::int64_t size = state.storeSize;
  WatchAlerts();
  machine().key(keys::character('a'));
  RunProgram();
  // The run stops here without an alert, since the next check reads the first one.
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find(" Error detected: All 1001 cards are in use. "), std::string::npos);
  // The border changes for the alert and is set back to 0 afterwards.
  EXPECT_EQ(machine().borderHistory(), (std::vector<std::uint8_t>{4, 0}));
  EXPECT_EQ(state.cardCount, 1001);
  EXPECT_EQ(state.storeSize, size);
  EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow);
  // The main screen's hint about Ctrl is back, not the editor's about Alt.
  EXPECT_EQ(machine().text(16, 49, 20), " <Ctrl> system time ");
}

}  // namespace
}  // namespace vellobox

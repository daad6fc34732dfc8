/*
 * Plays keys to the main loop on the headless machine and then reads the screen and the program's
 * global state. Keys, pauses and held shift keys are queued first; RunProgram then plays them and
 * comes back either with an exit status, if the program ended, or with an empty result. Because
 * the screen stays as the last key left it, a test can look at an open editor or an unanswered
 * question. Tests with several cases call Boot for a fresh machine each time, and then have to
 * install the executable and fill the cards again.
 */
#include "shell/main_loop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/number_text.h"
#include "console/program_end.h"
#include "console/program_state.h"
#include "shell/startup.h"
#include "support/headless_test.h"

namespace vellobox {
namespace {

namespace keys = platform::keys;

class MainLoopTest : public testing::HeadlessTest {
 protected:
  // Runs once for each test, before its body; a test that calls Boot again has to repeat it.
  void SetUp() override { InstallExecutable(); }
  // Row r counts from 0 at the top of the list, which begins on screen row 6. The card text is 40
  // cells wide from column 14; the card's number stands to its left, from column 8.
  std::string CardRow(int r) const { return machine().text(6 + r, 14, 40); }
  static std::vector<std::string> Titles(int n) {
    std::vector<std::string> titles;
    // Numbers below 10 get a leading zero, so that the titles sort in number order: "Card 09"
    // comes before "Card 10".
    for (int i = 0; i < n; ++i)
      titles.push_back("Card " + std::string(i < 9 ? "0" : "") + std::to_string(i + 1));
    return titles;
  }
};

TEST_F(MainLoopTest, TheMovementKeysMoveAndScrollTheCardList) {
  FillCards(Titles(20));
  // The list shows 8 rows, so with 20 cards its top can be at most 20 - 8 = 12. End gives top 12
  // and row 7, the last card. The page keys move the top by 8 and stop at the ends, 12 to 4 to 0
  // and 0 to 8 to 12, while the row stays 6. In the last step 112 is a lower-case p; as a capital
  // it is 80, the scan code of Down.
  struct Step {
    platform::BiosKey key;
    int top, row;
  } steps[] = {
      {keys::kDown, 0, 1}, {keys::kEnd, 12, 7}, {keys::kUp, 12, 6},   {keys::kPgUp, 4, 6},
      {keys::kPgUp, 0, 6}, {keys::kPgDn, 8, 6}, {keys::kPgDn, 12, 6}, {keys::kHome, 0, 0},
      {keys::kUp, 0, 0},   {{0, 112}, 0, 1},  // Alt+F9 is upper-cased into Down
  };
  // Replays the script one step longer each time and checks where that step left the list.
  for (std::size_t n = 1; n <= std::size(steps); ++n) {
    Boot({});
    InstallExecutable();
    FillCards(Titles(20));
    for (std::size_t i = 0; i < n; ++i) machine().key(steps[i].key);
    RunProgram();
    const Step& s = steps[n - 1];
    EXPECT_EQ(state.listTop, s.top) << "step " << n;
    EXPECT_EQ(state.listRow, s.row) << "step " << n;
    EXPECT_EQ(state.listMarkRow, state.listRow) << "step " << n;
    EXPECT_EQ(PointerRow(), s.row) << "step " << n;
    EXPECT_EQ(CardRow(0).substr(0, 7), Titles(20)[s.top]) << "step " << n;
    // The number is set right in three cells: top 8 shows "  9" and top 12 shows " 13".
    EXPECT_EQ(machine().text(6, 8, 3), (s.top + 1 < 10 ? "  " : " ") + std::to_string(s.top + 1));
  }
}

TEST_F(MainLoopTest, RightAndLeftScrollTheCardTextSideways) {
  std::string longLine;
  // The letters repeat only after 26 characters, so a view that is off by a few characters shows
  // different text.
  for (int i = 0; i < 300; ++i) longLine.push_back(static_cast<char>('A' + i % 26));
  // Fifty steps of 5 would reach 250, well past the stop at 217. From there the 40 cells show
  // characters 217 to 256.
  const std::vector<platform::BiosKey> fiftyRights(50, keys::kRight);
  struct Case {
    const char* name;
    std::vector<platform::BiosKey> keys;
    int shift;
    std::size_t firstShown;  // 0-based position of the first character shown
  } cases[] = {
      {"one Right", {keys::kRight}, 5, 4},
      {"Right stops at character 217", fiftyRights, 217, 216},
      {"after Left the first Right shows from character 6",
       {keys::kRight, keys::kRight, keys::kLeft, keys::kRight},
       6,
       5},
      {"a command key shows the cards from their start again",
       {keys::kRight, keys::kRight, keys::character('q'), keys::character('n')},
       0,
       0},
  };
  for (const Case& c : cases) {
    Boot({});
    InstallExecutable();
    FillCards({longLine, "tiny"});
    for (const platform::BiosKey& k : c.keys) machine().key(k);
    RunProgram();
    EXPECT_EQ(state.listShift, c.shift) << c.name;
    EXPECT_EQ(CardRow(0), longLine.substr(c.firstShown, 40)) << c.name;
    // A first line shorter than the shift shows as blanks.
    EXPECT_EQ(CardRow(1), c.shift >= 5 ? std::string(40, ' ') : PadCut("tiny", 40)) << c.name;
  }
}

TEST_F(MainLoopTest, TheCardKeysRunTheCardCommands) {
  enum class Runs { kAdd, kEdit, kDelete, kCall };
  struct Case {
    const char* name;
    platform::BiosKey key;
    bool cards;
    Runs runs;
  } cases[] = {
      {"A adds", keys::character('a'), true, Runs::kAdd},
      {"Ins adds", keys::kIns, true, Runs::kAdd},
      {"Ctrl+PrtSc is upper-cased into Ins", {0, 114}, true, Runs::kAdd},
      {"Enter adds while there are no cards", keys::kEnter, false, Runs::kAdd},
      {"A adds to an empty store", keys::character('A'), false, Runs::kAdd},
      {"E edits", keys::character('e'), true, Runs::kEdit},
      {"Enter edits", keys::kEnter, true, Runs::kEdit},
      {"C calls", keys::character('c'), true, Runs::kCall},
      {"D deletes", keys::character('d'), true, Runs::kDelete},
      {"Del deletes", keys::kDel, true, Runs::kDelete},
      {"Ctrl+Left is upper-cased into Del", {0xE0, 115}, true, Runs::kDelete},
  };
  for (const Case& c : cases) {
    Boot({});
    InstallExecutable();
    if (c.cards) FillCards({"Anna", "Bert 555-0100"});
    // Down goes first, so that with cards present the command acts on the second one, Bert, and a
    // command that took the first card would be noticed. In an empty store Down changes nothing.
    machine().keys({keys::kDown, c.key});
    RunProgram();
    const std::string title = machine().text(16, 50, 17);
    const std::string message = machine().text(22, 27, 24);
    switch (c.runs) {
      // The new card is counted and selected while its editor is still open: 3 cards with the
      // selection at index 2, or 1 card at index 0 in a store that was empty.
      case Runs::kAdd:
        EXPECT_EQ(title, " <Alt> line menu ") << c.name;
        EXPECT_EQ(state.cardCount, c.cards ? 3 : 1) << c.name;
        EXPECT_EQ(state.listTop + state.listRow, c.cards ? 2 : 0) << c.name;
        EXPECT_EQ(state.oldCardLength, 0) << c.name;
        break;
      case Runs::kEdit:
        EXPECT_EQ(title, " <Alt> line menu ") << c.name;
        EXPECT_EQ(state.editLines[0], "Bert 555-0100") << c.name;
        EXPECT_EQ(state.cardCount, 2) << c.name;
        break;
      // Only the question is checked; the keys have run out, so nothing has been deleted yet.
      case Runs::kDelete:
        EXPECT_EQ(message, "Delete this entry? (Y/N)") << c.name;
        break;
      // The number is picked out of the card's text "Bert 555-0100" and shown alone.
      case Runs::kCall:
        EXPECT_EQ(machine().text(8, 14, 8), "555-0100") << c.name;
        EXPECT_EQ(state.dialCount, 1) << c.name;
        break;
    }
  }
}

// A and Enter are not among these keys, because they do add a card to an empty store.
TEST_F(MainLoopTest, WithNoCardsTheCardKeysDoNothing) {
  machine().keys({keys::kDown, keys::kEnd, keys::kRight, keys::character('c'), keys::character('d'),
                  keys::character('e'), keys::character('f'), keys::character('m'),
                  keys::character('n'), keys::kDel});
  RunProgram();
  EXPECT_EQ(state.listRow, 0);
  EXPECT_EQ(state.listTop, 0);
  EXPECT_EQ(state.listShift, 0);
  EXPECT_EQ(PointerRow(), 0);
  EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow);  // only the message went
}

TEST_F(MainLoopTest, AnyKeyClearsTheMessageRow) {
  machine().key(keys::kSpace);
  RunProgram();
  EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow);
}

TEST_F(MainLoopTest, VersionLineWaitsForAnyKeyWhileTheClockRuns) {
  machine().keys({keys::character('v')});
  // The clock line read below has moved on to three seconds past 10:15, so the wait for a key does
  // not stop it.
  machine().pause(3000);
  RunProgram();
  EXPECT_EQ(machine().text(22, 11, 58),
            " \"VELLOBOX(tm)\" version 1.10  (Press <SPACE> to continue) ");
  EXPECT_EQ(machine().text(20, 14, 11), "10:15:03 AM");

  Boot({});
  InstallExecutable();
  // A letter ends the wait and is not acted on: Q would ask to quit.
  machine().keys({keys::character('v'), keys::character('q')});
  RunProgram();
  EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow);
  // Nothing is left in lastKey for the main loop to act on, so the Q was used up by the wait.
  EXPECT_TRUE(state.lastKey.empty());
}

TEST_F(MainLoopTest, QuitAsksAndEndsInTheStartDirectory) {
  machine().keys({keys::character('q')});
  RunProgram();
  EXPECT_EQ(machine().text(22, 29, 20), " Exit to DOS? (Y/N) ");
  // The suggested answer stands right after the question: 29 + 20 = 49.
  EXPECT_EQ(machine().text(22, 49, 1), "Y");
  EXPECT_EQ(machine().attribute(22, 49), 143);
  EXPECT_EQ(machine().text(17, 46, 1), "-");  // the menu is greyed while the question stands

  for (const platform::BiosKey& start : {keys::character('q'), keys::kEsc}) {
    Boot({});
    InstallExecutable();
    machine().keys({start, keys::kEnter});  // Enter alone answers yes
    EXPECT_EQ(RunProgram(), 0);
    // At the end the border is black again and the cursor stands at the start of row 23, with the
    // message row cleared.
    EXPECT_EQ(machine().borderHistory().back(), 0);
    EXPECT_EQ(machine().cells().cursorRow(), 23);
    EXPECT_EQ(machine().cells().cursorColumn(), 0);
    EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow);
  }
}

TEST_F(MainLoopTest, TheProgramEndSelectsTheStartDirectoryAgain) {
  std::filesystem::create_directory(WorkFile("DATA"));
  state.startDirectory = "C:\\WORK";
  ASSERT_TRUE(platform::disk().changeDirectory("C:\\WORK\\DATA").ok());
  EXPECT_EQ(Run([] { EndProgram(); }), 0);
  // The answer has neither drive nor leading backslash, as DOS reports a current directory, so
  // C:\WORK reads as "WORK". Drive 0 means the current one.
  EXPECT_EQ(platform::disk().currentDirectory(0).value, "WORK");
}

TEST_F(MainLoopTest, QuitAnsweredNoOrEscReturnsToTheMainLoop) {
  for (const platform::BiosKey& answer : {keys::character('n'), keys::kEsc}) {
    Boot({});
    InstallExecutable();
    machine().keys({keys::character('q'), answer});
    // An empty result means that the program did not end.
    EXPECT_FALSE(RunProgram());
    EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow);
    // The first and the last menu letter are back in place of the dashes. The empty lastKey shows
    // that the answer is not run as a command afterwards.
    EXPECT_EQ(machine().text(17, 46, 1), "A");
    EXPECT_EQ(machine().text(20, 62, 1), "Q");
    EXPECT_TRUE(state.lastKey.empty());
  }
}

TEST_F(MainLoopTest, HoldingCtrlClearsTheMessageAndOpensTheOptions) {
  // Ctrl alone puts no key in the keyboard buffer; the loop can notice it only by its shift state,
  // and the pause gives it time to do so.
  machine().press(platform::kShiftCtrl);
  machine().pause(100);
  RunProgram();
  EXPECT_EQ(machine().text(22, 18, 44), " <D>ate, <T>ime, <P>rinter or <S>erial port ");
  EXPECT_EQ(machine().text(17, 46, 1), "-");
  EXPECT_EQ(machine().text(16, 45, 28), std::string(28, '\xC4'));
}

}  // namespace
}  // namespace vellobox

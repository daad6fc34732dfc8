/*
 * Runs NewCommand on a headless machine and checks both the program state and the text screen it
 * leaves. The fixture sets up a store of five cards with a file name and a saved stamp, and draws
 * it all, so that each test can tell what changed from what stayed. Answers are queued as keys
 * before the command runs; with none queued the command is caught still waiting, and the open
 * question can be read from the screen.
 */
#include "files/new_quit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/card_list.h"
#include "console/number_text.h"
#include "console/program_state.h"
#include "console/status_panel.h"
#include "shell/screen_layout.h"
#include "support/headless_test.h"

namespace vellobox {
namespace {

using platform::BiosKey;
namespace keys = platform::keys;

class NewCommandTest : public testing::HeadlessTest {
 protected:
  // The main screen after FRIENDS.VLX was loaded, with the cursor on its fourth card.
  void Start() {
    Boot({});
    FillCards({"Anna", "Bert", "Cleo", "Dora", "Emil"});
    state.fileName = "FRIENDS.VLX";
    state.savedDate = "August 2, 1994";
    state.savedTime = "9:30:00 AM";
    DrawScreen();
    RefreshStatus();
    // The row is set before the list and pointer are drawn, as the No test expects the pointer to
    // stand on row 3.
    state.listRow = 3;
    DrawCardList();
    MoveCardPointer();
  }
  // Runs New over the keys scripted; true when it returned, false when it still waited.
  bool New() { return Returns(NewCommand); }
};

TEST_F(NewCommandTest, AYesEmptiesTheStoreAndStartsAnUnnamedFile) {
  const BiosKey yes[] = {keys::kEnter, keys::character('y'), keys::character('Y')};
  for (const BiosKey& answer : yes) {
    Start();
    EXPECT_EQ(machine().text(15, 14, 30), PadCut("C:\\WORK\\FRIENDS.VLX", 30));
    machine().key(answer);
    EXPECT_TRUE(New()) << answer.character;
    EXPECT_EQ(state.cardCount, 0);
    EXPECT_EQ(state.storeSize, 0);
    // A count of 0 alone would pass with old text left in the entries, so each of the five is
    // checked.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(state.cards[i].empty()) << i;
    EXPECT_EQ(state.fileName, "UNNAMED.VLX");
    EXPECT_TRUE(state.savedTime.empty());
    EXPECT_TRUE(state.savedDate.empty());
    EXPECT_EQ(state.listTop, 0);
    EXPECT_EQ(state.listRow, 0);
    EXPECT_EQ(PointerRow(), 0);
    EXPECT_TRUE(state.lastKey.empty());
    // The status panel: the new name at once, today's date without a time, no cards.
    EXPECT_EQ(machine().text(15, 14, 30), PadCut("C:\\WORK\\UNNAMED.VLX", 30));
    // With the stamp emptied the panel falls back to the machine's date. Its 18 characters are
    // compared over 30 columns because the old stamp, "August 2, 1994 @ 9:30:00 AM", took 27, and
    // its last 9 must be blanked.
    EXPECT_EQ(machine().text(16, 14, 30), PadCut("September 30, 1994", 30));
    EXPECT_EQ(machine().text(17, 13, 30), PadCut(" 0", 30));
    EXPECT_EQ(machine().text(18, 13, 30), PadCut(" 0", 30));
    EXPECT_EQ(machine().text(6, 14, 40), std::string(40, ' '));
    EXPECT_EQ(machine().text(8, 16, 36), "\xB3  There are no cards in memory.   \xB3");
    EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow);
    // Only the commands that need no card are offered.
    EXPECT_EQ(machine().text(17, 45, 28), "<A>dd entry     <L>oad file ");
    // A command that is not offered has a dash in place of its letter.
    EXPECT_EQ(machine().text(19, 45, 28), "<->elete entry  <->ew file  ");
    EXPECT_EQ(machine().text(20, 62, 1), "Q");
    EXPECT_EQ(machine().attribute(16, 51), 4);  // the Ctrl caption is back
  }
}

TEST_F(NewCommandTest, NoOrEscChangesNothing) {
  const BiosKey no[] = {keys::character('n'), keys::character('N'), keys::kEsc};
  for (const BiosKey& answer : no) {
    Start();
    machine().key(answer);
    EXPECT_TRUE(New()) << answer.character;
    EXPECT_EQ(state.cardCount, 5);
    // Each card is its four letters and two CR LF pairs, 8 bytes, so five make 40.
    EXPECT_EQ(state.storeSize, 40);
    EXPECT_EQ(state.fileName, "FRIENDS.VLX");
    EXPECT_EQ(state.savedDate, "August 2, 1994");
    EXPECT_EQ(state.savedTime, "9:30:00 AM");
    EXPECT_EQ(state.listRow, 3);
    EXPECT_EQ(PointerRow(), 3);
    EXPECT_TRUE(state.lastKey.empty());
    EXPECT_EQ(machine().text(15, 14, 30), PadCut("C:\\WORK\\FRIENDS.VLX", 30));
    EXPECT_EQ(machine().text(16, 14, 30), PadCut("August 2, 1994 @ 9:30:00 AM", 30));
    EXPECT_EQ(machine().text(18, 13, 3), " 5 ");
    EXPECT_EQ(machine().text(6, 14, 4), "Anna");
    EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow);
    EXPECT_EQ(machine().text(19, 45, 28), "<D>elete entry  <N>ew file  ");
  }
}

TEST_F(NewCommandTest, TheQuestionBeepsAndTakesItsAnswerAtColumn53) {
  Start();
  // No key is queued, so the question stays on the screen for the checks below.
  EXPECT_FALSE(New());  // waits for the answer
  EXPECT_EQ(machine().text(22, 24, 31), " Erase file in memory? (Y/N) Y ");
  // The text starts at column 24 and the preset Y is its 30th character: 24 + 29 = 53. Column 52,
  // the blank before it, keeps the question's own attribute.
  EXPECT_EQ(machine().attribute(22, 53), 143);
  EXPECT_EQ(machine().attribute(22, 52), 4);
  EXPECT_EQ(machine().beeps(), 1);
  // The menu is greyed while the question stands.
  EXPECT_EQ(machine().text(19, 62, 1), "-");
  // This is the letter of <A>dd entry, which stays offered even with an empty store but not during
  // the question.
  EXPECT_EQ(machine().text(17, 46, 1), "-");
}

}  // namespace
}  // namespace vellobox

/*
 * Checks deleting a card from the main screen by queueing keys and running the program until they
 * are used up. After a deletion the count, the size total, the list window and the pointer on the
 * screen have to agree, whether the window moves or stays. Further tests look at the question
 * itself and at the screen of an emptied store.
 */
#include "cards/delete_card.h"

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

class DeleteCardTest : public testing::HeadlessTest {
 protected:
  void SetUp() override { InstallExecutable(); }
  // Two-digit numbers make each title seven characters for up to 99 cards, so with two line ends a
  // card takes 11 bytes, the amount the size falls by.
  static std::vector<std::string> Titles(int n) {
    std::vector<std::string> titles;
    for (int i = 1; i <= n; ++i)
      titles.push_back("Card " + std::string(i < 10 ? "0" : "") + std::to_string(i));
    return titles;
  }
};

TEST_F(DeleteCardTest, TheListStaysFullAndInPlace) {
  // Eight cards fit the window, so 20 cards allow a top of 12 and 19 allow 11. Deleting Card 16 at
  // top 12, row 3 gives top 11, and Card 17 then stands at index 15, which is row 4.
  struct Case {
    const char* name;
    int cards, top, row;  // before: the store and the window
    BiosKey answer;
    int afterTop, afterRow;
    std::string selected;  // the card the cursor is on afterwards
  } cases[] = {
      {"the last card: the cursor goes to the new last card", 20, 12, 7, keys::kEnter, 11, 7,
       "Card 19"},
      {"in a window at the end: it scrolls back and the cursor follows", 20, 12, 3,
       keys::character('y'), 11, 4, "Card 17"},
      {"at the top: the window stays", 20, 0, 2, keys::kEnter, 0, 2, "Card 04"},
      {"the only card", 1, 0, 0, keys::kEnter, 0, 0, ""},
      {"N keeps the card", 20, 12, 3, keys::character('n'), 12, 3, "Card 16"},
      {"Esc keeps the card", 20, 12, 3, keys::kEsc, 12, 3, "Card 16"},
  };
  for (const Case& c : cases) {
    Boot({});
    InstallExecutable();
    FillCards(Titles(c.cards));
    const std::int64_t size = state.storeSize;
    // Move the window to where the case starts: End, then up, or Home and down.
    std::vector<BiosKey> moves;
    if (c.top > 0) {
      // End puts the top at cards minus 8 and the cursor on row 7, so a case with a top above 0
      // has to start in that last window.
      moves.push_back(keys::kEnd);
      for (int r = 7; r > c.row; --r) moves.push_back(keys::kUp);
    } else {
      for (int r = 0; r < c.row; ++r) moves.push_back(keys::kDown);
    }
    for (const BiosKey& k : moves) machine().key(k);
    machine().keys({keys::kDel, c.answer});
    RunProgram();
    // Character 27 is Esc. Both y and Enter delete, as the field starts with Y.
    const bool deleted = c.answer.character != 'n' && c.answer.character != 27;
    EXPECT_EQ(state.cardCount, c.cards - (deleted ? 1 : 0)) << c.name;
    EXPECT_EQ(state.storeSize, size - (deleted ? 11 : 0)) << c.name;
    EXPECT_EQ(state.listTop, c.afterTop) << c.name;
    EXPECT_EQ(state.listRow, c.afterRow) << c.name;
    EXPECT_EQ(PointerRow(), c.afterRow) << c.name;
    EXPECT_EQ(machine().text(6 + c.afterRow, 14, 7), PadCut(c.selected, 7)) << c.name;
    EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow) << c.name;
    EXPECT_TRUE(state.lastKey.empty()) << c.name;
  }
}

TEST_F(DeleteCardTest, AsksOnTheMessageRowWithTheAnswerFieldAtColumn52) {
  FillCards({"Anna", "Bert"});
  // No answer is queued, so the run ends with the question still on the screen.
  machine().key(keys::character('d'));
  RunProgram();
  EXPECT_EQ(machine().text(22, 26, 28), " Delete this entry? (Y/N) Y ");
  EXPECT_EQ(machine().attribute(22, 52), 143);
  EXPECT_EQ(machine().beeps(), 0);
}

TEST_F(DeleteCardTest, DeletingTheOnlyCardShowsTheEmptyStore) {
  FillCards({"Anna"});
  machine().keys({keys::character('d'), keys::kEnter});
  RunProgram();
  EXPECT_EQ(state.cardCount, 0);
  EXPECT_EQ(state.storeSize, 0);
  EXPECT_TRUE(state.cards[0].empty());
  EXPECT_EQ(machine().text(8, 16, 36), "\xB3  There are no cards in memory.   \xB3");
  EXPECT_EQ(machine().text(18, 13, 2), " 0");
  // Only A, L and Q are offered without cards.
  EXPECT_EQ(machine().text(17, 45, 28), "<A>dd entry     <L>oad file ");
  EXPECT_EQ(machine().text(19, 45, 28), "<->elete entry  <->ew file  ");
}

}  // namespace
}  // namespace vellobox

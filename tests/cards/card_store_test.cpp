/*
 * Checks the in-memory card store, whose cards, size total and editor lines live in the global
 * state. Tests that change the store compare both the texts and the counters, as the two have to
 * move together. Splitting turns a card into editor lines and joining rebuilds it, with the card's
 * end marked by an empty line. Sorting, searching and comparing are checked with texts that differ
 * in case, in length or in bytes above ASCII.
 */
#include "cards/card_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/program_state.h"
#include "support/headless_test.h"

namespace vellobox {
namespace {

class CardStoreTest : public ::testing::Test {
 protected:
  // The state is global, so each test starts from a fresh one to keep the cards and lines of an
  // earlier test out.
  void SetUp() override { state = ProgramState{}; }
  // lineCount includes the terminator entry, so a card of two lines gives three strings here, the
  // last one a single space.
  std::vector<std::string> Lines() const {
    return {state.editLines.begin(), state.editLines.begin() + state.lineCount};
  }
};

// The joined text is held apart from the card because an empty first line comes back as one space.
struct SplitCase {
  std::string card;
  std::vector<std::string> lines;
  std::string joined;
};

TEST_F(CardStoreTest, SplitAndJoinKeepWellFormedCards) {
  const SplitCase cases[] = {
      {"\r\n\r\n", {" ", " "}, " \r\n\r\n"},
      {"A\r\n \r\n\r\n", {"A", " ", " "}, "A\r\n \r\n\r\n"},
      // The card of a file's lone empty line: split as the new card, so that the lines typed
      // below its one line are joined too.
      {"\r\n", {" ", " "}, " \r\n\r\n"},
      {"Miller, Anna\r\n12 Elm Street\r\n\r\n",
       {"Miller, Anna", "12 Elm Street", " "},
       "Miller, Anna\r\n12 Elm Street\r\n\r\n"},
  };
  for (const SplitCase& c : cases) {
    SplitCard(c.card);
    EXPECT_EQ(Lines(), c.lines) << c.card;
    EXPECT_EQ(JoinLines(), c.joined) << c.card;
  }
}

TEST_F(CardStoreTest, JoinStoresBlankLinesAsOneSpace) {
  SplitCard("Title\r\nsecond\r\n\r\n");
  state.editLines[1] = "    ";
  EXPECT_EQ(JoinLines(), "Title\r\n \r\n\r\n");
}

TEST_F(CardStoreTest, ALongCardKeepsItsLinesPastTheEditorsBuffer) {
  // The limit is 498 text lines plus the terminator. With 600 lines, editLines ends with line497
  // and the terminator, and editOverflow takes the remaining 102, which JoinLines puts back.
  for (const int lines : {497, 498, 499, 600}) {
    std::string card;
    for (int i = 0; i < lines; ++i) card += "line" + std::to_string(i) + "\r\n";
    card += "\r\n";
    SplitCard(card);
    EXPECT_EQ(state.lineCount, std::min(lines, 498) + 1) << lines;
    EXPECT_EQ(state.editLines[std::min(lines, 498) - 1],
              "line" + std::to_string(std::min(lines, 498) - 1))
        << lines;
    // The terminator entry, and nothing behind it.
    EXPECT_EQ(state.editLines[state.lineCount - 1], " ") << lines;
    EXPECT_TRUE(state.editLines[state.lineCount].empty()) << lines;
    EXPECT_EQ(state.editOverflow.empty(), lines <= 498) << lines;
    EXPECT_EQ(JoinLines(), card) << lines;
  }
}

TEST_F(CardStoreTest, RemoveCardMovesLaterCardsDown) {
  // First, middle and last slot. Removing 500 leaves slot 499 alone and puts card 501 into slot
  // 500.
  for (int i : {0, 500, 999}) {
    state = ProgramState{};
    std::vector<std::string> texts;
    for (int c = 0; c < 1000; ++c) texts.push_back("card " + std::to_string(c) + "\r\n\r\n");
    testing::StoreCards(texts);
    const std::int64_t before = state.storeSize;
    RemoveCard(i);
    EXPECT_EQ(state.cardCount, 999);
    EXPECT_EQ(state.storeSize, before - static_cast<std::int64_t>(texts[i].size()));
    for (int c = 0; c < 999; ++c) ASSERT_EQ(state.cards[c], texts[c < i ? c : c + 1]) << i;
    EXPECT_TRUE(state.cards[999].empty());
  }
}

// A load puts its cards in one after another and counts them; a load or New first empties the
// store, which says nothing of whether the cards differ from a file.
TEST_F(CardStoreTest, LoadedCardsAreCountedAndClearingEmptiesTheStore) {
  StoreLoadedCard("A\r\n\r\n");
  StoreLoadedCard("Bb\r\nc\r\n\r\n");
  EXPECT_EQ(state.cardCount, 2);
  EXPECT_EQ(state.storeSize, 5 + 9);
  EXPECT_EQ(state.cards[0], "A\r\n\r\n");
  EXPECT_EQ(state.cards[1], "Bb\r\nc\r\n\r\n");
  EXPECT_FALSE(state.cardsChanged);

  ClearStore();
  EXPECT_EQ(state.cardCount, 0);
  EXPECT_EQ(state.storeSize, 0);
  EXPECT_TRUE(state.cards[0].empty());
  EXPECT_TRUE(state.cards[1].empty());
  EXPECT_FALSE(state.cardsChanged);
}

TEST_F(CardStoreTest, RemovingTheOnlyCardEmptiesTheStore) {
  testing::StoreCards({"Solo\r\n\r\n"});
  RemoveCard(0);
  EXPECT_EQ(state.cardCount, 0);
  EXPECT_EQ(state.storeSize, 0);
  EXPECT_TRUE(state.cards[0].empty());
}

TEST_F(CardStoreTest, AppendBlankCardSelectsTheNewEntryAndRefusesAFullStore) {
  testing::StoreCards({"A\r\n\r\n", "B\r\n\r\n"});
  const auto text = AppendBlankCard();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "\r\n\r\n");
  EXPECT_EQ(state.cardCount, 3);
  EXPECT_EQ(SelectedCard(), 2);
  EXPECT_TRUE(state.cards[2].empty());
  // The new slot counts as a card but holds no text yet, so the size stays at two cards of five
  // bytes. Storing the five-byte text makes it 15.
  EXPECT_EQ(state.storeSize, 10);
  ReplaceCard(2, " \r\n\r\n", 0);
  EXPECT_EQ(state.storeSize, 15);

  state.cardCount = kCardSlots;
  EXPECT_FALSE(AppendBlankCard());
  EXPECT_EQ(state.cardCount, kCardSlots);
}

TEST_F(CardStoreTest, ShowCardInListPutsTheCardOnTheFifthRowWherePossible) {
  // The list shows eight cards, so the top is at most cards minus 8: for 12 cards and index 10
  // that gives top 4 and row 6. Top plus row is the index in every case.
  struct Case {
    int cards, index, top, row;
  } cases[] = {{12, 10, 4, 6}, {12, 5, 0, 5}, {30, 20, 16, 4}, {30, 29, 22, 7}, {9, 8, 1, 7}};
  for (const Case& c : cases) {
    state.cardCount = c.cards;
    ShowCardInList(c.index);
    EXPECT_EQ(state.listTop, c.top) << c.cards << "/" << c.index;
    EXPECT_EQ(state.listRow, c.row) << c.cards << "/" << c.index;
  }
}

// Letters are folded to upper case, which puts Zeta (Z is 5A) before the underscore (5F). Bytes
// compare unsigned, so 84 follows the letters, and a carriage return sorts below a comma, so Smith
// comes before Smith, Anna.
TEST_F(CardStoreTest, CompareCardsIgnoresCaseOfLettersOnly) {
  struct Case {
    std::string a, b;
    int sign;
  } cases[] = {
      {"apple", "APPLE", 0},
      {"Smith\r\n", "Smith, Anna\r\n", -1},
      {" x", "!x", -1},
      {"Zeta", "_under", -1},
      {"zeta", "\x84", -1},
      {"abc", "ab", 1},
      {"", "a", -1},
      {"\x84", "\x8E", -1},  // accented letters keep their own codes
      // Bytes that differ in case only, then the first real difference decides.
      {"mILLER, anna", "Miller, Anne", -1},
      {"smith, TOM\r\n", "SMITH, tom\r\n", 0},
      {"abcz", "ABCa", 1},
      {"aB", "Ab_", -1},
  };
  for (const Case& c : cases) {
    const int result = CompareCards(c.a, c.b);
    // Reduces the result to -1, 0 or 1, since just its sign matters.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST_F(CardStoreTest, SortPutsCardsInOrderAndFindsTheFirstEqualText) {
  testing::StoreCards({"banana\r\n\r\n", "Apple\r\n\r\n", "Smith, Anna\r\n\r\n",
                       " blank first\r\n\r\n", "apple\r\n\r\n", "Smith\r\n\r\n", "cherry\r\n\r\n"});
  SortCards();
  std::vector<std::string> titles;
  for (int i = 0; i < state.cardCount; ++i) titles.push_back(FirstLine(state.cards[i]));
  ASSERT_EQ(titles.size(), 7u);
  EXPECT_EQ(titles[0], " blank first");
  // Apple and apple compare equal, so the check accepts either order of the two.
  EXPECT_EQ(CompareCards(titles[1], "apple"), 0);
  EXPECT_EQ(CompareCards(titles[2], "apple"), 0);
  EXPECT_EQ((std::vector<std::string>(titles.begin() + 3, titles.end())),
            (std::vector<std::string>{"banana", "cherry", "Smith", "Smith, Anna"}));
  EXPECT_EQ(FindCardText("cherry\r\n\r\n"), 4);
  // The search is exact, unlike the sort, so a text that differs in case is not found.
  EXPECT_FALSE(FindCardText("CHERRY\r\n\r\n"));
}

TEST_F(CardStoreTest, SortLeavesAStoreInOrderAsItIsAndSortsOneOutOfOrderAtItsEnd) {
  // Cards that collate equal stay in the order they came in.
  const std::vector<std::string> ordered = {"Apple\r\n\r\n", "apple\r\n\r\n", "APPLE\r\n\r\n",
                                            "banana\r\n\r\n", "cherry\r\n\r\n"};
  testing::StoreCards(ordered);
  SortCards();
  EXPECT_EQ(std::vector<std::string>(state.cards.begin(), state.cards.begin() + 5), ordered);

  // One card out of place at the end: Avocado has to move up past three cards.
  testing::StoreCards(
      {"Apple\r\n\r\n", "banana\r\n\r\n", "cherry\r\n\r\n", "date\r\n\r\n", "Avocado\r\n\r\n"});
  SortCards();
  EXPECT_EQ(std::vector<std::string>(state.cards.begin(), state.cards.begin() + 5),
            (std::vector<std::string>{"Apple\r\n\r\n", "Avocado\r\n\r\n", "banana\r\n\r\n",
                                      "cherry\r\n\r\n", "date\r\n\r\n"}));
}

TEST_F(CardStoreTest, FirstLineIsTheTextBeforeTheFirstLineEnd) {
  EXPECT_EQ(FirstLine("Title\r\nmore\r\n\r\n"), "Title");
  // Without a CR LF there is no first line, so the result is empty rather than the whole text.
  EXPECT_EQ(FirstLine("no line end"), "");
  EXPECT_EQ(FirstLine(""), "");
}

}  // namespace
}  // namespace vellobox

#include "files/find.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cards/card_list.h"
#include "cards/card_store.h"
#include "console/number_text.h"
#include "console/program_state.h"
#include "console/status_panel.h"
#include "shell/screen_layout.h"
#include "support/headless_test.h"

namespace vellobox {
namespace {

using platform::BiosKey;
namespace keys = platform::keys;

// Passes every write on to the machine's screen and keeps what reached the message row and the
// CARDS field, so that what Find shows while it works can be looked at afterwards.
class RecordingScreen : public platform::Screen {
 public:
  explicit RecordingScreen(platform::Screen& inner) : inner_(inner) {}
  int videoColumns() override { return inner_.videoColumns(); }
  void writeText(int row, int column, std::uint8_t attribute, std::string_view text) override {
    if (row == 22 && text.find('\xCD') == std::string_view::npos) messages.emplace_back(text);
    if (row == 18 && column == 13) cardsField.push_back(TrimRight(text));
    inner_.writeText(row, column, attribute, text);
  }
  void clear(std::uint8_t attribute) override { inner_.clear(attribute); }
  void setBorder(std::uint8_t colour) override { inner_.setBorder(colour); }
  void setCursor(int row, int column) override { inner_.setCursor(row, column); }
  void teletype(std::string_view text, std::uint8_t attribute) override {
    inner_.teletype(text, attribute);
  }

  std::vector<std::string> messages;
  std::vector<std::string> cardsField;

 private:
  platform::Screen& inner_;
};

class FindTest : public testing::HeadlessTest {
 protected:
  // A fresh machine showing the main screen with the cards, and the cursor on a card. A card is
  // given as its lines separated by "\n".
  void Start(const std::vector<std::string>& cards, int top = 0, int row = 0) {
    Boot({});
    screen_.emplace(*machine().services().screen);
    platform::Machine services = machine().services();
    services.screen = &*screen_;
    platform::installMachine(services);
    state.cardCount = 0;
    state.storeSize = 0;
    for (const std::string& lines : cards) {
      std::string text;
      for (std::size_t from = 0;;) {
        const std::size_t end = lines.find('\n', from);
        text += lines.substr(from, end - from) + "\r\n";
        if (end == std::string::npos) break;
        from = end + 1;
      }
      text += "\r\n";
      state.cards[state.cardCount++] = text;
      state.storeSize += static_cast<std::int64_t>(text.size());
    }
    DrawScreen();
    RefreshStatus();
    state.listTop = top;
    state.listRow = row;
    DrawCardList();
    MoveCardPointer();
    screen_->messages.clear();
    screen_->cardsField.clear();
  }
  // Runs Find over the keys scripted; true when it returned, false when it still waited.
  bool Find() { return Returns(FindCommand); }
  static std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    for (int i = 0; i < state.cardCount; ++i) titles.push_back(FirstLine(state.cards[i]));
    return titles;
  }
  // Card 01 to Card n, with the text "target" added to the cards at the given indices.
  static std::vector<std::string> Numbered(int n, const std::vector<int>& targets) {
    std::vector<std::string> cards;
    for (int i = 0; i < n; ++i) {
      std::string title = "Card " + std::string(i < 9 ? "0" : "") + std::to_string(i + 1);
      for (const int t : targets)
        if (t == i) title += " target";
      cards.push_back(title);
    }
    return cards;
  }
  RecordingScreen& screen() { return *screen_; }

 private:
  std::optional<RecordingScreen> screen_;
};

TEST_F(FindTest, EachModeLeavesTheStoreAndTheCursorAsItSays) {
  const std::vector<std::string> people = {
      "Adams, Jo", "Brown, Al\n12 smith street", "Smith, John", "Smithers Ltd", "John Smith",
      "Zorro",
  };
  const std::vector<std::string> peopleTitles = {"Adams, Jo",    "Brown, Al",  "Smith, John",
                                                 "Smithers Ltd", "John Smith", "Zorro"};
  const std::vector<std::string> runs = {"smith 1", "Smith 2", "Abel",    "SMITH 3", "smith 4",
                                         "smith 5", "Baker",   "smith 6", "Smith 7"};
  struct Case {
    const char* name;
    std::vector<std::string> cards;
    int top, row;                   // the card selected before
    std::string typed;              // the search text typed into the empty field
    BiosKey textEnd;                // the key that leaves the text field
    std::optional<BiosKey> mode;    // the key at the mode prompt, when it is reached
    std::vector<std::string> kept;  // first lines of the cards afterwards
    int afterTop, afterRow;
    std::string message;  // Amount's report, shown while it waits for a key
  } cases[] = {
      {"Extract keeps the cards holding the text on any line, in any case",
       people,
       0,
       3,
       "smith",
       keys::kEnter,
       keys::character('e'),
       {"Brown, Al", "Smith, John", "Smithers Ltd", "John Smith"},
       0,
       0,
       ""},
      {"a leading blank is part of the text: nothing may stand before Smith",
       people,
       0,
       0,
       " smith",
       keys::kEnter,
       keys::character('E'),
       {"Brown, Al", "John Smith"},
       0,
       0,
       ""},
      {"Extract with a text no card holds removes every card",
       people,
       0,
       2,
       "nobody",
       keys::kEnter,
       keys::character('e'),
       {},
       0,
       0,
       ""},
      {"Exclude removes neighbouring runs, also at both ends",
       runs,
       0,
       4,
       "smith",
       keys::kEnter,
       keys::character('x'),
       {"Abel", "Baker"},
       0,
       0,
       ""},
      {"Extract removes neighbouring runs of other cards",
       runs,
       0,
       0,
       "smith",
       keys::kEnter,
       keys::character('E'),
       {"smith 1", "Smith 2", "SMITH 3", "smith 4", "smith 5", "smith 6", "Smith 7"},
       0,
       0,
       ""},
      {"Next from the last card finds nothing and goes to the first card",
       Numbered(5, {0, 1, 2, 3, 4}),
       0,
       4,
       "target",
       keys::kEnter,
       keys::kEnter,
       {"Card 01 target", "Card 02 target", "Card 03 target", "Card 04 target", "Card 05 target"},
       0,
       0,
       ""},
      {"Next skips the selected card and those before it: match at 20 of 30",
       Numbered(30, {2, 5, 20, 28}), 0, 5, "target", keys::kEnter, keys::character('n'),
       Numbered(30, {2, 5, 20, 28}), 16, 4, ""},
      {"Next from the card at 20: match at 28 of 30 stands on row 6", Numbered(30, {2, 5, 20, 28}),
       16, 4, "TARGET", keys::kEnter, keys::kEnter, Numbered(30, {2, 5, 20, 28}), 22, 6, ""},
      {"First goes back to the first match", Numbered(30, {2, 20}), 16, 4, "target", keys::kEnter,
       keys::character('f'), Numbered(30, {2, 20}), 0, 2, ""},
      {"First without a match puts the cursor on the first card", Numbered(30, {}), 16, 4, "target",
       keys::kEnter, keys::character('F'), Numbered(30, {}), 0, 0, ""},
      {"Amount with one match is singular", people, 0, 2, "brown", keys::kEnter,
       keys::character('a'), peopleTitles, 0, 0, "1 match found. (press any key)"},
      {"Amount with no match is plural", people, 0, 2, "nobody", keys::kEnter, keys::character('A'),
       peopleTitles, 0, 0, "0 matches found. (press any key)"},
      {"Amount with four matches is plural", people, 0, 2, "smith", keys::kEnter,
       keys::character('a'), peopleTitles, 0, 0, "4 matches found. (press any key)"},
      {"Esc at the text prompt changes nothing", people, 0, 3, "smith", keys::kEsc, std::nullopt,
       peopleTitles, 0, 3, ""},
      {"Esc at the mode prompt changes nothing", people, 0, 3, "smith", keys::kEnter, keys::kEsc,
       peopleTitles, 0, 3, ""},
      {"an empty search text ends without asking for the mode", people, 0, 3, "", keys::kEnter,
       std::nullopt, peopleTitles, 0, 3, ""},
  };
  for (const Case& c : cases) {
    Start(c.cards, c.top, c.row);
    std::int64_t keptSize = 0;
    for (int i = 0; i < state.cardCount; ++i)
      for (const std::string& title : c.kept)
        if (FirstLine(state.cards[i]) == title) keptSize += state.cards[i].size();
    machine().type(c.typed);
    machine().key(c.textEnd);
    if (c.mode) machine().key(*c.mode);
    const bool ended = Find();

    EXPECT_EQ(Titles(), c.kept) << c.name;
    EXPECT_EQ(state.storeSize, keptSize) << c.name;
    EXPECT_EQ(state.listTop, c.afterTop) << c.name;
    EXPECT_EQ(state.listRow, c.afterRow) << c.name;
    EXPECT_EQ(machine().text(17, 13, 30), PadCut(NumberText(keptSize), 30)) << c.name;
    EXPECT_EQ(machine().text(18, 13, 30), PadCut(NumberText(state.cardCount), 30)) << c.name;
    if (!c.message.empty()) {
      // The report waits for a key, which the script does not give.
      EXPECT_FALSE(ended) << c.name;
      EXPECT_NE(machine().row(22).find(" " + c.message + " "), std::string::npos) << c.name;
      continue;
    }
    EXPECT_TRUE(ended) << c.name;
    EXPECT_EQ(PointerRow(), c.afterRow) << c.name;
    EXPECT_EQ(machine().text(6 + c.afterRow, 14, 40),
              PadCut(c.kept.empty() ? "" : c.kept[c.afterTop + c.afterRow], 40))
        << c.name;
    EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow) << c.name;
    EXPECT_TRUE(state.lastKey.empty()) << c.name;
    // The menu letters are back, the card commands' only while cards remain.
    EXPECT_EQ(machine().text(17, 46, 1), "A") << c.name;
    EXPECT_EQ(machine().text(21, 46, 1), c.kept.empty() ? "-" : "F") << c.name;
  }
}

TEST_F(FindTest, ExtractingEveryCardShowsTheEmptyStore) {
  Start({"Anna", "Bert", "Cleo"}, 0, 1);
  machine().type("zzz");
  machine().keys({keys::kEnter, keys::character('e')});
  EXPECT_TRUE(Find());
  EXPECT_EQ(state.cardCount, 0);
  EXPECT_EQ(state.storeSize, 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(state.cards[i].empty()) << i;
  EXPECT_EQ(machine().text(17, 13, 3), " 0 ");
  EXPECT_EQ(machine().text(18, 13, 3), " 0 ");
  EXPECT_EQ(machine().text(8, 16, 36), "\xB3  There are no cards in memory.   \xB3");
  EXPECT_EQ(PointerRow(), 0);
  // The status panel counted down with every card removed.
  EXPECT_EQ(screen().cardsField, (std::vector<std::string>{" 2", " 1", " 0"}));
}

TEST_F(FindTest, ThePromptsStandOnTheMessageRowWithTheMenuGreyed) {
  Start({"Anna", "Bert"});
  state.searchText = "OLD";
  Find();  // waits in the text field
  ASSERT_FALSE(screen().messages.empty());
  EXPECT_EQ(screen().messages[0], " Enter String: \"" + std::string(20, ' ') + "\" ");
  EXPECT_EQ(machine().text(22, 21, 16), " Enter String: \"");
  EXPECT_EQ(machine().text(22, 57, 2), "\" ");
  // The field between the quotes offers the last search text; the cursor is on its first letter.
  EXPECT_EQ(machine().text(22, 37, 20), PadCut("OLD", 20));
  EXPECT_EQ(machine().attribute(22, 37), 143);
  EXPECT_EQ(machine().attribute(22, 38), 112);
  EXPECT_EQ(machine().text(21, 46, 1), "-");
  EXPECT_EQ(machine().text(17, 46, 1), "-");

  Start({"Anna", "Bert"});
  machine().type("an");
  machine().key(keys::kEnter);
  Find();  // waits in the mode field
  EXPECT_EQ(machine().text(22, 13, 54), " <A>mount, <E>xtract, <F>irst, <N>ext, or <X>clude: N ");
  EXPECT_EQ(machine().attribute(22, 65), 143);
  EXPECT_EQ(machine().text(22, 64, 1), " ");
  EXPECT_EQ(state.searchText, "AN");
  EXPECT_EQ(machine().text(21, 46, 1), "-");
}

TEST_F(FindTest, WorkingIsShownWhileTheCardsAreScanned) {
  Start({"Anna", "Bert"});
  machine().type("bert");
  machine().keys({keys::kEnter, keys::character('f')});
  EXPECT_TRUE(Find());
  ASSERT_GE(screen().messages.size(), 3u);
  EXPECT_EQ(screen().messages[screen().messages.size() - 1], " Working. . . ");
  EXPECT_EQ(state.listRow, 1);
}

TEST_F(FindTest, AmountWaitsForAnyKeyWhileTheClockRuns) {
  Start({"Anna", "Bert", "Cleo"}, 0, 2);
  machine().type("e");
  machine().keys({keys::kEnter, keys::character('a')});
  machine().pause(3000);
  machine().key(keys::character('q'));
  EXPECT_TRUE(Find());
  EXPECT_NE(std::find(screen().messages.begin(), screen().messages.end(),
                      " 2 matches found. (press any key) "),
            screen().messages.end());
  EXPECT_EQ(machine().text(20, 14, 11), "10:15:03 AM");
  // The key only ends the wait; the cursor went to the first card and the row is cleared.
  EXPECT_TRUE(state.lastKey.empty());
  EXPECT_EQ(state.cardCount, 3);
  EXPECT_EQ(state.listRow, 0);
  EXPECT_EQ(PointerRow(), 0);
  EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow);
}

TEST_F(FindTest, TheNextFindOffersTheLastSearchText) {
  Start(Numbered(12, {3, 9}), 0, 0);
  machine().type("Target  ");
  machine().keys({keys::kEnter, keys::character('f')});
  EXPECT_TRUE(Find());
  EXPECT_EQ(state.searchText, "TARGET");  // upper-cased, trailing blanks gone
  EXPECT_EQ(state.listTop + state.listRow, 3);

  // Enter takes the offered text; Enter again takes Next.
  machine().keys({keys::kEnter, keys::kEnter});
  EXPECT_TRUE(Find());
  EXPECT_EQ(state.listTop + state.listRow, 9);
  EXPECT_EQ(state.listTop, 4);
  EXPECT_EQ(state.listRow, 5);

  // Esc keeps what was edited: the text is stored before Esc is looked at.
  machine().keys({keys::kDel, keys::kEsc});
  EXPECT_TRUE(Find());
  EXPECT_EQ(state.searchText, "ARGET");
  EXPECT_EQ(state.listTop + state.listRow, 9);
}

}  // namespace
}  // namespace vellobox

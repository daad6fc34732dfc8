#include "files/rescue_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/program_state.h"
#include "support/headless_test.h"

namespace vellobox {
namespace {

using platform::BiosKey;
namespace keys = platform::keys;
namespace fs = std::filesystem;

const std::string kCards = "Baker\r\n\r\nSmith\r\n\r\n";
const std::string kOther = "Young\r\n\r\n";

class RescueFileTest : public testing::HeadlessTest {
 protected:
  // Starts the program on CARDS.VLX (and OTHER.VLX beside it) and runs the script to its end.
  void RunOnCards(const std::function<void()>& script, bool loadCards = true) {
    platform::HeadlessMachine::Setup setup;
    if (loadCards) setup.commandTail = " CARDS.VLX";
    Boot(setup);
    InstallExecutable();
    WriteWorkFile("CARDS.VLX", kCards);
    WriteWorkFile("OTHER.VLX", kOther);
    script();
    RunProgram();
  }
  // A, the card "Zed", Esc.
  void AddZed() {
    machine().key(keys::character('a'));
    machine().type("Zed");
    machine().key(keys::kEsc);
  }
  void StoreTwoCards() {
    state.cards[0] = "Ann\r\n\r\n";
    state.cards[1] = "Bob\r\n\r\n";
    state.cardCount = 2;
    state.storeSize = 14;
    state.cardsChanged = true;
  }
  std::string Rescue(const std::string& name) const { return ReadFile(WorkFile(name)); }
};

// The file box of Load and Merge in C:\WORK: drives A: to D:, the parent, then CARDS.VLX and
// OTHER.VLX; Save's has the new-file entry before them.
constexpr int kLoadCards = 5;
constexpr int kLoadOther = 6;
constexpr int kSaveCards = 6;

TEST_F(RescueFileTest, EveryStoreChangeCountsAndLoadOrSaveForgetsThem) {
  struct Case {
    const char* name;
    std::function<void()> script;
    bool changed;
    bool loadCards = true;
  } cases[] = {
      {"a start on a file", [] {}, false},
      {"an edit that changes nothing",
       [this] {
         machine().keys({keys::character('e'), keys::kEsc});
       },
       false},
      {"an edit",
       [this] {
         machine().key(keys::character('e'));
         machine().type("x");
         machine().key(keys::kEsc);
       },
       true},
      {"an added card", [this] { AddZed(); }, true},
      {"a delete",
       [this] {
         machine().keys({keys::character('d'), keys::character('y')});
       },
       true},
      {"a delete answered no",
       [this] {
         machine().keys({keys::character('d'), keys::character('n')});
       },
       false},
      {"an added card, then Save over the file",
       [this] {
         AddZed();
         machine().key(keys::character('s'));
         ChooseEntry(kSaveCards);
         machine().key(keys::character('y'));
       },
       false},
      {"an added card, then Load",
       [this] {
         AddZed();
         machine().key(keys::character('l'));
         ChooseEntry(kLoadOther);
       },
       false},
      {"a merge that adds a card",
       [this] {
         machine().key(keys::character('m'));
         ChooseEntry(kLoadOther);
       },
       true},
      {"a merge of the same file, its duplicates removed",
       [this] {
         machine().key(keys::character('m'));
         ChooseEntry(kLoadCards);
         machine().key(keys::character('y'));
       },
       true},
      {"Find extracting",
       [this] {
         machine().key(keys::character('f'));
         machine().type("smith");
         machine().keys({keys::kEnter, keys::character('e')});
       },
       true},
      {"New on a loaded file",
       [this] {
         machine().keys({keys::character('n'), keys::character('y')});
       },
       true},
      {"New on an empty store",
       [this] {
         machine().keys({keys::character('n'), keys::character('y')});
       },
       false, false},
  };
  for (const Case& c : cases) {
    RunOnCards([&] { c.script(); }, c.loadCards);
    EXPECT_EQ(state.cardsChanged, c.changed) << c.name;
  }
}

TEST_F(RescueFileTest, TheChangedCardsGoToVbrescueInTheStartDirectory) {
  InstallExecutable();
  state.cardsChanged = false;
  EXPECT_FALSE(KeepRescueFile());
  state.cardsChanged = true;
  EXPECT_FALSE(KeepRescueFile());  // an empty store has nothing to keep
  EXPECT_FALSE(fs::exists(WorkFile("VBRESCUE.VLX")));
  StoreTwoCards();
  ASSERT_TRUE(KeepRescueFile());
  EXPECT_EQ(Rescue("VBRESCUE.VLX"), "Ann\r\n\r\nBob\r\n\r\n");
  EXPECT_EQ(RescueNotice(), "Cards of an interrupted session were kept in VBRESCUE.VLX.");
}

TEST_F(RescueFileTest, AUsersFileOfTheNameIsNeverTouchedAndEarlierRescuesAreKept) {
  WriteWorkFile("VBRESCUE.VLX", kCards);
  EXPECT_EQ(RescueNotice(), "");  // the user's own file is no rescue
  StoreTwoCards();
  ASSERT_TRUE(KeepRescueFile());
  state.cards[1] = "Cy\r\n\r\n";
  ASSERT_TRUE(KeepRescueFile());
  EXPECT_EQ(Rescue("VBRESCUE.VLX"), kCards);
  EXPECT_EQ(Rescue("VBRESCU1.VLX"), "Ann\r\n\r\nBob\r\n\r\n");
  EXPECT_EQ(Rescue("VBRESCU2.VLX"), "Ann\r\n\r\nCy\r\n\r\n");
  EXPECT_EQ(RescueNotice(), "Cards of an interrupted session were kept in VBRESCU1.VLX.");
}

TEST_F(RescueFileTest, WithEveryNameTakenTheOldestRescueGoesFirstAndUsersFilesStay) {
  StoreTwoCards();
  WriteWorkFile("VBRESCUE.VLX", kCards);
  for (int i = 1; i <= 9; ++i) ASSERT_TRUE(KeepRescueFile()) << i;
  // Nine rescues, the oldest in VBRESCU1.VLX; the next one replaces it.
  state.cards[1] = "Cy\r\n\r\n";
  ASSERT_TRUE(KeepRescueFile());
  EXPECT_EQ(Rescue("VBRESCU1.VLX"), "Ann\r\n\r\nCy\r\n\r\n");
  EXPECT_EQ(Rescue("VBRESCUE.VLX"), kCards);
}

TEST_F(RescueFileTest, AStartDirectoryFullOfUsersFilesSendsTheRescueOn) {
  for (const char* name :
       {"VBRESCUE.VLX", "VBRESCU1.VLX", "VBRESCU2.VLX", "VBRESCU3.VLX", "VBRESCU4.VLX",
        "VBRESCU5.VLX", "VBRESCU6.VLX", "VBRESCU7.VLX", "VBRESCU8.VLX", "VBRESCU9.VLX"})
    WriteWorkFile(name, kCards);
  StoreTwoCards();
  // First the current directory, when it is another one.
  fs::create_directory(WorkFile("SUB"));
  ASSERT_TRUE(platform::disk().changeDirectory("C:\\WORK\\SUB").ok());
  ASSERT_TRUE(KeepRescueFile());
  EXPECT_EQ(ReadFile(WorkFile("SUB/VBRESCUE.VLX")), "Ann\r\n\r\nBob\r\n\r\n");
  // Then the state directory.
  ASSERT_TRUE(platform::disk().changeDirectory("C:\\WORK").ok());
  ASSERT_TRUE(KeepRescueFile());
  EXPECT_EQ(ReadFile(machine().stateDirectory() + "/VBRESCUE.VLX"), "Ann\r\n\r\nBob\r\n\r\n");
  EXPECT_EQ(RescueNotice(), "");  // neither lies in the start directory
}

TEST_F(RescueFileTest, TheNextStartSaysSoUntilTheFileIsSavedOver) {
  InstallExecutable();
  StoreTwoCards();
  ASSERT_TRUE(KeepRescueFile());
  const std::string notice = "Cards of an interrupted session were kept in VBRESCUE.VLX.";
  // The next run in the same directory, with the record and the file still there.
  state = ProgramState{};
  RunProgram();
  EXPECT_NE(machine().text(22, 6, 68).find(notice), std::string::npos);
  // Loaded and saved over by the user, the file is the user's own.
  state = ProgramState{};
  machine().key(keys::character('l'));
  ChooseEntry(5);
  machine().key(keys::character('s'));
  ChooseEntry(6);
  machine().key(keys::character('y'));
  RunProgram();
  EXPECT_EQ(state.fileName, "VBRESCUE.VLX");
  EXPECT_EQ(Rescue("VBRESCUE.VLX"), "Ann\r\n\r\nBob\r\n\r\n");
  state = ProgramState{};
  RunProgram();
  EXPECT_NE(machine().text(22, 6, 68).find("Welcome"), std::string::npos);
}

TEST_F(RescueFileTest, AHangUpInTheEditorKeepsTheLinesEnteredSoFar) {
  const platform::ProgramEnd hangUp{129, 1};
  struct Case {
    const char* name;
    BiosKey start;
    std::string typed;
    std::vector<std::string> cards;  // the store afterwards, in store order
    bool changed;
  } cases[] = {
      {"a new card with two lines entered",
       keys::character('a'),
       "Zed\r2nd\r",
       {"Baker\r\n\r\n", "Smith\r\n\r\n", "Zed\r\n2nd\r\n \r\n\r\n"},
       true},
      {"a new card with nothing entered",
       keys::character('a'),
       "",
       {"Baker\r\n\r\n", "Smith\r\n\r\n", ""},
       false},
      {"an edited card",
       keys::character('e'),
       "\rmore\r",
       {"Baker\r\nmore\r\n \r\n\r\n", "Smith\r\n\r\n"},
       true},
  };
  for (const Case& c : cases) {
    RunOnCards([&] {
      machine().key(c.start);
      machine().type(c.typed);
      machine().then([&] { throw hangUp; });
    });
    std::vector<std::string> cards(state.cards.begin(), state.cards.begin() + state.cardCount);
    EXPECT_EQ(cards, c.cards) << c.name;
    EXPECT_EQ(state.cardsChanged, c.changed) << c.name;
  }
}

}  // namespace
}  // namespace vellobox

#include "files/rescue_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/program_state.h"
#include "platform/host/host_rescue.h"
#include "platform/host/host_wait.h"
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
  // Another session that ends in the same start directory, with the cards of the store.
  std::optional<std::string> KeepInAnotherSession() {
    platform::HostRescue session(machine().hostDisk(), machine().workDirectory(),
                                 machine().stateDirectory());
    return session.keep(CardsToRescue());
  }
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

// Every session keeps one file of its own under the first rescue name no file has, and no file
// is ever replaced: neither the user's own file of such a name nor a rescue nobody loaded back.
TEST_F(RescueFileTest, EachSessionKeepsAFileOfItsOwnAndReplacesNone) {
  WriteWorkFile("VBRESCUE.VLX", kCards);
  EXPECT_EQ(RescueNotice(), "");  // the user's own file is no rescue
  StoreTwoCards();
  ASSERT_TRUE(KeepRescueFile());
  EXPECT_FALSE(KeepRescueFile());  // one file a session
  state.cards[1] = "Cy\r\n\r\n";
  ASSERT_TRUE(KeepInAnotherSession());
  EXPECT_EQ(Rescue("VBRESCUE.VLX"), kCards);
  EXPECT_EQ(Rescue("VBRESCU1.VLX"), "Ann\r\n\r\nBob\r\n\r\n");
  EXPECT_EQ(Rescue("VBRESCU2.VLX"), "Ann\r\n\r\nCy\r\n\r\n");
  EXPECT_FALSE(fs::exists(WorkFile("VBRESCU3.VLX")));
  // The newest is named.
  EXPECT_EQ(RescueNotice(), "Cards of an interrupted session were kept in VBRESCU2.VLX.");
  // Nothing half-written stays beside them.
  for (const auto& entry : fs::directory_iterator(machine().workDirectory()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".vellobox-")) << entry.path();
}

// With the ten names of the start directory taken, the eleventh and twelfth rescues go on in the
// state directory, and the next start names the newest with its path.
TEST_F(RescueFileTest, WithEveryNameTakenTheRescuesGoOnInTheStateDirectory) {
  StoreTwoCards();
  WriteWorkFile("VBRESCUE.VLX", kCards);
  for (int i = 1; i <= 9; ++i) ASSERT_TRUE(KeepInAnotherSession()) << i;
  state.cards[1] = "Cy\r\n\r\n";
  EXPECT_EQ(KeepInAnotherSession(), machine().stateDirectory() + "/VBRESCUE.VLX");
  state.cards[1] = "Dee\r\n\r\n";
  EXPECT_EQ(KeepInAnotherSession(), machine().stateDirectory() + "/VBRESCU1.VLX");
  EXPECT_EQ(Rescue("VBRESCUE.VLX"), kCards);
  for (int i = 1; i <= 9; ++i)
    EXPECT_EQ(Rescue("VBRESCU" + std::to_string(i) + ".VLX"), "Ann\r\n\r\nBob\r\n\r\n") << i;
  EXPECT_EQ(ReadFile(machine().stateDirectory() + "/VBRESCUE.VLX"), "Ann\r\n\r\nCy\r\n\r\n");
  EXPECT_EQ(ReadFile(machine().stateDirectory() + "/VBRESCU1.VLX"), "Ann\r\n\r\nDee\r\n\r\n");
  EXPECT_EQ(RescueNotice(),
            "Cards of an interrupted session were kept in C:\\STATE\\VELLOBOX\\VBRESCU1.VLX.");
}

TEST_F(RescueFileTest, AStartDirectoryFullOfUsersFilesSendsTheRescueOn) {
  for (const char* name :
       {"VBRESCUE.VLX", "VBRESCU1.VLX", "VBRESCU2.VLX", "VBRESCU3.VLX", "VBRESCU4.VLX",
        "VBRESCU5.VLX", "VBRESCU6.VLX", "VBRESCU7.VLX", "VBRESCU8.VLX", "VBRESCU9.VLX"})
    WriteWorkFile(name, kCards);
  StoreTwoCards();
  // First the current directory, when it is another one; the notice names it by its drive and
  // as much of its end as the message row has room for.
  fs::create_directories(WorkFile("ABCDEFGH/ABCDEFGH/ABCDEFGH"));
  ASSERT_TRUE(platform::disk().changeDirectory("C:\\WORK\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH").ok());
  ASSERT_TRUE(KeepRescueFile());
  EXPECT_EQ(ReadFile(WorkFile("ABCDEFGH/ABCDEFGH/ABCDEFGH/VBRESCUE.VLX")),
            "Ann\r\n\r\nBob\r\n\r\n");
  EXPECT_EQ(RescueNotice(),
            "Cards of an interrupted session were kept in C:\\\xF7"
            "CDEFGH\\ABCDEFGH\\VBRESCUE.VLX.");
  // Then the state directory.
  ASSERT_TRUE(platform::disk().changeDirectory("C:\\WORK").ok());
  ASSERT_TRUE(KeepInAnotherSession());
  EXPECT_EQ(ReadFile(machine().stateDirectory() + "/VBRESCUE.VLX"), "Ann\r\n\r\nBob\r\n\r\n");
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
      {"a line being typed",
       keys::character('a'),
       "Zed\r2nd li",
       {"Baker\r\n\r\n", "Smith\r\n\r\n", "Zed\r\n2nd li\r\n\r\n"},
       true},
      {"the first line being typed",
       keys::character('e'),
       "Jo ",
       {"Jo Baker\r\n\r\n", "Smith\r\n\r\n"},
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

// An end at once, from a signal handler while the program waits in the host, keeps the cards as
// they stand at that moment, the card open in the editor as the editor holds it; at any other
// moment it keeps nothing.
TEST_F(RescueFileTest, AnEndAtOnceKeepsTheCardOpenInTheEditor) {
  struct Case {
    const char* name;
    BiosKey start;
    std::string typed;
    std::optional<std::string> kept;
  } cases[] = {
      {"a new card", keys::character('a'), "Zed\r2nd\r",
       "Baker\r\n\r\nSmith\r\n\r\nZed\r\n2nd\r\n \r\n\r\n"},
      {"a new card with nothing typed", keys::character('a'), "", std::nullopt},
      {"an edited card", keys::character('e'), "\rmore\r",
       "Baker\r\nmore\r\n \r\n\r\nSmith\r\n\r\n"},
      {"a card opened and left as it was", keys::character('e'), "", std::nullopt},
  };
  for (const Case& c : cases) {
    bool busy = true;
    bool waiting = false;
    RunOnCards([&] {
      platform::rescue().keepAtOnceFrom(CardsToRescue());
      machine().key(c.start);
      machine().type(c.typed);
      machine().then([&] {
        busy = platform::HostRescue::keepAtOnce();
        const platform::HostWait inTheHost;
        waiting = platform::HostRescue::keepAtOnce();
        throw platform::ProgramEnd{0};
      });
    });
    EXPECT_FALSE(busy) << c.name;
    EXPECT_EQ(waiting, c.kept.has_value()) << c.name;
    EXPECT_EQ(
        fs::exists(WorkFile("VBRESCUE.VLX")) ? std::optional(Rescue("VBRESCUE.VLX")) : std::nullopt,
        c.kept)
        << c.name;
  }
}

}  // namespace
}  // namespace vellobox

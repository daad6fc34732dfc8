#include "shell/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cards/card_store.h"
#include "console/constants.h"
#include "console/number_text.h"
#include "console/program_state.h"
#include "console/status_panel.h"
#include "support/failing_disk.h"
#include "support/headless_test.h"

namespace vellobox {
namespace {

namespace keys = platform::keys;

class StartupTest : public testing::HeadlessTest {};

TEST_F(StartupTest, DrawsTheMainScreenWithAnEmptyStore) {
  InstallExecutable();
  std::ofstream(WorkFile("friends.vlx")) << "Miller, Anna\r\n\r\n";
  std::filesystem::create_directory(WorkFile("DATA"));
  machine().pause(10);  // one idle pass of the main loop draws the clock
  const std::optional<int> ended = RunProgram();
  EXPECT_FALSE(ended);  // still in the main loop when the script ran out

  const auto& m = machine();
  EXPECT_EQ(m.text(15, 14, 30), "C:\\WORK\\UNNAMED.VLX           ");
  EXPECT_EQ(m.text(16, 14, 30), "September 30, 1994            ");
  EXPECT_EQ(m.text(17, 13, 30), " 0" + std::string(28, ' '));
  EXPECT_EQ(m.text(18, 13, 30), " 0" + std::string(28, ' '));
  EXPECT_EQ(m.text(19, 13, 30), PadCut(state.freeText + " of" + state.totalText + " bytes", 30));
  EXPECT_EQ(state.freeText[0], ' ');
  EXPECT_EQ(m.text(20, 14, 11), "10:15:00 AM");
  EXPECT_EQ(m.text(21, 14, 18), "September 30, 1994");
  EXPECT_EQ(m.attribute(15, 14), 6);

  // The file box lists the drives (DOS reports five, A: to E:, and four are listed), the
  // parent, the directories and the address files.
  const char* entries[] = {"[  DRIVE A:  ]", "[  DRIVE B:  ]", "[  DRIVE C:  ]", "[  DRIVE D:  ]",
                           "<     ..     >", "<DATA        >", " FRIENDS.VLX  ", "              "};
  for (int r = 0; r < 8; ++r) EXPECT_EQ(m.text(6 + r, 58, 14), entries[r]) << r;
  EXPECT_EQ(state.fileEntryCount, 7);

  // The two pointers, the card numbers, and the empty-store panel over the card text area.
  EXPECT_EQ(m.text(6, 12, 1), "\x10");
  EXPECT_EQ(m.text(6, 56, 1), "\x10");
  EXPECT_EQ(m.attribute(6, 12), 4);
  EXPECT_EQ(m.text(6, 8, 3), "  1");
  EXPECT_EQ(m.text(13, 8, 3), "  8");
  bool panel = false;
  for (int row = 7; row <= 12; ++row) panel |= m.text(row, 16, 36) != std::string(36, ' ');
  EXPECT_TRUE(panel);
  EXPECT_EQ(m.text(6, 14, 40), std::string(40, ' '));
  EXPECT_EQ(m.text(13, 14, 40), std::string(40, ' '));

  // The start-up notice stands on the message row, and the state is ready for the main loop.
  EXPECT_NE(MessageRowPicture(), testing::kEmptyMessageRow);
  EXPECT_EQ(state.startDirectory, "C:\\WORK");
  EXPECT_EQ(state.programPath, "C:\\WORK\\VELLOBOX.EXE");
  EXPECT_EQ(state.fileName, "UNNAMED.VLX");
  EXPECT_TRUE(state.commandArgument.empty());
  EXPECT_EQ(state.portSettings, "DATA0911");
}

TEST_F(StartupTest, RefusesADisplayThatIsNot80ColumnsWide) {
  for (int columns : {79, 40, 132}) {
    platform::HeadlessMachine::Setup setup;
    setup.columns = columns;
    Boot(setup);
    InstallExecutable();
    EXPECT_EQ(RunProgram(), 1) << columns;
    EXPECT_EQ(machine().text(2, 0, 39), " Application requires 80 column output.") << columns;
    EXPECT_EQ(machine().attribute(2, 1), 4);
    EXPECT_EQ(machine().cells().cursorRow(), 4);
    EXPECT_EQ(machine().beeps(), 1);
    EXPECT_EQ(machine().row(5), std::string(80, ' '));  // the screen layout was not drawn
  }
}

TEST_F(StartupTest, RefusesADirectoryWithoutTheExecutable) {
  EXPECT_EQ(RunProgram(), 1);
  EXPECT_EQ(machine().text(2, 1, 33), "\"C:\\WORK\\VELLOBOX.EXE\" not found.");
  EXPECT_EQ(machine().beeps(), 1);
}

TEST_F(StartupTest, AnExecutableThatCannotBeReadEndsTheProgramWithOneLine) {
  InstallExecutable();
  testing::FailingDisk failing(machine().hostDisk());
  failing.failOpen = true;
  UseDisk(failing);
  EXPECT_EQ(RunProgram(), 1);
  EXPECT_EQ(machine().text(2, 1, 41), "\"C:\\WORK\\VELLOBOX.EXE\" could not be read.");
  EXPECT_EQ(machine().row(5), std::string(80, ' '));
}

// The three settings come from one reading of the executable's settings area.
TEST_F(StartupTest, TheSettingsComeFromOneOpenOfTheExecutable) {
  InstallExecutable();
  class CountingDisk : public testing::ForwardingDisk {
   public:
    using ForwardingDisk::ForwardingDisk;
    int opens = 0;
    platform::DosResult<int> openFile(std::string_view path, platform::OpenMode mode) override {
      if (path.ends_with("VELLOBOX.EXE")) ++opens;
      return ForwardingDisk::openFile(path, mode);
    }
  } counting(machine().hostDisk());
  UseDisk(counting);
  RunProgram();
  EXPECT_EQ(counting.opens, 1);
  EXPECT_EQ(state.portSettings, "DATA0911");
  EXPECT_EQ(state.callingCodes, "DATA10" + dialDefault);
  EXPECT_EQ(state.hangupCodes, "DATA11" + hangupDefault);
}

TEST_F(StartupTest, TheProgramPathInARootDirectoryNamesTheCurrentDirectoryOfItsDrive) {
  std::filesystem::copy_file(VELLOBOX_EXE_PATH,
                             std::filesystem::path(machine().rootDirectory()) / "VELLOBOX.EXE");
  ASSERT_TRUE(platform::disk().changeDirectory("C:\\").ok());
  RunProgram();
  EXPECT_EQ(state.startDirectory, "C:\\");
  EXPECT_EQ(state.programPath, "C:VELLOBOX.EXE");
  EXPECT_EQ(machine().text(15, 14, 16), "C:\\UNNAMED.VLX  ");
  // No parent entry in a root: the directories follow the drives at once.
  EXPECT_EQ(machine().text(10, 58, 14), "<WORK        >");
}

TEST_F(StartupTest, TheFileNamedOnTheCommandLineIsLoaded) {
  struct Case {
    const char* tail;
    const char* loaded;  // the first card's title, or nothing
    const char* directory;
    const char* fileName;  // the name PATH shows
  } cases[] = {
      {" phone", "Work phone", "C:\\WORK", "PHONE.VLX"},
      {" PHONE.VLX", "Work phone", "C:\\WORK", "PHONE.VLX"},
      {" c:\\work\\data\\phone", "Data phone", "C:\\WORK\\DATA", "PHONE.VLX"},
      // The directory the name gives becomes current, with or without a drive letter, so
      // the file loaded is the file found.
      {" \\WORK\\DATA\\PHONE", "Data phone", "C:\\WORK\\DATA", "PHONE.VLX"},
      {" C:\\PHONE", "Root phone", "C:\\", "PHONE.VLX"},
      {" my file", "Mine", "C:\\WORK", "MYFILE.VLX"},
      {"   ", "", "C:\\WORK", "UNNAMED.VLX"},
      // A directory becomes current, with nothing loaded.
      {" data", "", "C:\\WORK\\DATA", "UNNAMED.VLX"},
      {" C:\\WORK\\DATA", "", "C:\\WORK\\DATA", "UNNAMED.VLX"},
      // A file not made yet: the store starts empty under its name, in its directory.
      {" nothing", "", "C:\\WORK", "NOTHING.VLX"},
      {" C:\\WORK\\DATA\\FRESH.VLX", "", "C:\\WORK\\DATA", "FRESH.VLX"},
      // Nothing where the name cannot be a new file: a wildcard, a directory that is not
      // there, a name the Save prompt would not take.
      {" PH*", "", "C:\\WORK", "UNNAMED.VLX"},
      {" NO?", "", "C:\\WORK", "UNNAMED.VLX"},
      {" C:\\NOWHERE\\PHONE", "", "C:\\WORK", "UNNAMED.VLX"},
      {" MUCHTOOLONG", "", "C:\\WORK", "UNNAMED.VLX"},
      {" LIST.TXT", "", "C:\\WORK", "UNNAMED.VLX"},
  };
  for (const Case& c : cases) {
    platform::HeadlessMachine::Setup setup;
    setup.commandTail = c.tail;
    Boot(setup);
    InstallExecutable();
    std::filesystem::create_directory(WorkFile("DATA"));
    std::ofstream(WorkFile("PHONE.VLX"), std::ios::binary) << "Work phone\r\n\r\n";
    std::ofstream(WorkFile("DATA/PHONE.VLX"), std::ios::binary) << "Data phone\r\n\r\nX\r\n\r\n";
    std::ofstream(machine().rootDirectory() + "/PHONE.VLX", std::ios::binary)
        << "Root phone\r\n\r\n";
    std::ofstream(WorkFile("MYFILE.VLX"), std::ios::binary) << "Mine\r\n\r\n";
    RunProgram();
    const std::string loaded = c.loaded;
    EXPECT_EQ(state.cardCount > 0 ? FirstLine(state.cards[0]) : "", loaded) << c.tail;
    EXPECT_EQ(CurrentDirectoryText(), c.directory) << c.tail;
    EXPECT_TRUE(state.commandArgument.empty()) << c.tail;
    EXPECT_EQ(state.fileName, c.fileName) << c.tail;
    // PATH names the directory and the file.
    const std::string path =
        std::string(c.directory) + (std::string(c.directory).size() > 3 ? "\\" : "") + c.fileName;
    EXPECT_EQ(machine().text(15, 14, path.size()), path) << c.tail;
    if (!loaded.empty()) {
      EXPECT_EQ(machine().text(6, 14, loaded.size()), loaded) << c.tail;
      EXPECT_EQ(machine().text(6 + state.fileRow, 58, state.fileName.size() + 1),
                " " + state.fileName)
          << c.tail;
    }
    // The file box lists the directory that became current.
    if (std::string(c.directory) == "C:\\WORK\\DATA") {
      EXPECT_EQ(machine().text(11, 58, 14), " PHONE.VLX    ") << c.tail;
    }
    // A file not made yet says so; any other start has the welcome.
    const std::string message = machine().text(22, 1, 78);
    if (std::string(c.fileName) != "UNNAMED.VLX" && loaded.empty())
      EXPECT_NE(message.find("New file"), std::string::npos) << c.tail << message;
    else
      EXPECT_NE(message.find("Welcome"), std::string::npos) << c.tail << message;
  }
}

// The file named on the command line that is not there yet is saved where it was named: the
// Save box opens in its directory.
TEST_F(StartupTest, ANewFileNamedAtStartIsSavedWhereItWasNamed) {
  platform::HeadlessMachine::Setup setup;
  setup.commandTail = " C:\\WORK\\DATA\\FRESH";
  Boot(setup);
  InstallExecutable();
  std::filesystem::create_directory(WorkFile("DATA"));
  // S, down the drives and the parent to the new-file entry, and its name.
  machine().key(keys::character('s'));
  ChooseEntry(5);
  machine().type("fresh");
  machine().key(keys::kEnter);
  RunProgram();
  EXPECT_EQ(CurrentDirectoryText(), "C:\\WORK\\DATA");
  EXPECT_TRUE(std::filesystem::exists(WorkFile("DATA/FRESH.VLX")));
  EXPECT_EQ(state.fileName, "FRESH.VLX");
}

// The vellobox command starts the user's copy of the program in the user's directory: the
// settings come from the copy, PATH and the file box are the user's.
TEST_F(StartupTest, TheProgramNamedByTheHostIsReadWhereverItIs) {
  platform::HeadlessMachine::Setup setup;
  setup.programFile = "C:\\COPY\\VELLOBOX.EXE";
  Boot(setup);
  const std::filesystem::path copy = std::filesystem::path(machine().rootDirectory()) / "COPY";
  std::filesystem::create_directory(copy);
  std::ifstream in(VELLOBOX_EXE_PATH, std::ios::binary);
  std::string program(std::istreambuf_iterator<char>(in), {});
  const std::size_t at = program.rfind("DATA0911");
  ASSERT_NE(at, std::string::npos);
  program.replace(at, 8, "DATA0937");
  std::ofstream(copy / "VELLOBOX.EXE", std::ios::binary) << program;
  RunProgram();
  EXPECT_EQ(state.startDirectory, "C:\\WORK");
  EXPECT_EQ(state.programPath, "C:\\COPY\\VELLOBOX.EXE");
  EXPECT_EQ(state.portSettings, "DATA0937");
  EXPECT_EQ(machine().text(15, 14, 20), "C:\\WORK\\UNNAMED.VLX ");
}

// A vCard or CSV file named at start comes in as the import wrote it: sorted, unsaved, under
// the import's name, with the count or what the import said on the message row.
TEST_F(StartupTest, ImportedCardsStartTheStoreUnsaved) {
  struct Case {
    const char* bytes;
    const char* message;  // what the import said, if anything
    int cards;
    const char* shown;  // on the message row
  } cases[] = {
      {"Zed, Ann\r\n\r\nBaker, Tom  555-0199 [cell]\r\n\r\n", "", 2,
       " 2 cards imported, not saved yet "},
      {"Baker, Tom\r\n\r\n", "", 1, " 1 card imported, not saved yet "},
      {"Baker, Tom\r\n\r\n", "c.vcf: 1 line that is no vCard property went on the property before",
       1, " c.vcf: 1 line that is no vCard property"},
      {"", "c.vcf is not a vCard file: it holds binary data", 0,
       " c.vcf is not a vCard file: it holds binary data "},
  };
  for (const Case& c : cases) {
    Boot({});
    InstallExecutable();
    const ImportedCards imported{c.bytes, "CONTACTS.VLX", c.message};
    Run([&] { StartProgram(&imported); });
    ASSERT_EQ(state.cardCount, c.cards) << c.bytes;
    EXPECT_NE(machine().row(22).find(c.shown), std::string::npos) << machine().row(22);
    if (c.cards == 0) {
      EXPECT_EQ(state.fileName, "UNNAMED.VLX");
      EXPECT_FALSE(state.cardsChanged);
      continue;
    }
    EXPECT_EQ(state.fileName, "CONTACTS.VLX");
    EXPECT_TRUE(state.cardsChanged);
    EXPECT_EQ(machine().text(15, 14, 20), "C:\\WORK\\CONTACTS.VLX");
    EXPECT_EQ(machine().text(6, 14, 10), "Baker, Tom");
    // Nothing was written: the cards are in memory only.
    EXPECT_FALSE(std::filesystem::exists(WorkFile("CONTACTS.VLX")));
    // The commands that need a card can run.
    EXPECT_NE(machine().row(18).find("<C>all"), std::string::npos) << machine().row(18);
  }
}

// After a start-up load of nothing, a save left with Esc puts the file box cursor on
// UNNAMED.VLX, as after a start without a name.
TEST_F(StartupTest, AStartUpNameThatLoadsNothingKeepsTheUnnamedFile) {
  for (const char* tail : {"", " nothing*"}) {
    platform::HeadlessMachine::Setup setup;
    setup.commandTail = tail;
    Boot(setup);
    InstallExecutable();
    std::ofstream(WorkFile("AAA.VLX"), std::ios::binary) << "A\r\n\r\n";
    std::ofstream(WorkFile("UNNAMED.VLX"), std::ios::binary) << "U\r\n\r\n";
    machine().keys({platform::keys::character('s'), platform::keys::kEsc});
    RunProgram();
    EXPECT_EQ(machine().text(15, 14, 30), "C:\\WORK\\UNNAMED.VLX           ") << tail;
    ASSERT_LT(state.fileRow, 8) << tail;
    EXPECT_EQ(machine().text(6 + state.fileRow, 56, 14), "\x10\xB3 UNNAMED.VLX") << tail;
  }
}

}  // namespace
}  // namespace vellobox

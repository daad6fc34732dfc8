#include "shell/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cards/card_store.h"
#include "console/constants.h"
#include "console/number_text.h"
#include "console/program_state.h"
#include "console/status_panel.h"
#include "support/failing_disk.h"
#include "support/headless_test.h"

namespace vellobox {
namespace {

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
  } cases[] = {
      {" phone", "Work phone", "C:\\WORK"},
      {" PHONE.VLX", "Work phone", "C:\\WORK"},
      {" c:\\work\\data\\phone", "Data phone", "C:\\WORK\\DATA"},
      // The directory the name gives becomes current, with or without a drive letter, so
      // the file loaded is the file found.
      {" \\WORK\\DATA\\PHONE", "Data phone", "C:\\WORK\\DATA"},
      {" C:\\PHONE", "Root phone", "C:\\"},
      {" my file", "Mine", "C:\\WORK"},
      {"   ", "", "C:\\WORK"},
      {" nothing", "", "C:\\WORK"},
      {" PH*", "", "C:\\WORK"},
      {" C:\\NOWHERE\\PHONE", "", "C:\\WORK"},
      {" C:\\WORK\\DATA\\NOTHING", "", "C:\\WORK"},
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
    if (!loaded.empty()) {
      EXPECT_EQ(machine().text(6, 14, loaded.size()), loaded) << c.tail;
      EXPECT_EQ(machine().text(6 + state.fileRow, 58, state.fileName.size() + 1),
                " " + state.fileName)
          << c.tail;
    }
    // A name that loads nothing leaves the file in memory unnamed.
    if (loaded.empty()) {
      EXPECT_EQ(state.fileName, "UNNAMED.VLX") << c.tail;
    }
    // The start-up notice stands on the message row either way.
    EXPECT_NE(machine().text(22, 6, 68).find("Welcome"), std::string::npos) << c.tail;
  }
}

// After a start-up load of nothing, a save left with Esc puts the file box cursor on
// UNNAMED.VLX, as after a start without a name.
TEST_F(StartupTest, AStartUpNameThatLoadsNothingKeepsTheUnnamedFile) {
  for (const char* tail : {"", " nothing"}) {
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

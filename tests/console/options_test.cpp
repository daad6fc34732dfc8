/*
 * Drives the program through its Ctrl dialogs and checks what each leaves behind on the screen, in
 * the clock, in the state and in the executable's own bytes. The keys, pauses and hooks are set up
 * first, because RunProgram plays the whole script before it returns. The port settings live
 * inside VELLOBOX.EXE, so the fixture installs that file before each test, and a test that boots
 * again puts it back before its next run. What shows just for a moment, such as an alert, has to
 * be caught by a hook during the run.
 */
#include "console/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "console/date_time.h"
#include "console/program_state.h"
#include "support/headless_test.h"

namespace vellobox {
namespace {

namespace keys = platform::keys;

class OptionsTest : public testing::HeadlessTest {
 protected:
  void SetUp() override { InstallExecutable(); }
  std::string Executable() const { return ReadFile(WorkFile("VELLOBOX.EXE")); }
  // The region that holds the settings records.
  std::string Records() const {
    // The file must hold at least 6000 bytes: with fewer the unsigned subtraction wraps round and
    // substr throws std::out_of_range.
    const std::string exe = Executable();
    return exe.substr(exe.size() - 6000);
  }
};

TEST_F(OptionsTest, HoldingCtrlAloneShowsThePromptAndReleasingItRestoresTheMenu) {
  machine().press(platform::kShiftCtrl);
  // No other key falls between press and release, so the run must end with no last key and with
  // Ctrl noted as up again.
  machine().pause(500);
  machine().release(platform::kShiftCtrl);
  machine().pause(50);
  RunProgram();
  EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow);
  EXPECT_EQ(machine().text(17, 46, 1), "A");
  EXPECT_EQ(machine().text(16, 49, 20), " <Ctrl> system time ");
  EXPECT_TRUE(state.lastKey.empty());
  EXPECT_FALSE(state.ctrlDown);
}

TEST_F(OptionsTest, CtrlDSetsTheDosDateAndTheDateFieldFollows) {
  machine().ctrlKey('D');
  // The field starts as 09-30-1994 with the cursor on the month. Two Rights pass over "09", then 2
  // and 5 overwrite "30", which gives 09-25-1994.
  machine().keys(
      {keys::kRight, keys::kRight, keys::character('2'), keys::character('5'), keys::kEnter});
  machine().pause(100);
  RunProgram();
  EXPECT_EQ(SystemDate(), "09-25-1994");
  EXPECT_EQ(machine().text(21, 14, 18), "September 25, 1994");
  EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow);
}

TEST_F(OptionsTest, TheDateDialogShowsItsPromptAndTheCurrentDate) {
  machine().ctrlKey('D');
  RunProgram();
  // One blank stands between the prompt and the field.
  EXPECT_EQ(machine().text(22, 22, 36), " Enter date (MM-DD-YYYY): 09-30-1994");
  // The prompt and its blanks take 26 cells from column 22, so the field begins at column 48. 112
  // is 70h, black on light grey; 143 is 8Fh, blinking bright white on black.
  EXPECT_EQ(machine().attribute(22, 49), 112);
  EXPECT_EQ(machine().attribute(22, 48), 143);  // the cursor on the month's first digit
}

TEST_F(OptionsTest, DownEndsTheDateFieldAsEnterAndEscChangesNothing) {
  machine().ctrlKey('D');
  machine().keys({keys::character('1'), keys::character('0'), keys::kDown});
  machine().pause(50);
  RunProgram();
  EXPECT_EQ(SystemDate(), "10-30-1994");

  // A fresh machine brings the clock back to 09-30-1994; without it the date set above would still
  // stand and the Esc half would prove nothing.
  Boot({});
  InstallExecutable();
  machine().ctrlKey('D');
  machine().keys({keys::character('1'), keys::character('0'), keys::kEsc});
  machine().pause(50);
  RunProgram();
  EXPECT_EQ(SystemDate(), "09-30-1994");
  EXPECT_EQ(machine().clockOffset(), 0);
}

TEST_F(OptionsTest, AnInvalidTimeShowsTheErrorWithTheRedBorder) {
  machine().ctrlKey('T');
  // 25 lies past the last hour, 23, so Enter must refuse it.
  machine().type("25");
  machine().key(keys::kEnter);
  RunProgram();
  // The script ran out during the alert's wait-free steps or after: the message was shown, the
  // border flashed red and came back, and the clock was not set.
  EXPECT_EQ(machine().borderHistory(), (std::vector<std::uint8_t>{4, 0}));
  EXPECT_EQ(machine().beeps(), 1);
  EXPECT_EQ(machine().clockOffset(), 0);
  EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow);
}

TEST_F(OptionsTest, TheTimeErrorMessageStandsDuringTheAlert) {
  machine().ctrlKey('T');
  machine().type("25");
  machine().key(keys::kEnter);
  std::string shown;
  // The message row is empty again once RunProgram returns, so the text is copied at the moment
  // the border turns red (colour 4).
  machine().onBorder([&](std::uint8_t colour) {
    if (colour == 4) shown = machine().text(22, 20, 41);
  });
  RunProgram();
  EXPECT_EQ(shown, " Error detected: Invalid Time Entered... ");
}

TEST_F(OptionsTest, CtrlSThenADigitStoresTheSerialPortInTheExecutable) {
  const std::size_t size = Executable().size();
  machine().ctrlKey('S');
  // The digit alone ends the port dialog; no Enter follows it.
  machine().type("3");
  machine().pause(50);
  RunProgram();
  const std::string exe = Executable();
  EXPECT_EQ(exe.size(), size);
  // A record is the marker "DATA09" and two digits, the serial port first and the printer port
  // second. Storing serial port 3 turns 0911 into 0931, and the old record must be gone, not
  // joined by a second one.
  EXPECT_NE(Records().find("DATA0931"), std::string::npos);
  EXPECT_EQ(Records().find("DATA0911"), std::string::npos);
  EXPECT_EQ(state.portSettings, "DATA0931");
  EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow);
  // Saving must not cost the program its execute permission, or it could not be started again.
  const auto perms = std::filesystem::status(WorkFile("VELLOBOX.EXE")).permissions();
  EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);

  // The next start reads the stored digit and offers it in the dialog.
  Boot({});
  // The bytes saved by the first run go back in place of a newly installed executable, whose
  // record would hold the default 11 and hide whether the digit was kept.
  std::ofstream(WorkFile("VELLOBOX.EXE"), std::ios::binary) << exe;
  machine().ctrlKey('S');
  RunProgram();
  EXPECT_EQ(state.portSettings, "DATA0931");
  EXPECT_EQ(machine().text(22, 54, 1), "3");
}

TEST_F(OptionsTest, APortOfZeroIsRefusedAndEnterRewritesTheSameDigit) {
  const std::string before = Executable();
  machine().ctrlKey('P');
  // Zero is no port number: both the settings in memory and the file must stay as they were.
  machine().type("0");
  machine().pause(50);
  RunProgram();
  EXPECT_EQ(state.portSettings, "DATA0911");
  EXPECT_EQ(Executable(), before);

  Boot({});
  InstallExecutable();
  machine().ctrlKey('P');
  // Enter without a digit takes the one on offer, so the record is the same afterwards, byte for
  // byte.
  machine().key(keys::kEnter);
  machine().pause(50);
  RunProgram();
  EXPECT_EQ(state.portSettings, "DATA0911");
  EXPECT_EQ(Executable(), before);
}

TEST_F(OptionsTest, CtrlPThenADigitStoresThePrinterPort) {
  machine().ctrlKey('P');
  machine().type("2");
  machine().pause(50);
  RunProgram();
  EXPECT_EQ(state.portSettings, "DATA0912");
  EXPECT_NE(Records().find("DATA0912"), std::string::npos);
}

// A port digit that cannot be kept in the executable holds for the run, and the user is told
// so with the red border; then the row is cleared.
TEST_F(OptionsTest, APortThatCannotBeKeptHoldsForTheRunAndSaysSo) {
  using Fault = platform::ReplacementFault;
  struct Case {
    const char* name;
    char key;
    std::optional<Fault> fault;
    bool withoutMarkers;
    const char* settings;  // in memory afterwards
  } cases[] = {
      {"serial, disk full", 'S', Fault{Fault::At::kWrite, Fault::Kind::kDiskFull, 10}, false,
       "DATA0931"},
      {"printer, disk full", 'P', Fault{Fault::At::kCreate, Fault::Kind::kDiskFull, 0}, false,
       "DATA0913"},
      {"serial, rename failing", 'S', Fault{Fault::At::kRename, Fault::Kind::kIoError, 0}, false,
       "DATA0931"},
      {"serial, no marker", 'S', std::nullopt, true, "DATA093 "},
  };
  for (const Case& c : cases) {
    // Each case needs its own machine, since the border history and the beeps are counted from the
    // start of one run.
    Boot({});
    InstallExecutable();
    // Without a marker both port digits read as blanks. Typing 3 for the serial port fills the
    // first, and the printer's stays blank: "DATA093 ".
    if (c.withoutMarkers) WriteWorkFile("VELLOBOX.EXE", std::string(8000, 'x'));
    const std::string before = Executable();
    machine().hostDisk().failReplacement(c.fault);
    WatchAlerts();
    machine().ctrlKey(c.key);
    machine().type("3");
    machine().pause(50);
    RunProgram();
    // The assertion ends the test here if no alert came, before alerts[0] would read past an empty
    // list.
    ASSERT_EQ(alerts.size(), 1u) << c.name;
    EXPECT_EQ(alerts[0], " Error detected: Setting not saved in VELLOBOX.EXE... ") << c.name;
    EXPECT_EQ(machine().borderHistory(), (std::vector<std::uint8_t>{4, 0})) << c.name;
    EXPECT_EQ(machine().beeps(), 1) << c.name;
    EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow) << c.name;
    EXPECT_EQ(state.portSettings, c.settings) << c.name;
    EXPECT_EQ(Executable(), before) << c.name;
  }
}

// A digit that is kept shows no error.
TEST_F(OptionsTest, APortThatIsKeptRaisesNoAlert) {
  WatchAlerts();
  machine().ctrlKey('S');
  machine().type("4");
  machine().pause(50);
  RunProgram();
  EXPECT_TRUE(alerts.empty());
  EXPECT_TRUE(machine().borderHistory().empty());
  // The serial digit becomes 4 while the printer digit keeps its default 1.
  EXPECT_NE(Records().find("DATA0941"), std::string::npos);
}

}  // namespace
}  // namespace vellobox

/*
 * Calls the routines that fill the status fields directly, without the main loop, and reads the
 * screen cells back. ShowPath writes the path, RefreshStatus the saved date, size, card count and
 * free space, and RefreshClock the time and date. They work from the shared state and the
 * installed machine, so the tests set up one or both before each call.
 */
#include "shell/status_panel.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "console/number_text.h"
#include "shell/program_state.h"
#include "support/failing_disk.h"
#include "support/headless_test.h"

namespace vellobox {
namespace {

class StatusPanelTest : public testing::HeadlessTest {};

// The field holds 30 characters. The long path keeps its first 3, then one \xF7 mark, then its
// last 26: 3 + 1 + 26 = 30.
TEST_F(StatusPanelTest, ALongPathShowsItsStartAndItsTail) {
  const std::filesystem::path deep =
      std::filesystem::path(machine().workDirectory()) / "PROJECTS" / "CUSTOMER" / "ADDRESS";
  std::filesystem::create_directories(deep);
  ASSERT_TRUE(platform::disk().changeDirectory("C:\\WORK\\PROJECTS\\CUSTOMER\\ADDRESS").ok());
  state.fileName = "FRIENDS.VLX";
  ShowPath();
  // C:\WORK\PROJECTS\CUSTOMER\ADDRESS\FRIENDS.VLX is 45 characters.
  EXPECT_EQ(machine().text(15, 14, 30),
            "C:\\\xF7"
            "STOMER\\ADDRESS\\FRIENDS.VLX");

  // This path has 28 characters, so it is shown whole; the two spaces of padding wipe the end of
  // the longer one before it.
  ASSERT_TRUE(platform::disk().changeDirectory("C:\\WORK\\PROJECTS").ok());
  ShowPath();
  EXPECT_EQ(machine().text(15, 14, 30), "C:\\WORK\\PROJECTS\\FRIENDS.VLX  ");
}

TEST_F(StatusPanelTest, ShowPathNamesAnUnnamedFile) {
  ShowPath();
  EXPECT_EQ(state.fileName, "UNNAMED.VLX");
  EXPECT_EQ(machine().text(15, 14, 30), "C:\\WORK\\UNNAMED.VLX           ");
}

TEST_F(StatusPanelTest, RefreshStatusShowsSizeCardsAndTheSavedDate) {
  RefreshClock();
  // The size needs more than 32 bits, so a narrower type on the way to the screen would show a
  // wrong number.
  state.storeSize = 123456789012LL;
  state.cardCount = 999;
  state.savedDate = "May 9, 1994";
  state.savedTime = "01:05:08 PM";
  RefreshStatus();
  EXPECT_EQ(machine().text(17, 13, 30), " 123456789012                 ");
  EXPECT_EQ(machine().text(18, 13, 30), " 999                          ");
  EXPECT_EQ(machine().text(16, 14, 30), "May 9, 1994 @ 01:05:08 PM     ");

  // With no saved date and time the field shows the machine's date alone, without the @ part.
  state.savedDate.clear();
  state.savedTime.clear();
  RefreshStatus();
  EXPECT_EQ(machine().text(16, 14, 30), "September 30, 1994            ");
}

TEST_F(StatusPanelTest, FreeSpaceIsRecomputedOnlyWhenDiskInfoIsInvalid) {
  RefreshStatus();
  const std::string shown = machine().text(19, 13, 30);
  const auto space = platform::disk().freeSpace(0).value;
  EXPECT_EQ(state.freeText, " " + std::to_string(space.freeBytes));
  EXPECT_EQ(state.totalText, " " + std::to_string(space.totalBytes));
  EXPECT_EQ(shown, PadCut(state.freeText + " of" + state.totalText + " bytes", 30));

  testing::FailingDisk failing(machine().hostDisk());
  failing.failFreeSpace = true;
  // Only the disk is exchanged; the other services stay those of the headless machine.
  platform::Machine services = machine().services();
  services.disk = &failing;
  platform::installMachine(services);
  state.freeText = " 1";
  RefreshStatus();  // disk info still valid: nothing is asked
  EXPECT_EQ(machine().text(19, 13, 10), " 1 of" + state.totalText.substr(0, 5));
  // Clearing the flag makes the next refresh ask the disk. The flag is set again even when the
  // query fails, so a drive that is not ready is not asked at every refresh.
  state.diskInfoValid = false;
  RefreshStatus();  // the query fails: the figures stay
  EXPECT_EQ(state.freeText, " 1");
  EXPECT_TRUE(state.diskInfoValid);
}

TEST_F(StatusPanelTest, TheDateFieldFollowsMidnight) {
  // The start time is part of the setup, so the machine is booted again with it.
  platform::HeadlessMachine::Setup setup;
  setup.time = {23, 59, 59, 0};
  Boot(setup);
  RefreshClock();
  EXPECT_EQ(machine().text(20, 14, 11), "11:59:59 PM");
  EXPECT_EQ(machine().text(21, 14, 18), "September 30, 1994");
  machine().advance(1500);
  RefreshClock();
  EXPECT_EQ(machine().text(20, 14, 11), "12:00:01 AM");
  // The three spaces cover the end of "September 30, 1994", which is longer.
  EXPECT_EQ(machine().text(21, 14, 18), "October 1, 1994   ");
  EXPECT_EQ(state.lastRawDate, "10-01-1994");
}

}  // namespace
}  // namespace vellobox

/*
 * Sets the program state by hand, calls ShowPath, RefreshStatus or RefreshClock without running
 * the program, and reads the panel's cells back. Values are compared over the full width of their
 * fields, so that leftovers of a longer former value would show. The free space figures are kept
 * in the state and asked for again when diskInfoValid is false, so a test clears that flag to
 * force a new query.
 */
#include "console/status_panel.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "console/number_text.h"
#include "console/program_state.h"
#include "support/failing_disk.h"
#include "support/headless_test.h"

namespace vellobox {
namespace {

class StatusPanelTest : public testing::HeadlessTest {};

TEST_F(StatusPanelTest, ALongPathShowsItsStartAndItsTail) {
  const std::filesystem::path deep =
      std::filesystem::path(machine().workDirectory()) / "PROJECTS" / "CUSTOMER" / "ADDRESS";
  std::filesystem::create_directories(deep);
  ASSERT_TRUE(platform::disk().changeDirectory("C:\\WORK\\PROJECTS\\CUSTOMER\\ADDRESS").ok());
  state.fileName = "FRIENDS.VLX";
  // The field has 30 cells: "C:\" takes 3, the mark F7h takes 1, and the last 26 characters of the
  // path fill the rest.
  ShowPath();
  // C:\WORK\PROJECTS\CUSTOMER\ADDRESS\FRIENDS.VLX is 45 characters.
  EXPECT_EQ(machine().text(15, 14, 30),
            "C:\\\xF7"
            "STOMER\\ADDRESS\\FRIENDS.VLX");

  ASSERT_TRUE(platform::disk().changeDirectory("C:\\WORK\\PROJECTS").ok());
  ShowPath();
  // This path has 28 characters, so two blanks must cover the end of the longer one.
  EXPECT_EQ(machine().text(15, 14, 30), "C:\\WORK\\PROJECTS\\FRIENDS.VLX  ");
}

// No file is chosen while the file selector runs: PATH shows the unnamed file, and ShowPath
// leaves the name as it is.
TEST_F(StatusPanelTest, ShowPathNamesAnUnnamedFileAndChangesNothing) {
  EXPECT_EQ(state.fileName, "UNNAMED.VLX");
  state.fileName.clear();
  ShowPath();
  EXPECT_TRUE(state.fileName.empty());
  EXPECT_EQ(machine().text(15, 14, 30), "C:\\WORK\\UNNAMED.VLX           ");
}

TEST_F(StatusPanelTest, RefreshStatusShowsSizeCardsAndTheSavedDate) {
  RefreshClock();
  state.storeSize = 123456789012LL;
  state.cardCount = 999;
  state.savedDate = "May 9, 1994";
  state.savedTime = "01:05:08 PM";
  RefreshStatus();
  // Figures are read from column 13, one before the texts, because their first character is the
  // blank for a minus; the digits thus line up with the texts at column 14.
  EXPECT_EQ(machine().text(17, 13, 30), " 123456789012                 ");
  EXPECT_EQ(machine().text(18, 13, 30), " 999                          ");
  EXPECT_EQ(machine().text(16, 14, 30), "May 9, 1994 @ 01:05:08 PM     ");

  state.savedDate.clear();
  state.savedTime.clear();
  RefreshStatus();
  // Without a saved date the field shows the current date, with no "@" and no time.
  EXPECT_EQ(machine().text(16, 14, 30), "September 30, 1994            ");
}

TEST_F(StatusPanelTest, FreeSpaceIsRecomputedOnlyWhenDiskInfoIsInvalid) {
  testing::FailingDisk disk(machine().hostDisk());
  disk.freeSpaceAnswer = platform::DiskSpace{1234567, 987654321098};
  UseDisk(disk);

  RefreshStatus();
  EXPECT_EQ(machine().text(19, 13, 30), " 1234567 of 987654321098 bytes");
  EXPECT_TRUE(state.diskInfoValid);

  disk.freeSpaceAnswer = platform::DiskSpace{5, 10};
  RefreshStatus();  // disk info still valid: nothing is asked
  EXPECT_EQ(machine().text(19, 13, 30), " 1234567 of 987654321098 bytes");

  // Past 30 characters the figure is cut, as the field is.
  disk.freeSpaceAnswer = platform::DiskSpace{85413085184, 270553174016};
  state.diskInfoValid = false;
  RefreshStatus();
  EXPECT_EQ(machine().text(19, 13, 30), " 85413085184 of 270553174016 b");

  // A failed query still sets diskInfoValid, so the disk is not asked again at the next refresh.
  disk.failFreeSpace = true;
  state.diskInfoValid = false;
  RefreshStatus();  // the query fails: the figures stay
  EXPECT_EQ(state.freeText, " 85413085184");
  EXPECT_TRUE(state.diskInfoValid);
}

TEST_F(StatusPanelTest, FreeSpaceComesFromTheCurrentDrive) {
  RefreshStatus();
  EXPECT_EQ(state.freeText[0], ' ');
  // The real disk's figures vary from host to host, so just their relation is checked.
  EXPECT_GT(NumberValue(state.totalText), 0);
  EXPECT_LE(NumberValue(state.freeText), NumberValue(state.totalText));
}

TEST_F(StatusPanelTest, TheDateFieldFollowsMidnight) {
  platform::HeadlessMachine::Setup setup;
  setup.time = {23, 59, 59, 0};
  Boot(setup);
  RefreshClock();
  EXPECT_EQ(machine().text(20, 14, 11), "11:59:59 PM");
  EXPECT_EQ(machine().text(21, 14, 18), "September 30, 1994");
  machine().advance(1500);
  RefreshClock();
  EXPECT_EQ(machine().text(20, 14, 11), "12:00:01 AM");
  // The new date is three characters shorter than the old one, and blanks must cover the rest.
  EXPECT_EQ(machine().text(21, 14, 18), "October 1, 1994   ");
  EXPECT_EQ(state.lastRawDate, "10-01-1994");
}

}  // namespace
}  // namespace vellobox

#include "files/file_selector.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/program_state.h"
#include "console/status_panel.h"
#include "support/headless_test.h"

namespace vellobox {
namespace {

using platform::BiosKey;
namespace keys = platform::keys;
namespace fs = std::filesystem;

class FileSelectorTest : public testing::HeadlessTest {
 protected:
  void SetUp() override { InstallExecutable(); }
  void Touch(const std::string& hostPath, const std::string& bytes = "A\r\n\r\n") {
    std::ofstream(hostPath, std::ios::binary) << bytes;
  }
  std::vector<std::string> Entries() const {
    return {state.fileEntries.begin(), state.fileEntries.begin() + state.fileEntryCount};
  }
  // Runs the selector alone, as Load runs it, on the list drawn for the current directory.
  void RunSelector() {
    Run([] {
      ResetFileList();
      FileSelector();
    });
  }
};

TEST_F(FileSelectorTest, TheListHoldsDrivesParentDirectoriesAndAddressFiles) {
  fs::create_directory(WorkFile("DATA"));
  fs::create_directory(WorkFile("OLD"));
  Touch(WorkFile("FRIENDS.VLX"));
  Touch(WorkFile("NOTES.TXT"));
  Touch(WorkFile("a long name.vlx"));
  BuildFileList();
  EXPECT_EQ(Entries(),
            (std::vector<std::string>{"[  DRIVE A:  ]", "[  DRIVE B:  ]", "[  DRIVE C:  ]",
                                      "[  DRIVE D:  ]", "<     ..     >", "<DATA        >",
                                      "<OLD         >", " ALONGN~1.VLX", " FRIENDS.VLX"}));
  state.offerNewFile = true;
  BuildFileList();
  EXPECT_EQ(state.fileEntries[7], "*  NEW FILE  *");
  EXPECT_EQ(state.fileEntryCount, 10);

  // In a root directory there is no parent entry.
  ASSERT_TRUE(platform::disk().changeDirectory("\\").ok());
  state.offerNewFile = false;
  BuildFileList();
  EXPECT_EQ(Entries()[4], "<WORK        >");
}

TEST_F(FileSelectorTest, LocateCurrentFilePutsTheCursorOnTheFile) {
  struct Case {
    int files, index;  // the file's index among all entries
    int top, row;
  } cases[] = {{20, 12, 8, 4}, {20, 18, 12, 6}, {8, 6, 0, 6}};
  for (const Case& c : cases) {
    Boot({});
    InstallExecutable();
    // Four drives and the parent come first.
    for (int i = 0; i < c.files - 5; ++i) Touch(WorkFile("F" + std::to_string(10 + i) + ".VLX"));
    state.fileName = "f" + std::to_string(10 + c.index - 5) + ".vlx";
    Run([] { LocateCurrentFile(); });
    EXPECT_EQ(state.fileEntryCount, c.files) << c.index;
    EXPECT_EQ(state.fileTop, c.top) << c.index;
    EXPECT_EQ(state.fileRow, c.row) << c.index;
    EXPECT_EQ(machine().text(6 + c.row, 56, 1), "\x10") << c.index;
  }
}

TEST_F(FileSelectorTest, DirectoriesAreEnteredAndTheParentLeadsBack) {
  fs::create_directory(WorkFile("DATA"));
  Touch(WorkFile("DATA/PHONE.VLX"));
  ChooseEntry(5);  // <DATA>
  machine().then([&] {
    EXPECT_EQ(CurrentDirectoryText(), "C:\\WORK\\DATA");
    EXPECT_EQ(state.fileEntries[5], " PHONE.VLX");
    // While the selector runs no file is named: PATH shows the directory reached.
    EXPECT_EQ(machine().text(15, 14, 24), "C:\\WORK\\DATA\\UNNAMED.VLX");
  });
  ChooseEntry(4);  // the parent
  ChooseEntry(4);  // the parent again: C:\ lists the drives and then its directories
  RunSelector();
  EXPECT_EQ(CurrentDirectoryText(), "C:\\");
  EXPECT_EQ(state.fileEntries[4], "<WORK        >");
}

TEST_F(FileSelectorTest, AChosenFileEndsTheSelectorAndEscPutsTheNameBack) {
  Touch(WorkFile("PHONE.VLX"));
  state.fileName = "OLD.VLX";
  ChooseEntry(5);
  RunSelector();
  EXPECT_EQ(state.lastKey, "-1");
  EXPECT_EQ(state.fileName, "PHONE.VLX");

  // Esc after moving elsewhere: the name as before, the directory the one reached.
  fs::create_directory(WorkFile("DATA"));
  state.fileName = "OLD.VLX";
  ChooseEntry(5);  // <DATA>
  machine().key(keys::kEsc);
  RunSelector();
  EXPECT_EQ(state.lastKey, std::string(1, '\x1b'));
  EXPECT_EQ(state.fileName, "OLD.VLX");
  EXPECT_EQ(CurrentDirectoryText(), "C:\\WORK\\DATA");
  EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow);
}

// A new name is chosen without a file being made: the save makes it once its contents are
// written. A name a file has already leaves the selector open.
TEST_F(FileSelectorTest, ANewNameIsChosenWithoutMakingTheFile) {
  Touch(WorkFile("TAKEN.VLX"));
  state.offerNewFile = true;
  ChooseEntry(5);  // the new-file entry
  machine().type("taken\r");
  ChooseEntry(5);
  machine().keys({keys::kDel, keys::kDel, keys::kDel, keys::kDel, keys::kDel});
  machine().type("mylist\r");
  RunSelector();
  EXPECT_EQ(state.lastKey, "-1");
  EXPECT_EQ(state.fileName, "MYLIST.VLX");
  EXPECT_FALSE(fs::exists(WorkFile("MYLIST.VLX")));
  EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow);
}

TEST_F(FileSelectorTest, WhatCannotBeReachedGivesItsErrorAndTheListGoesOn) {
  struct Case {
    const char* name;
    int entry;
    const char* error;
    const char* directoryAfter;
  } cases[] = {
      {"a drive with no disk", 0, " Error detected: Disk Not Present or Formatted... ", "C:\\WORK"},
      {"a directory gone since it was listed", 5, " Error detected: Directory Not Found... ",
       "C:\\WORK"},
      {"a file gone since it was listed", 6, " Error detected: File Not Found... ", "C:\\WORK"},
  };
  for (const Case& c : cases) {
    Boot({});
    InstallExecutable();
    fs::create_directory(WorkFile("GONE"));
    Touch(WorkFile("GONE.VLX"));
    WatchAlerts();
    state.fileName = "KEPT.VLX";
    machine().then([&] {
      fs::remove(WorkFile("GONE"));
      fs::remove(WorkFile("GONE.VLX"));
    });
    ChooseEntry(c.entry);
    std::string help;
    machine().then([&] { help = machine().text(22, 6, 68); });
    RunSelector();
    ASSERT_EQ(alerts.size(), 1u) << c.name;
    EXPECT_NE(alerts[0].find(c.error), std::string::npos) << c.name;
    EXPECT_NE(help.find("Select drive, directory or file."), std::string::npos) << c.name;
    EXPECT_EQ(CurrentDirectoryText(), c.directoryAfter) << c.name;
    EXPECT_EQ(state.fileEntries[2], "[  DRIVE C:  ]") << c.name;
    EXPECT_EQ(state.fileTop + state.fileRow, 0) << c.name;
  }
}

TEST_F(FileSelectorTest, ALetterWithNoDriveBehindItChangesNothingSilently) {
  ChooseEntry(3);  // D: is listed, but nothing is mapped to it
  machine().then([&] {
    EXPECT_EQ(CurrentDirectoryText(), "C:\\WORK");
    EXPECT_TRUE(alerts.empty());
  });
  WatchAlerts();
  RunSelector();
}

}  // namespace
}  // namespace vellobox

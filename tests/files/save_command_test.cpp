#include "files/save_command.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/program_state.h"
#include "support/failing_disk.h"
#include "support/headless_test.h"

namespace vellobox {
namespace {

using platform::BiosKey;
namespace keys = platform::keys;

// While one lives, the test reads and writes files as any user does, also when it runs as root,
// whose capabilities would let it read a file that its mode closes to everyone.
class FilePermissionsCount {
 public:
  FilePermissionsCount() {
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
    lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~FilePermissionsCount() {
    if (lowered_) syscall(SYS_capset, &header_, saved_);
  }
  FilePermissionsCount(const FilePermissionsCount&) = delete;
  FilePermissionsCount& operator=(const FilePermissionsCount&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool lowered_ = false;
};

class SaveCommandTest : public testing::HeadlessTest {
 protected:
  void SetUp() override { InstallExecutable(); }
  // The save's file box in C:\WORK: drives A: to D:, the parent, the new-file entry, then the
  // .VLX files by name.
  static constexpr int kNewFile = 5;
  void Store() {
    state.cards[0] = "Baker, Jo\r\n12 Elm St\r\n\r\n";
    state.cards[1] = "Smith\r\n\r\n";
    state.cardCount = 2;
    state.storeSize = 33;
  }
  std::vector<std::string> WorkNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(machine().workDirectory()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(SaveCommandTest, ANewFileIsNamedAndWrittenWithoutAQuestion) {
  Store();
  std::string title, entry, prompt;
  machine().key(keys::character('s'));
  machine().then([&] {
    title = machine().text(5, 60, 9);
    entry = machine().text(6 + kNewFile, 58, 14);
  });
  ChooseEntry(kNewFile);
  machine().then([&] { prompt = machine().text(22, 23, 34); });
  machine().type("friends");
  machine().key(keys::kEnter);
  RunProgram();
  EXPECT_EQ(title, "SAVE FILE");
  EXPECT_EQ(entry, "*  NEW FILE  *");
  EXPECT_EQ(prompt, " Enter new filename: \xDB       .VLX ");
  EXPECT_EQ(ReadFile(WorkFile("FRIENDS.VLX")), "Baker, Jo\r\n12 Elm St\r\n\r\nSmith\r\n\r\n");
  EXPECT_EQ(state.fileName, "FRIENDS.VLX");
  EXPECT_EQ(machine().beeps(), 0);
  // Afterwards the list has no new-file entry and its cursor is on the file; PATH names it.
  EXPECT_EQ(machine().text(6 + state.fileRow, 58, 12), " FRIENDS.VLX");
  EXPECT_EQ(state.fileEntries[5], " FRIENDS.VLX");
  EXPECT_EQ(machine().text(15, 14, 19), "C:\\WORK\\FRIENDS.VLX");
  EXPECT_EQ(machine().text(5, 60, 9), std::string(9, '\xC4'));
  EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow);
  EXPECT_EQ(machine().text(17, 46, 1), "A");
}

TEST_F(SaveCommandTest, AnExistingFileIsOverwrittenOnlyAfterYes) {
  struct Case {
    const char* name;
    BiosKey answer;
    bool written;
  } cases[] = {
      {"Enter answers yes", keys::kEnter, true},
      {"N keeps the file", keys::character('n'), false},
      {"Esc keeps the file", keys::kEsc, false},
  };
  for (const Case& c : cases) {
    Boot({});
    InstallExecutable();
    WriteWorkFile("FRIENDS.VLX", "Old\r\n\r\n");
    Store();
    std::string question;
    int field = 0;
    machine().key(keys::character('s'));
    ChooseEntry(kNewFile + 1);
    machine().then([&] {
      question = machine().text(22, 24, 32);
      field = machine().attribute(22, 54);
    });
    machine().key(c.answer);
    RunProgram();
    EXPECT_EQ(question, " Overwrite FRIENDS.VLX? (Y/N) Y ") << c.name;
    EXPECT_EQ(field, 143) << c.name;
    EXPECT_EQ(machine().beeps(), 1) << c.name;
    EXPECT_EQ(ReadFile(WorkFile("FRIENDS.VLX")),
              c.written ? "Baker, Jo\r\n12 Elm St\r\n\r\nSmith\r\n\r\n" : "Old\r\n\r\n")
        << c.name;
  }
}

// The file box, when it is next built, shows what another program does in the directory right
// after a save, before the directory's stamps would tell: a file made there and one removed.
TEST_F(SaveCommandTest, TheFileBoxShowsWhatAnotherProgramDoesRightAfterASave) {
  WriteWorkFile("FRIENDS.VLX", "Old\r\n\r\n");
  WriteWorkFile("OLD.VLX", "Old\r\n\r\n");
  Store();
  std::vector<std::string> afterSave, shown;
  const auto entries = [&](std::vector<std::string>& into) {
    for (int r = 6; r < 14; ++r) into.push_back(machine().text(r, 58, 14));
  };
  machine().key(keys::character('s'));
  ChooseEntry(kNewFile + 1);
  machine().key(keys::kEnter);
  machine().then([&] {
    entries(afterSave);
    WriteWorkFile("OTHER.VLX", "New\r\n\r\n");
    std::filesystem::remove(WorkFile("OLD.VLX"));
  });
  machine().key(keys::character('s'));
  machine().then([&] { entries(shown); });
  machine().key(keys::kEsc);
  RunProgram();
  EXPECT_EQ(ReadFile(WorkFile("FRIENDS.VLX")), "Baker, Jo\r\n12 Elm St\r\n\r\nSmith\r\n\r\n");
  EXPECT_EQ(afterSave,
            (std::vector<std::string>{"[  DRIVE A:  ]", "[  DRIVE B:  ]", "[  DRIVE C:  ]",
                                      "[  DRIVE D:  ]", "<     ..     >", " FRIENDS.VLX  ",
                                      " OLD.VLX      ", "              "}));
  EXPECT_EQ(shown, (std::vector<std::string>{"[  DRIVE A:  ]", "[  DRIVE B:  ]", "[  DRIVE C:  ]",
                                             "[  DRIVE D:  ]", "<     ..     >", "*  NEW FILE  *",
                                             " FRIENDS.VLX  ", " OTHER.VLX    "}));
}

// A file that cannot be read but holds cards is no empty file: the question comes all the same,
// and N keeps it.
TEST_F(SaveCommandTest, AFileThatCannotBeReadIsOverwrittenOnlyAfterYes) {
  for (const bool yes : {false, true}) {
    Boot({});
    InstallExecutable();
    WriteWorkFile("FRIENDS.VLX", "Old\r\n\r\n");
    const std::string path = WorkFile("FRIENDS.VLX");
    ASSERT_EQ(chmod(path.c_str(), 0200), 0);
    Store();
    std::string question;
    machine().key(keys::character('s'));
    ChooseEntry(kNewFile + 1);
    machine().then([&] { question = machine().text(22, 24, 32); });
    machine().key(yes ? keys::kEnter : keys::character('n'));
    {
      const FilePermissionsCount asAnyUser;
      RunProgram();
    }
    EXPECT_EQ(question, " Overwrite FRIENDS.VLX? (Y/N) Y ") << yes;
    chmod(path.c_str(), 0600);
    EXPECT_EQ(ReadFile(path), yes ? "Baker, Jo\r\n12 Elm St\r\n\r\nSmith\r\n\r\n" : "Old\r\n\r\n")
        << yes;
  }
}

TEST_F(SaveCommandTest, AnEmptyStoreWritesAnEmptyFileAndAnEmptyFileIsNotAsked) {
  WriteWorkFile("EMPTY.VLX", "");
  Store();
  machine().key(keys::character('s'));
  ChooseEntry(kNewFile + 1);
  RunProgram();
  EXPECT_EQ(machine().beeps(), 0);
  EXPECT_EQ(ReadFile(WorkFile("EMPTY.VLX")), "Baker, Jo\r\n12 Elm St\r\n\r\nSmith\r\n\r\n");

  Boot({});
  InstallExecutable();
  WriteWorkFile("EMPTY.VLX", "Old\r\n\r\n");
  machine().keys({keys::character('s')});
  ChooseEntry(kNewFile + 1);
  machine().key(keys::kEnter);
  RunProgram();
  EXPECT_EQ(ReadFile(WorkFile("EMPTY.VLX")), "");
}

TEST_F(SaveCommandTest, ANewNameThatExistsIsNotOverwrittenAndEscLeaves) {
  WriteWorkFile("FRIENDS.VLX", "Old\r\n\r\n");
  Store();
  state.fileName = "BEFORE.VLX";
  machine().key(keys::character('s'));
  ChooseEntry(kNewFile);
  machine().type("friends\r");
  // The selector stays open; the next new name is offered from the one typed.
  std::string offered;
  ChooseEntry(kNewFile);
  machine().then([&] { offered = machine().text(22, 44, 8); });
  machine().key(keys::kEsc);
  RunProgram();
  EXPECT_EQ(offered, "FRIENDS ");
  EXPECT_EQ(ReadFile(WorkFile("FRIENDS.VLX")), "Old\r\n\r\n");
  EXPECT_EQ(state.fileName, "BEFORE.VLX");
  EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow);
}

TEST_F(SaveCommandTest, AFailingSaveLeavesTheFileAndSaysSo) {
  WriteWorkFile("FRIENDS.VLX", "Old\r\n\r\n");
  Store();
  testing::FailingDisk failing(machine().hostDisk());
  failing.failReplace = true;
  UseDisk(failing);
  WatchAlerts();
  machine().key(keys::character('s'));
  ChooseEntry(kNewFile + 1);
  machine().key(keys::kEnter);
  RunProgram();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find(" Error detected: Save Cancelled . . . "), std::string::npos);
  EXPECT_EQ(ReadFile(WorkFile("FRIENDS.VLX")), "Old\r\n\r\n");
  EXPECT_EQ(state.cardCount, 2);
  EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow);
}

// A save to a new name that fails leaves no file of that name, and the file name, drive and
// directory as they were before the command, so that PATH names the file the cards were in.
TEST_F(SaveCommandTest, AFailedSaveToANewNameLeavesNoFileAndEverythingAsBefore) {
  using Fault = platform::ReplacementFault;
  struct Case {
    const char* name;
    bool intoSub;  // the new name typed after moving into SUB
    std::optional<Fault> fault;
  } cases[] = {
      {"refused here", false, std::nullopt},
      {"a full disk here", false, Fault{Fault::At::kCreate, Fault::Kind::kDiskFull, 10}},
      {"refused in SUB", true, std::nullopt},
      {"a full disk in SUB", true, Fault{Fault::At::kWrite, Fault::Kind::kDiskFull, 10}},
  };
  for (const Case& c : cases) {
    Boot({});
    InstallExecutable();
    std::filesystem::create_directory(WorkFile("SUB"));
    WriteWorkFile("FRIENDS.VLX", "Old\r\n\r\n");
    Store();
    state.fileName = "FRIENDS.VLX";
    testing::FailingDisk failing(machine().hostDisk());
    failing.failReplace = !c.fault;
    if (c.fault) machine().hostDisk().failReplacement(*c.fault);
    UseDisk(failing);
    WatchAlerts();
    machine().key(keys::character('s'));
    // In C:\WORK the box lists SUB before the new-file entry; in SUB, the new-file entry.
    if (c.intoSub) ChooseEntry(kNewFile);
    ChooseEntry(kNewFile + (c.intoSub ? 0 : 1));
    machine().type("fresh\r");
    RunProgram();
    ASSERT_EQ(alerts.size(), 1u) << c.name;
    EXPECT_NE(alerts[0].find(" Error detected: Save Cancelled . . . "), std::string::npos)
        << c.name;
    EXPECT_FALSE(std::filesystem::exists(WorkFile("FRESH.VLX"))) << c.name;
    EXPECT_FALSE(std::filesystem::exists(WorkFile("SUB/FRESH.VLX"))) << c.name;
    EXPECT_EQ(WorkNames(), (std::vector<std::string>{"FRIENDS.VLX", "SUB", "VELLOBOX.EXE"}))
        << c.name;
    EXPECT_EQ(state.fileName, "FRIENDS.VLX") << c.name;
    EXPECT_EQ(platform::disk().currentDirectory(0).value, "WORK") << c.name;
    EXPECT_EQ(machine().text(15, 14, 30), "C:\\WORK\\FRIENDS.VLX" + std::string(11, ' ')) << c.name;
    // The list is C:\WORK's again, with its cursor on the file.
    EXPECT_EQ(machine().text(6 + state.fileRow, 58, 12), " FRIENDS.VLX") << c.name;
    EXPECT_EQ(state.fileEntries[5], "<SUB         >") << c.name;
  }
}

// Every point of the replacement that can fail, as a full disk and as an I/O error: the old
// file stays byte for byte, no temporary file is left, and the user is told.
TEST_F(SaveCommandTest, ASaveThatFailsAnywhereLeavesTheOldFileAndSaysSo) {
  using Fault = platform::ReplacementFault;
  for (const Fault::At at : {Fault::At::kCreate, Fault::At::kWrite, Fault::At::kPermissions,
                             Fault::At::kFlush, Fault::At::kClose, Fault::At::kRename}) {
    for (const Fault::Kind kind : {Fault::Kind::kDiskFull, Fault::Kind::kIoError}) {
      Boot({});
      InstallExecutable();
      WriteWorkFile("FRIENDS.VLX", "Old\r\n\r\n");
      Store();
      machine().hostDisk().failReplacement(Fault{at, kind, 10});
      WatchAlerts();
      machine().key(keys::character('s'));
      ChooseEntry(kNewFile + 1);
      machine().key(keys::kEnter);
      RunProgram();
      const std::string where =
          std::to_string(static_cast<int>(at)) + "/" + std::to_string(static_cast<int>(kind));
      ASSERT_EQ(alerts.size(), 1u) << where;
      EXPECT_NE(alerts[0].find(" Error detected: Save Cancelled . . . "), std::string::npos)
          << where;
      EXPECT_EQ(ReadFile(WorkFile("FRIENDS.VLX")), "Old\r\n\r\n") << where;
      EXPECT_EQ(WorkNames(), (std::vector<std::string>{"FRIENDS.VLX", "VELLOBOX.EXE"})) << where;
      EXPECT_EQ(state.cardCount, 2) << where;
    }
  }
}

// Load, then Save to a new file: the very same bytes, for the sample file, for a file of 999
// cards of every kind the reader meets, and for cards of an empty line alone.
TEST_F(SaveCommandTest, LoadThenSaveGivesTheSameBytes) {
  std::string generated;
  for (int i = 0; i < 999; ++i) {
    generated +=
        "Card " + std::to_string(1000 + i) + "  (555) 0" + std::to_string(100 + i % 900) + "\r\n";
    if (i % 3 == 0) generated += "  a line of blanks and \x84 bytes   \r\n";
    if (i % 5 == 0) generated += std::string(300, 'x') + "\r\n";
    generated += "\r\n";
  }
  // A file that begins with two empty lines: two cards of an empty line alone.
  const std::string emptyLines = "\r\n\r\nAnn\r\n\r\nZed\r\n\r\n";
  for (const std::string& file : {ReadFile(VELLOBOX_SAMPLE_PATH), generated, emptyLines}) {
    Boot({});
    InstallExecutable();
    WriteWorkFile("A.VLX", file);
    machine().key(keys::character('l'));
    ChooseEntry(5);  // A.VLX, the only file: loading lists no new-file entry
    machine().key(keys::character('s'));
    ChooseEntry(kNewFile);
    machine().type("copy\r");
    RunProgram();
    EXPECT_EQ(state.storeSize, static_cast<std::int64_t>(file.size()));
    EXPECT_EQ(ReadFile(WorkFile("COPY.VLX")), file);
  }
}

}  // namespace
}  // namespace vellobox

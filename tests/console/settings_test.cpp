/*
 * Calls ReadSetting and WriteSetting directly on an executable in the work directory, either the
 * installed one or a filler file with records at chosen places. Both calls find the file through
 * state.programPath, which has to be set first because no program run does it here. A read has
 * three outcomes: the value, blanks of the width asked for when the marker is not found, and an
 * empty result when the file cannot be read. A write answers whether the value was kept, and a
 * refused write must leave the file untouched.
 */
#include "console/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "console/constants.h"
#include "console/program_state.h"
#include "support/failing_disk.h"
#include "support/headless_test.h"

namespace vellobox {
namespace {

class SettingsTest : public testing::HeadlessTest {
 protected:
  // A stand-in executable: filler bytes with records placed at given offsets.
  void MakeExecutable(std::size_t size,
                      const std::vector<std::pair<std::size_t, std::string>>& records) {
    std::string bytes(size, 'x');
    // A record must end within the size asked for; one that runs past the end would lengthen the
    // file and shift the offsets counted from its end.
    for (const auto& [at, record] : records) bytes.replace(at, record.size(), record);
    std::ofstream(WorkFile("VELLOBOX.EXE"), std::ios::binary) << bytes;
    // The program knows the file by its DOS path; C:\WORK stands for the machine's work directory
    // on the host.
    state.programPath = "C:\\WORK\\VELLOBOX.EXE";
  }
  std::string Executable() const { return ReadFile(WorkFile("VELLOBOX.EXE")); }
};

TEST_F(SettingsTest, TheBuiltExecutableHoldsTheDefaults) {
  InstallExecutable();
  state.programPath = "C:\\WORK\\VELLOBOX.EXE";
  EXPECT_EQ(ReadSetting(SettingMarker("09"), 2), "11");
  EXPECT_EQ(ReadSetting(SettingMarker("10"), 40), dialDefault);
  EXPECT_EQ(ReadSetting(SettingMarker("11"), 40), hangupDefault);
}

TEST_F(SettingsTest, WritingOverwritesTheValueInPlace) {
  InstallExecutable();
  state.programPath = "C:\\WORK\\VELLOBOX.EXE";
  const std::string before = Executable();
  EXPECT_TRUE(WriteSetting("09", "31"));
  // Writing the value already stored must succeed too and leave a single record.
  EXPECT_TRUE(WriteSetting("09", "31"));
  const std::string after = Executable();
  ASSERT_EQ(after.size(), before.size());
  const std::size_t region = after.size() - 6000;
  const std::size_t at = after.find("DATA0931", region);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(after.find("DATA0931", at + 1), std::string::npos);
  EXPECT_EQ(after.substr(0, at), before.substr(0, at));
  // 8 is the whole record, six characters of marker and two of value; nothing before or after it
  // may change.
  EXPECT_EQ(after.substr(at + 8), before.substr(at + 8));
  EXPECT_EQ(ReadSetting(SettingMarker("09"), 2), "31");

  // The value fills its field of 40 characters, 4 of text and 36 blanks, so nothing of the former
  // value is left behind it.
  const std::string codes = "ATDT" + std::string(36, ' ');
  EXPECT_TRUE(WriteSetting("10", codes));
  EXPECT_EQ(ReadSetting(SettingMarker("10"), 40), codes);
  EXPECT_EQ(ReadSetting(SettingMarker("09"), 2), "31");
}

// With 10000 bytes the search begins at 4000. The last block begins at 9600, and a record at 242
// within it ends at 250, which is offset 9850 in the file. A record placed at 9850 therefore lies
// wholly in the unsearched tail.
TEST_F(SettingsTest, TheSearchCoversOverlappingBlocksOfTheLastSixThousandBytes) {
  const std::size_t size = 10000;
  const std::size_t region = size - 6000;
  struct Case {
    std::size_t at;
    bool found;
  } cases[] = {
      {region + 248, true},      // across the border of the first two blocks
      {region, true},            // the very first byte searched
      {region - 1, false},       // before the region
      {size - 400 + 242, true},  // the last block's last place for a whole record
      {size - 150, false},       // the last 150 bytes are never searched
  };
  for (const Case& c : cases) {
    Boot({});
    MakeExecutable(size, {{c.at, "DATA0957"}});
    EXPECT_EQ(ReadSetting(SettingMarker("09"), 2), c.found ? "57" : "  ") << c.at;
  }
}

TEST_F(SettingsTest, TheLowestCopyOfAMarkerWins) {
  // Both copies lie in the searched region, which begins at 4000. Reading and writing must settle
  // on the same one, or a stored value would not be read back.
  MakeExecutable(10000, {{5000, "DATA0942"}, {8000, "DATA0977"}});
  EXPECT_EQ(ReadSetting(SettingMarker("09"), 2), "42");
  EXPECT_TRUE(WriteSetting("09", "13"));
  const std::string after = Executable();
  EXPECT_EQ(after.substr(5000, 8), "DATA0913");
  EXPECT_EQ(after.substr(8000, 8), "DATA0977");
}

TEST_F(SettingsTest, AFileWithoutTheMarkersGivesBlanksAndIsNotWritten) {
  MakeExecutable(8000, {});
  EXPECT_EQ(ReadSetting(SettingMarker("10"), 40), std::string(40, ' '));
  const std::string before = Executable();
  EXPECT_FALSE(WriteSetting("10", dialDefault));
  EXPECT_EQ(Executable(), before);
}

TEST_F(SettingsTest, AShortFileIsSearchedFromItsStart) {
  MakeExecutable(1000, {{100, "DATA0923"}});
  EXPECT_EQ(ReadSetting(SettingMarker("09"), 2), "23");
  MakeExecutable(100, {{10, "DATA0923"}});
  // The file can be read, so the answer is blanks and not the empty result of a missing file.
  EXPECT_EQ(ReadSetting(SettingMarker("09"), 2), "  ");  // shorter than one block
}

TEST_F(SettingsTest, AMissingExecutableCannotBeRead) {
  state.programPath = "C:\\WORK\\VELLOBOX.EXE";
  // An empty result, unlike blanks, tells that the file itself could not be read.
  EXPECT_FALSE(ReadSetting(SettingMarker("09"), 2));
  EXPECT_FALSE(WriteSetting("09", "22"));
  // A failed write must not create the file.
  EXPECT_FALSE(std::filesystem::exists(WorkFile("VELLOBOX.EXE")));
}

// Every way the new value can fail to reach the executable is answered as not kept, and the
// file stays byte for byte as it was, with no temporary file beside it.
TEST_F(SettingsTest, AWriteThatCannotBeKeptSaysSoAndLeavesTheFile) {
  using Fault = platform::ReplacementFault;
  struct Case {
    const char* name;
    std::optional<Fault> fault;
    bool unreadable;
  } cases[] = {
      {"disk full while writing", Fault{Fault::At::kWrite, Fault::Kind::kDiskFull, 100}, false},
      {"disk full at once", Fault{Fault::At::kCreate, Fault::Kind::kDiskFull, 0}, false},
      {"flush failing", Fault{Fault::At::kFlush, Fault::Kind::kIoError, 0}, false},
      {"rename failing", Fault{Fault::At::kRename, Fault::Kind::kIoError, 0}, false},
      {"executable unreadable", std::nullopt, true},
  };
  for (const Case& c : cases) {
    Boot({});
    InstallExecutable();
    state.programPath = "C:\\WORK\\VELLOBOX.EXE";
    const std::string before = Executable();
    // The wrapper can refuse to open files, while the replacement faults are set on the host disk
    // beneath it; each case uses one of the two.
    testing::FailingDisk failing(machine().hostDisk());
    failing.failOpen = c.unreadable;
    UseDisk(failing);
    machine().hostDisk().failReplacement(c.fault);
    EXPECT_FALSE(WriteSetting("09", "31")) << c.name;
    EXPECT_EQ(Executable(), before) << c.name;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(machine().workDirectory()))
      names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"VELLOBOX.EXE"}) << c.name;
  }
}

}  // namespace
}  // namespace vellobox

/*
 * Checks that CarrySettings brings the DATA09, DATA10 and DATA11 records of an older executable
 * into the one in C:\WORK. Each test puts a program in C:\WORK, builds an old copy beside it or
 * names one that is not there, and then reads the file in C:\WORK back. An empty answer means
 * there is nothing to report; otherwise the answer is the message for the user.
 */
#include "shell/settings_transfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/headless_test.h"

namespace vellobox {
namespace {

class SettingsTransferTest : public testing::HeadlessTest {
 protected:
  // The old copy in C:\WORK\OLD with its records changed as the options and the dialler write
  // them; the new one in C:\WORK with the built-in values.
  std::string OldCopy(bool withRecords = true) {
    std::filesystem::create_directory(WorkFile("OLD"));
    std::string bytes = ReadFile(VELLOBOX_EXE_PATH);
    if (withRecords) {
      Change(bytes, "DATA0911", "DATA0937");
      Change(bytes, "DATA10AT L3 M1 S11=75 H1 DT", "DATA10ATDT9,                ");
      Change(bytes, "DATA11AT H0", "DATA11ATZ  ");
    } else {
      // The replacement has the six characters of a marker, so nothing behind it moves.
      for (const char* marker : {"DATA09", "DATA10", "DATA11"}) Change(bytes, marker, "NOPE00");
    }
    const std::string path = WorkFile("OLD/VELLOBOX.EXE");
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Replaces the last occurrence of from. A failed ASSERT leaves only this function, so the caller
  // goes on with the bytes unchanged.
  static void Change(std::string& bytes, const std::string& from, const std::string& to) {
    const std::size_t at = bytes.rfind(from);
    ASSERT_NE(at, std::string::npos) << from;
    bytes.replace(at, from.size(), to);
  }
};

TEST_F(SettingsTransferTest, TheThreeRecordsOfTheOldCopyGoIntoTheNewOne) {
  InstallExecutable();
  const std::string old = OldCopy();
  EXPECT_EQ(CarrySettings(old), std::nullopt);
  const std::string copy = ReadFile(WorkFile("VELLOBOX.EXE"));
  EXPECT_EQ(copy.size(), ReadFile(VELLOBOX_EXE_PATH).size());
  EXPECT_NE(copy.find("DATA0937"), std::string::npos);
  EXPECT_NE(copy.find("DATA10ATDT9,"), std::string::npos);
  // The two spaces count: the old text was "AT H0", and carrying only "ATZ" would leave "H0"
  // behind it.
  EXPECT_NE(copy.find("DATA11ATZ  "), std::string::npos);
}

TEST_F(SettingsTransferTest, AnOldCopyWithoutRecordsChangesNothingAndAMissingOneIsSaid) {
  InstallExecutable();
  const std::string before = ReadFile(WorkFile("VELLOBOX.EXE"));
  // An old copy without records is no error: the answer is empty and the new file stays the same
  // byte for byte.
  EXPECT_EQ(CarrySettings(OldCopy(false)), std::nullopt);
  EXPECT_EQ(ReadFile(WorkFile("VELLOBOX.EXE")), before);
  const std::string missing = WorkFile("GONE/VELLOBOX.EXE");
  EXPECT_EQ(CarrySettings(missing), "\"" + missing + "\" not found.");
  EXPECT_EQ(ReadFile(WorkFile("VELLOBOX.EXE")), before);
}

TEST_F(SettingsTransferTest, ACopyThatCannotTakeTheRecordsIsSaid) {
  // A stripped copy has no records to write into.
  std::string stripped = ReadFile(VELLOBOX_EXE_PATH);
  for (const char* marker : {"DATA09", "DATA10", "DATA11"}) Change(stripped, marker, "NOPE00");
  std::ofstream(WorkFile("VELLOBOX.EXE"), std::ios::binary) << stripped;
  // The old copy is good here; the message names the file that was to be written, by its DOS path.
  EXPECT_EQ(CarrySettings(OldCopy()), "\"C:\\WORK\\VELLOBOX.EXE\" could not be written.");
  EXPECT_EQ(ReadFile(WorkFile("VELLOBOX.EXE")), stripped);
}

}  // namespace
}  // namespace vellobox

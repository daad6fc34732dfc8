// The safe replacement where a real write() fails part way: a child process whose files may
// not grow past a few kilobytes, as on a full disk. Every writer of the program goes through
// the replacement, and every one must see the failure and keep the old file whole.
#include "platform/host/safe_replacement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "platform/host/host_disk.h"
#include "platform/host/host_rescue.h"
#include "support/file_size_limit.h"
#include "support/scratch_directory.h"

namespace platform {
namespace {

using vellobox::testing::ScratchDirectory;
using vellobox::testing::WithFileSizeLimit;

constexpr std::size_t kRoom = 4096;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The file holds exactly these bytes; said briefly when not, for the contents are large.
::testing::AssertionResult holds(const std::string& path, const std::string& expected) {
  const std::string found = readAll(path);
  if (found == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << path << " holds " << found.size() << " bytes beginning \"" << found.substr(0, 20)
         << "\", not the " << expected.size() << " beginning \"" << expected.substr(0, 20) << "\"";
}

// Far more than the room, in more than one piece of the copy a patch makes.
std::string largeContents(char first) {
  std::string bytes(150'000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(first + i % 26);
  return bytes;
}

TEST(SafeReplacementOnAFullDisk, AFailedWriteIsReportedAndTheOldFileStaysWhole) {
  const std::string program = largeContents('A');
  const std::string newContents = largeContents('a');
  struct Case {
    const char* what;
    std::function<bool(HostDisk&, const std::string& dir)> failsAsItShould;
  } cases[] = {
      {"Save",
       [&](HostDisk& d, const std::string&) {
         return d.replaceFile("F.VLX", newContents).error == kDosWriteFault;
       }},
      {"Save as a new file",
       [&](HostDisk& d, const std::string&) {
         return d.replaceFile("NEW.VLX", newContents).error == kDosWriteFault;
       }},
      {"the settings writer",
       [](HostDisk& d, const std::string&) {
         return d.patchFile("VELLOBOX.EXE", 140'000, "DATA09").error == kDosWriteFault;
       }},
      {"the rescue file",
       [&](HostDisk& d, const std::string& dir) {
         return !HostRescue(d, dir, "").keep(newContents);
       }},
      {"--output",
       [&](HostDisk&, const std::string& dir) {
         std::string error;
         return !replaceHostFile(dir + "/F.VLX", newContents, error) && error == "File too large";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScratchDirectory dir("safe-replacement-test");
    writeAll(dir.file("F.VLX"), "old contents");
    writeAll(dir.file("VELLOBOX.EXE"), program);
    const std::string root = dir.path();
    const int answer = WithFileSizeLimit(kRoom, [&] {
      HostDisk disk({{'C', root}}, root, [] { return LocalMicros{0}; });
      return c.failsAsItShould(disk, root) ? 0 : 1;
    });
    EXPECT_EQ(answer, 0) << "the failure was not reported as it should be";
    EXPECT_TRUE(holds(dir.file("F.VLX"), "old contents"));
    EXPECT_TRUE(holds(dir.file("VELLOBOX.EXE"), program));
    // No temporary file is left, and a new file that failed is not there at all.
    EXPECT_EQ(dir.names(), (std::set<std::string>{"F.VLX", "VELLOBOX.EXE"}));
  }

  // With room enough the same replacement goes through: it was the room that stopped it.
  const ScratchDirectory dir("safe-replacement-test");
  writeAll(dir.file("F.VLX"), "old contents");
  const int answer = WithFileSizeLimit(2 * newContents.size(), [&] {
    std::string error;
    return replaceHostFile(dir.file("F.VLX"), newContents, error) ? 0 : 1;
  });
  EXPECT_EQ(answer, 0);
  EXPECT_TRUE(holds(dir.file("F.VLX"), newContents));
}

}  // namespace
}  // namespace platform

// A program run beside the running one, as the screen program runs the exchange program for a
// file named at start: what it writes on both streams, however much, and its status.
#include "platform/host/hand_over.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace platform {
namespace {

// A shell set beside the test program under a name of this process's own, for as long as the
// test runs.
class BesideShell {
 public:
  BesideShell()
      : name_("beside-sh-" + std::to_string(getpid())),
        path_(std::filesystem::canonical("/proc/self/exe").parent_path() / name_) {
    std::filesystem::create_symlink("/bin/sh", path_);
  }
  ~BesideShell() { std::filesystem::remove(path_); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::filesystem::path path_;
};

TEST(RunBesideTest, BothStreamsComeWholeAndTheStatusWithThem) {
  const BesideShell shell;
  // More than a pipe holds on each stream, written in turns: a reader that waited for one
  // stream to end before reading the other would wait for good.
  const BesideRun run = runBeside(
      shell.name(), {"-c",
                     "i=0; while [ $i -lt 10000 ]; do echo out-line-$i; echo err-line-$i >&2; "
                     "i=$((i+1)); done; read nothing; exit 3"});
  EXPECT_EQ(run.failure, "");
  EXPECT_EQ(run.status, 3);
  std::string out, err;
  for (int i = 0; i < 10000; ++i) {
    out += "out-line-" + std::to_string(i) + "\n";
    err += "err-line-" + std::to_string(i) + "\n";
  }
  EXPECT_EQ(run.out, out);
  EXPECT_EQ(run.err, err);
}

TEST(RunBesideTest, AProgramThatIsNotThereSaysSo) {
  const BesideRun run = runBeside("no-such-program-beside", {});
  EXPECT_EQ(run.status, -1);
  EXPECT_NE(run.failure.find("no-such-program-beside: No such file or directory"),
            std::string::npos)
      << run.failure;
}

}  // namespace
}  // namespace platform

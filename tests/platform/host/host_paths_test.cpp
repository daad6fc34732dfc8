/*
 * Pins down the results of the host path helpers, from purely textual rewriting to resolution
 * against a real directory tree. The text cases use fixed strings and need no files, apart from a
 * check against the process's current directory. The link cases run on a fixture that builds a
 * fresh tree before each test and compares results with its resolved root.
 */
#include "platform/host/host_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/scratch_directory.h"

namespace platform {
namespace {

// Excess ".." steps stop at the root of an absolute path but are kept in a relative one: in
// "a/../.." the first ".." cancels "a" and the second remains. Names such as "..c" and "..." are
// ordinary.
TEST(HostPathsTest, NormalFormIsLexical) {
  const struct {
    const char* path;
    const char* normal;
  } cases[] = {
      {"/", "/"},
      {"", "."},
      {".", "."},
      {"//a///b//", "/a/b"},
      {"/a/./b/.", "/a/b"},
      {"/a/b/../c", "/a/c"},
      {"/a/b/../../..", "/"},
      {"/../a", "/a"},
      {"a/../..", ".."},
      {"../a/./b/", "../a/b"},
      {"a/b/..", "a"},
      {"a/..", "."},
      {"/a.b/..c/...", "/a.b/..c/..."},
  };
  for (const auto& c : cases) EXPECT_EQ(normalPath(c.path), c.normal) << c.path;
}

TEST(HostPathsTest, AbsoluteFromABaseOrTheCurrentDirectory) {
  EXPECT_EQ(absolutePath("x/../y", "/base/dir"), "/base/dir/y");
  EXPECT_EQ(absolutePath("../../..", "/base/dir"), "/");
  EXPECT_EQ(absolutePath("/other//z/", "/base/dir"), "/other/z");
  EXPECT_EQ(absolutePath("", "/base/dir"), "/base/dir");
  // With a null buffer, getcwd allocates the result, so it is copied into a string and then freed.
  char* here = getcwd(nullptr, 0);
  ASSERT_NE(here, nullptr);
  const std::string current = here;
  std::free(here);
  EXPECT_EQ(absolutePath("."), normalPath(current));
  EXPECT_EQ(absolutePath("sub/./file"), normalPath(current + "/sub/file"));
}

// A real directory tree with a link in it: the real path follows the link, and the weak form
// follows it as far as the path exists.
class HostPathsTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary directory may itself be reached through a link.
    root_ = *realPath(scratch_.path());
    ASSERT_EQ(mkdir((root_ + "/real").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root_ + "/real/inner").c_str(), 0700), 0);
    // The relative target "real" is resolved from the directory holding the link, not from the
    // current directory.
    ASSERT_EQ(symlink("real", (root_ + "/link").c_str()), 0);
  }
  const vellobox::testing::ScratchDirectory scratch_{"host-paths-test"};
  std::string root_;
};

TEST_F(HostPathsTreeTest, RealPathsFollowLinks) {
  EXPECT_EQ(realPath(root_ + "/link/inner"), root_ + "/real/inner");
  // The link is followed before ".." applies, giving "/real"; cancelling names as text would give
  // "/link".
  EXPECT_EQ(realPath(root_ + "/link/inner/../"), root_ + "/real");
  EXPECT_EQ(realPath(root_ + "/link/missing"), std::nullopt);
  EXPECT_EQ(weaklyRealPath(root_ + "/link/inner"), root_ + "/real/inner");
  EXPECT_EQ(weaklyRealPath(root_ + "/link/missing/deeper/"), root_ + "/real/missing/deeper");
  // The missing "gone" is cancelled by "..", and the link after it must still be followed.
  EXPECT_EQ(weaklyRealPath(root_ + "/gone/../link/x"), root_ + "/real/x");
  EXPECT_EQ(weaklyRealPath("/"), "/");
}

TEST(HostPathsTest, NamesBelowARoot) {
  using Names = std::optional<std::vector<std::string>>;
  // An empty list means the path is the root itself, while nullopt means it lies outside.
  EXPECT_EQ(namesBelow("/", "/"), Names(std::vector<std::string>{}));
  EXPECT_EQ(namesBelow("/", "/tmp/a"), (Names{{"tmp", "a"}}));
  EXPECT_EQ(namesBelow("/srv/data", "/srv/data"), Names(std::vector<std::string>{}));
  EXPECT_EQ(namesBelow("/srv/data", "/srv/data/x/y"), (Names{{"x", "y"}}));
  // A name that only starts like the root is beside it, not in it.
  EXPECT_EQ(namesBelow("/srv/data", "/srv/database"), std::nullopt);
  EXPECT_EQ(namesBelow("/srv/data", "/srv"), std::nullopt);
  EXPECT_EQ(namesBelow("/srv/data", "/other"), std::nullopt);
}

TEST(HostPathsTest, LastNameSplitOff) {
  EXPECT_EQ(splitLastName("/a/b/file.txt"), (PathSplit{"/a/b", "file.txt"}));
  EXPECT_EQ(splitLastName("/file"), (PathSplit{"/", "file"}));
  EXPECT_EQ(splitLastName("file"), (PathSplit{".", "file"}));
  // The split does not normalize, so ".." comes back as a plain last name.
  EXPECT_EQ(splitLastName("/a/.."), (PathSplit{"/a", ".."}));
}

}  // namespace
}  // namespace platform

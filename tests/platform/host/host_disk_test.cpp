/*
 * Exercises HostDisk, which shows host directories to a DOS program as drives with upper-case 8.3
 * names. The fixture builds a temporary tree, maps it as C: with WORK current, and drives the
 * disk's clock from a field. Tests change the tree directly, as another program would, act through
 * the disk, then compare both views. They run from names and searches over drives, handles and
 * stamps to file replacement under injected faults, and last to host paths turned into DOS form.
 * Checks that depend on permissions run in a forked child, because root ignores permission bits.
 */
#include "platform/host/host_disk.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/directory_watch.h"
#include "support/scratch_directory.h"

// The spawned program at the end of the tests is given this environment.
extern char** environ;

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
// 1994-09-30 10:15:37.25 on the DOS clock: an odd second, to show the two-second resolution.
const LocalMicros kDosTime =
    (daysFromCivil(1994, 9, 30) * 86'400LL + (10 * 60 + 15) * 60 + 37) * kMicrosPerSecond + 250'000;
// A packed DOS date holds the years since 1980 from bit 9, the month from bit 5 and the day below:
// 14, 9 and 30 give 7168 + 288 + 30 = 7486.
constexpr std::uint16_t kDosDate1994 = (14 << 9) | (9 << 5) | 30;
// A packed DOS time holds the hour from bit 11, the minute from bit 5 and half the seconds below.
// Second 37 is shown as 36, stored as 18: 20480 + 480 + 18 = 20978.
constexpr std::uint16_t kDosTime1994 = (10 << 11) | (15 << 5) | (36 / 2);

// Serves as both uid and gid of the child; files made by the tests belong to another user, so the
// bits for others apply to it.
constexpr uid_t kNobody = 65534;

using vellobox::testing::RemoveTree;
using vellobox::testing::ScratchDirectory;

// Runs checks in a child process as a user who can write only what is open to everybody: as
// root, which writes whatever it likes, the child drops to uid and gid 65534 first. Answers the
// child's exit code: 0 when every check held, else the number of the first one that failed.
int asUnprivileged(const std::function<int()>& checks) {
  // A failed gtest check in the child would be recorded only in the child's memory, so the checks
  // answer a number and the parent does the asserting.
  const pid_t pid = fork();
  if (pid == 0) {
    // Groups and gid have to go before the uid: once setuid has given root away, the other two
    // calls would be refused. Exit code 99 marks a failed drop, so checks should not use that
    // number themselves.
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(99);
    // Leaves without running exit handlers or flushing the copied stdio buffers, and without
    // returning into the test as a second process. An exit code keeps eight bits, so the numbers
    // of the checks must lie between 1 and 255.
    _exit(checks());
  }
  int status = 0;
  // The negative answers cannot be mistaken for a check: -1 means that the child could not be made
  // or waited for, -2 below that it ended by a signal. Callers expecting 0 fail on both.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// gtest builds a new fixture for each test, so the tree, the clock and the disk start afresh and
// no test sees the files of another.
class HostDiskTest : public ::testing::Test {
 protected:
  // Reads scratch_ while initializing root_, which works because scratch_ is declared first;
  // swapping the two fields would read an object not yet built.
  HostDiskTest() : root_(scratch_.path()) {
    fs::create_directory(root_ + "/WORK");
    // Reachable for the unprivileged child of some tests.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  }
  // The disk goes before the trees it was given.
  ~HostDiskTest() override { disk_.reset(); }

  // Drive C: at the temporary root with WORK current; the DOS clock shows now_.
  HostDisk& disk() {
    // Made at first use, so a test can put files in place before the disk starts, or assign disk_
    // a differently mapped one that later calls then use.
    if (!disk_) disk_ = makeDisk({{'C', root_}}, root_ + "/WORK");
    return *disk_;
  }
  // The clock function reads now_ through the fixture at each call, so moving now_ moves the time
  // of disks already made. For the same reason no disk may outlive the fixture.
  std::unique_ptr<HostDisk> makeDisk(std::vector<DriveMapping> drives, std::string start) {
    return std::make_unique<HostDisk>(std::move(drives), std::move(start), [this] { return now_; });
  }
  // Gives a second temporary tree outside root_, for another drive or for paths on no drive. The
  // tree stays until the fixture goes, though only its path is handed out.
  std::string extraTree() { return extraTrees_.emplace_back("disk-test").path(); }

  // Joins without normalizing: an empty name gives the root with a slash at its end.
  std::string host(const std::string& relative) const { return root_ + "/" + relative; }
  // Writes behind the disk's back, making missing parent directories and replacing what the file
  // held. The unnamed stream closes at the end of its statement, so the bytes are in the file
  // before the next step looks.
  void put(const std::string& relative, std::string_view contents) const {
    fs::create_directories(fs::path(host(relative)).parent_path());
    std::ofstream(host(relative), std::ios::binary) << contents;
  }
  // A file that cannot be opened reads as empty, so a comparison with an empty string does not
  // prove that the file exists; tests that care also look at hostNames.
  std::string contents(const std::string& relative) const {
    std::ifstream in(host(relative), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Lists the real names, hidden and temporary ones included, which is how tests show that nothing
  // was left behind. Sorting is needed since the iterator promises no order; it goes by bytes, so
  // NEW.VLX comes before friends.vlx.
  std::vector<std::string> hostNames(const std::string& relative) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(host(relative)))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Turns a failed open into text such as "<error 2>", so a comparison shows the error instead of
  // an empty string. Reads at most 1 MiB, and closes the handle so that repeated calls do not use
  // up the handles.
  std::string readAll(std::string_view dosPath) {
    const DosResult<int> h = disk().openFile(dosPath, OpenMode::kRead);
    if (!h.ok()) return "<error " + std::to_string(h.error) + ">";
    const std::string bytes = disk().readFile(h.value, 1 << 20).value;
    disk().closeFile(h.value);
    return bytes;
  }
  // Runs a search to its end, keeping the disk's order. findNext takes no argument: the disk
  // itself holds the search, so a findFirst made in between would replace the one being followed.
  // The error that ends the loop is dropped.
  std::vector<FindEntry> findAll(std::string_view pattern, std::uint8_t attributes) {
    std::vector<FindEntry> entries;
    for (DosResult<FindEntry> e = disk().findFirst(pattern, attributes); e.ok();
         e = disk().findNext())
      entries.push_back(e.value);
    return entries;
  }
  // Keeps the order of the search, so comparing with a list checks order as well as names. A
  // search that fails outright gives the same empty list as one that finds nothing.
  std::vector<std::string> namesFound(std::string_view pattern, std::uint8_t attributes) {
    std::vector<std::string> names;
    for (const FindEntry& e : findAll(pattern, attributes)) names.push_back(e.name);
    return names;
  }

  const ScratchDirectory scratch_{"disk-test"};
  const std::string root_;
  // Tests add to it to let DOS time pass; file stamps are then expected to follow it instead of
  // the host's clock.
  LocalMicros now_ = kDosTime;
  // Empty until disk() is first called, or until a test assigns or resets it to start a new run on
  // the same tree.
  std::unique_ptr<HostDisk> disk_;
  // A deque, because adding at its end leaves the elements in place. Declared after disk_, it
  // would be destroyed before it, hence the explicit reset in the destructor.
  std::deque<ScratchDirectory> extraTrees_;
};

// ---------------------------------------------------------------------------------------------
// Name view

TEST_F(HostDiskTest, HostNamesShowAsUpperCaseNamesOrAliases) {
  struct Row {
    const char* host;
    const char* dos;
  };
  // Names that fit 8.3 are only upper-cased. Others get up to six characters of the base, a tilde
  // and a number, and at most three of the extension: spaces are dropped, + becomes an underscore,
  // and only the last dot starts an extension. The two names beginning with longfi share a stem,
  // so the one sorting first, longfilename, takes 1 and longfilestuff takes 2.
  const Row rows[] = {
      {"friends.vlx", "FRIENDS.VLX"},
      {"README", "README"},
      {"MixedCa.Se", "MIXEDCA.SE"},
      {"longfilename.txt", "LONGFI~1.TXT"},
      {"longfilestuff.txt", "LONGFI~2.TXT"},
      {"my file.vlx", "MYFILE~1.VLX"},
      {"a+b.c", "A_B~1.C"},
      {"archive.tar.gz", "ARCHIV~1.GZ"},
      {"page.html", "PAGE~1.HTM"},
      {"data.", "DATA~1"},
      {".profile", "PROFIL~1"},
      {"ninechars", "NINECH~1"},
  };
  // Each file holds its own host name, so what is read back tells which host file a DOS name led
  // to.
  for (const Row& row : rows) put(std::string("WORK/") + row.host, row.host);

  std::vector<std::string> expected;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.host);
    expected.push_back(row.dos);
    // Found and opened by the DOS name, in any case.
    const DosResult<FindEntry> found =
        disk().findFirst(std::string("C:\\WORK\\") + row.dos, kAttrHidden);
    // The search asks for hidden entries because .profile, with its leading dot, counts as hidden
    // and would be missed otherwise.
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(found.value.name, row.dos);
    EXPECT_EQ(readAll(row.dos), row.host);
    std::string lower = row.dos;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    EXPECT_EQ(readAll(lower), row.host);
  }
  // Searches answer in the order of the DOS names, not of the host names, so the expected list is
  // sorted after translation.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesFound("*.*", kAttrHidden), expected);
}

TEST_F(HostDiskTest, NameEqualButForCaseGetsAnAlias) {
  // Needs a host file system that tells upper from lower case. Capital F sorts before small f in
  // bytes, so Friends.VLX takes the plain name and friends.vlx the alias.
  put("WORK/Friends.VLX", "first");
  put("WORK/friends.vlx", "second");
  // The plain name comes first since S sorts before the tilde.
  EXPECT_EQ(namesFound("*.*", 0), (std::vector<std::string>{"FRIENDS.VLX", "FRIEND~1.VLX"}));
  EXPECT_EQ(readAll("FRIENDS.VLX"), "first");
  EXPECT_EQ(readAll("friend~1.vlx"), "second");
}

TEST_F(HostDiskTest, AliasesStayForTheRun) {
  put("WORK/longfilename.txt", "n");
  // This search hands out the alias; the steps that follow depend on its having been shown once.
  EXPECT_EQ(namesFound("*.*", 0), (std::vector<std::string>{"LONGFI~1.TXT"}));
  // A new name that sorts first does not take the alias of the one already shown.
  put("WORK/longfile-a.txt", "a");
  // A host name that already looks like an alias is a valid 8.3 name and is shown as it stands;
  // generated numbers have to keep clear of it.
  put("WORK/LONGFI~9.TXT", "own");
  EXPECT_EQ(namesFound("*.*", 0),
            (std::vector<std::string>{"LONGFI~1.TXT", "LONGFI~2.TXT", "LONGFI~9.TXT"}));
  // In a fresh listing longfile-a.txt would come first, as the hyphen sorts before n. The contents
  // show that number 1 still belongs to the older file.
  EXPECT_EQ(readAll("LONGFI~1.TXT"), "n");
  EXPECT_EQ(readAll("LONGFI~2.TXT"), "a");
  EXPECT_EQ(readAll("LONGFI~9.TXT"), "own");
  // A name that is gone gives its alias up.
  fs::remove(host("WORK/longfilename.txt"));
  // The freed number is not passed on at once: LONGFI~2.TXT goes on naming the same file, so a
  // name the program holds does not change its meaning.
  EXPECT_EQ(disk().openFile("LONGFI~1.TXT", OpenMode::kRead).error, kDosFileNotFound);
  EXPECT_EQ(readAll("LONGFI~2.TXT"), "a");
}

// A directory unchanged for a while is not listed again; any change to it is seen at the next
// search all the same. (Here "a while" is cut to 50 ms, and each step waits past it, so that
// every search but the first may use the listing before it.)
TEST_F(HostDiskTest, ListingsFollowEveryChangeOfTheirDirectory) {
  disk().trustListingsAfter(std::chrono::milliseconds(50));
  // 80 ms is past the 50 ms set above, so a listing taken after it may be kept and used for the
  // next search.
  const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(80)); };
  put("WORK/A.VLX", "a");
  settle();
  EXPECT_EQ(namesFound("*.*", 0), (std::vector<std::string>{"A.VLX"}));
  // Repeats the search with nothing changed, the case in which the earlier listing may answer.
  EXPECT_EQ(namesFound("*.*", 0), (std::vector<std::string>{"A.VLX"}));
  put("WORK/B.VLX", "b");
  // No wait comes before this search: a kept listing would still show A.VLX alone, so the new file
  // proves that the change was noticed.
  EXPECT_EQ(namesFound("*.*", 0), (std::vector<std::string>{"A.VLX", "B.VLX"}));
  settle();
  EXPECT_EQ(namesFound("*.*", 0), (std::vector<std::string>{"A.VLX", "B.VLX"}));
  fs::remove(host("WORK/A.VLX"));
  EXPECT_EQ(namesFound("*.*", 0), (std::vector<std::string>{"B.VLX"}));
  settle();
  EXPECT_EQ(namesFound("*.*", 0), (std::vector<std::string>{"B.VLX"}));
  // A change that puts the directory's time back is seen by its change time.
  const auto time = fs::last_write_time(host("WORK"));
  // Adding the file moves the directory's modification time, and the next line sets it back.
  // Setting a time itself moves the change time, which a program cannot set, so the change still
  // shows there.
  put("WORK/C.VLX", "c");
  fs::last_write_time(host("WORK"), time);
  EXPECT_EQ(namesFound("*.*", 0), (std::vector<std::string>{"B.VLX", "C.VLX"}));
  // The directory swapped for another of the same name.
  settle();
  // Takes a listing that may be kept, so that the swap below has something stale to be confused
  // with.
  EXPECT_EQ(namesFound("*.*", 0), (std::vector<std::string>{"B.VLX", "C.VLX"}));
  // After the rename, put makes a new WORK. The path is the same but the directory is another one,
  // and a listing kept by path alone would still show B and C.
  fs::rename(host("WORK"), host("OLDWORK"));
  put("WORK/D.VLX", "d");
  EXPECT_EQ(namesFound("*.*", 0), (std::vector<std::string>{"D.VLX"}));
}

// With the wait as the program has it, a directory whose stamps have steps below the second
// may have its listing kept a short while after a change; changes that come right after each
// other, within one step of the stamps' clock, are each seen all the same.
TEST_F(HostDiskTest, ListingsFollowChangesInQuickSuccession) {
  std::vector<std::string> expected;
  // Each file is added right after the search for the one before, so two changes may carry the
  // same stamp; a comparison of stamps alone would then miss the later one.
  for (const char* name : {"A.VLX", "B.VLX", "C.VLX", "D.VLX"}) {
    put(std::string("WORK/") + name, "x");
    expected.push_back(name);
    EXPECT_EQ(namesFound("*.*", 0), expected) << "after " << name;
  }
  // Lets the stamps grow old, so that the search that follows may leave behind a listing that is
  // kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(namesFound("*.*", 0), expected);
  // Two changes with no search between them: the next one has to show both the missing and the
  // added name.
  fs::remove(host("WORK/A.VLX"));
  put("WORK/E.VLX", "e");
  EXPECT_EQ(namesFound("*.*", 0), (std::vector<std::string>{"B.VLX", "C.VLX", "D.VLX", "E.VLX"}));
}

// A directory the program has saved into is not listed again for the program's own change,
// and what another program does there at once after it, well within a step of the stamps'
// clock, shows at the next search all the same: names that come, go and are renamed, a
// directory made, and new long names with the aliases a listing gives them.
TEST_F(HostDiskTest, ADirectorySavedIntoFollowsOtherProgramsWithoutBeingListedAgain) {
  put("WORK/A.VLX", "a");
  put("WORK/B.VLX", "b");
  // Ages the directory first, so the search that follows gives a listing that the save can build
  // on.
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(namesFound("*.*", 0), (std::vector<std::string>{"A.VLX", "B.VLX"}));
  // The disk's own change: the listing is expected to stay in use after it, as the count near the
  // end of the test demands.
  ASSERT_TRUE(disk().replaceFile("A.VLX", "new").ok());
  EXPECT_EQ(namesFound("*.*", 0), (std::vector<std::string>{"A.VLX", "B.VLX"}));
  // From here the tree is changed through the host, not through the disk, so the disk must learn
  // of each step by itself.
  put("WORK/C.VLX", "c");
  fs::remove(host("WORK/B.VLX"));
  // One name came and one went since the save, and both must show without a pause.
  EXPECT_EQ(namesFound("*.*", 0), (std::vector<std::string>{"A.VLX", "C.VLX"}));
  // Renaming something that came only after the listing checks that the view follows its own
  // updated state and not just the names first listed.
  fs::rename(host("WORK/C.VLX"), host("WORK/D.VLX"));
  fs::create_directory(host("WORK/SUB"));
  put("WORK/longfilename.txt", "n");
  put("WORK/longfile-a.txt", "a");
  const std::vector<std::string> names = {"A.VLX", "D.VLX", "LONGFI~1.TXT", "LONGFI~2.TXT", "SUB"};
  EXPECT_EQ(namesFound("*.*", kAttrDirectory), names);
  // Both long names are new at this search, so their aliases follow sorted order: longfile-a.txt
  // sorts first and gets 1, unlike a file that joins one already shown.
  EXPECT_EQ(readAll("LONGFI~1.TXT"), "a");
  EXPECT_EQ(readAll("A.VLX"), "new");
  // A disk of its own lists the directory afresh and names it alike.
  const std::unique_ptr<HostDisk> fresh = makeDisk({{'C', root_}}, root_ + "/WORK");
  // Searches on the second disk cannot go through namesFound, which uses the fixture's own disk,
  // so the loop is written out.
  std::vector<std::string> listed;
  for (DosResult<FindEntry> e = fresh->findFirst("*.*", kAttrDirectory); e.ok();
       e = fresh->findNext())
    listed.push_back(e.value.name);
  EXPECT_EQ(listed, names);
  // The count is demanded only where the check on this directory answers yes; elsewhere the disk
  // may list again, and only the names have to be right.
  if (DirectoryWatch::changesPassThisKernel(host("WORK"))) {
    EXPECT_EQ(disk().listingsOf(host("WORK")), 1);
  }
}

// The view of a directory saved into is the directory's that its path leads to now, when the
// directory or one above it was moved away and another put in its place.
TEST_F(HostDiskTest, ADirectorySavedIntoAndSwappedForAnotherShowsTheOther) {
  // The second row moves the parent, so DEEP itself keeps its identity and stamps while its path
  // comes to lead elsewhere.
  struct Case {
    const char* what;
    const char* moved;
    const char* movedTo;
  } cases[] = {
      {"the directory itself", "TOP/DEEP", "TOP/OLDDEEP"},
      {"the directory above it", "TOP", "OLDTOP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("TOP/DEEP/F.VLX", "f");
    // The save makes the disk keep a view of DEEP, which is what could go stale when the path
    // changes hands.
    ASSERT_TRUE(disk().replaceFile("C:\\TOP\\DEEP\\F.VLX", "new").ok());
    EXPECT_EQ(namesFound("C:\\TOP\\DEEP\\*.*", 0), std::vector<std::string>{"F.VLX"});
    fs::rename(host(c.moved), host(c.movedTo));
    // Builds a new TOP/DEEP with one other file. Seeing F.VLX afterwards would mean that the view
    // followed the moved directory instead of the path.
    put("TOP/DEEP/G.VLX", "g");
    EXPECT_EQ(namesFound("C:\\TOP\\DEEP\\*.*", 0), std::vector<std::string>{"G.VLX"});
    // Clears both trees for the next row. In the first row OLDDEEP lies inside TOP and is gone
    // already, so the second call meets a missing path.
    RemoveTree(host("TOP"));
    RemoveTree(host(c.movedTo));
  }
}

TEST_F(HostDiskTest, DirectoriesAreReachedByTheirAliases) {
  fs::create_directories(host("WORK/my documents/old letters"));
  // A relative path in lower case with an alias at each level: each part has to be looked up in
  // the directory that the part before it led to.
  ASSERT_TRUE(disk().changeDirectory("mydocu~1\\oldlet~1").ok());
  EXPECT_EQ(disk().currentDirectory(0).value, "WORK\\MYDOCU~1\\OLDLET~1");
  // The way back: the aliases stand for the directories with spaces in their names, and "C:."
  // names the current directory of the drive.
  EXPECT_EQ(disk().hostPath("C:."), host("WORK/my documents/old letters"));
}

TEST_F(HostDiskTest, FilesTheProgramMakesGetTheUpperCaseName) {
  put("WORK/friends.vlx", "old");
  const DosResult<int> made = disk().createFile("C:\\WORK\\new.vlx");
  ASSERT_TRUE(made.ok());
  disk().closeFile(made.value);
  // Replacing a name that does not exist makes the file, and under its upper-case name, just as
  // creating does.
  ASSERT_TRUE(disk().replaceFile("fresh.vlx", "x").ok());
  // Creating a name that exists truncates that file rather than adding another.
  const DosResult<int> again = disk().createFile("FRIENDS.VLX");
  // FRIENDS.VLX already stands for friends.vlx, so the host must end with three files and the old
  // spelling, not with a fourth in capitals.
  ASSERT_TRUE(again.ok());
  disk().closeFile(again.value);
  EXPECT_EQ(hostNames("WORK"), (std::vector<std::string>{"FRESH.VLX", "NEW.VLX", "friends.vlx"}));
  EXPECT_EQ(contents("WORK/friends.vlx"), "");
  EXPECT_EQ(namesFound("*.VLX", 0),
            (std::vector<std::string>{"FRESH.VLX", "FRIENDS.VLX", "NEW.VLX"}));
}

// ---------------------------------------------------------------------------------------------
// Find first and next

// The wildcards themselves are tables of their own (dos_names_test); here a search applies
// them to the DOS names of one directory, aliases included.
TEST_F(HostDiskTest, SearchesMatchPatternsAgainstTheDosNames) {
  // One name needs an alias: Friendly Faces.vlx becomes FRIEND~1.VLX, which the patterns have to
  // match in place of the long name.
  for (const char* name : {"friends.vlx", "README", "notes.txt", "Friendly Faces.vlx", "f.v"})
    put(std::string("WORK/") + name, "");
  struct Row {
    const char* pattern;
    std::vector<std::string> found;
  };
  // FRIEND?.* finds FRIENDS, with one letter more, but not FRIEND~1, with two. "*." finds only
  // names without an extension. "MY FILE.*" finds nothing, as no file here has such a name.
  const Row rows[] = {
      {"*.*", {"F.V", "FRIENDS.VLX", "FRIEND~1.VLX", "NOTES.TXT", "README"}},
      {"*.VLX", {"FRIENDS.VLX", "FRIEND~1.VLX"}},
      {"F*.V*", {"F.V", "FRIENDS.VLX", "FRIEND~1.VLX"}},
      {"FRIEND?.*", {"FRIENDS.VLX"}},
      {"*.", {"README"}},
      {"friend~1.vlx", {"FRIEND~1.VLX"}},
      {"C:\\WORK\\N*.TXT", {"NOTES.TXT"}},
      {"*.DOC", {}},
      {"MY FILE.*", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pattern);
    EXPECT_EQ(namesFound(row.pattern, 0), row.found);
    // A search without a match fails at once as "file not found" and does not succeed with an
    // empty result.
    EXPECT_EQ(disk().findFirst(row.pattern, 0).error,
              row.found.empty() ? kDosFileNotFound : kDosOk);
  }
}

TEST_F(HostDiskTest, AttributesDecideWhatIsFound) {
  // Puts side by side a plain and a hidden file, a plain and a hidden directory, links to a file,
  // to a directory and to nothing, and a pipe. Links that lead somewhere are shown as what they
  // lead to.
  put("WORK/file.txt", "hello");
  put("WORK/.hidden", "h");
  fs::create_directory(host("WORK/DATA"));
  fs::create_directory(host("WORK/.config"));
  fs::create_symlink("file.txt", host("WORK/alias.txt"));
  fs::create_directory_symlink("DATA", host("WORK/LINKDIR"));
  fs::create_symlink("nowhere", host("WORK/broken"));
  ASSERT_EQ(mkfifo(host("WORK/pipe").c_str(), 0644), 0);

  // Pairs each name with its attribute number: 16 for a directory, 2 for hidden, 18 for both.
  const auto attributesOf = [this](std::uint8_t search) {
    std::vector<std::pair<std::string, int>> seen;
    for (const FindEntry& e : findAll("*.*", search)) seen.emplace_back(e.name, e.attributes);
    return seen;
  };
  using Seen = std::vector<std::pair<std::string, int>>;
  // With no attribute asked for, hidden entries and directories are left out.
  EXPECT_EQ(attributesOf(0), (Seen{{"ALIAS.TXT", 0}, {"FILE.TXT", 0}}));
  // Asking for directories adds them to the plain files and does not replace the files. The hidden
  // .config stays out, as its hidden bit was not asked for.
  EXPECT_EQ(attributesOf(kAttrDirectory),
            (Seen{{"ALIAS.TXT", 0}, {"DATA", 16}, {"FILE.TXT", 0}, {"LINKDIR", 16}}));
  EXPECT_EQ(attributesOf(kAttrHidden), (Seen{{"ALIAS.TXT", 0}, {"FILE.TXT", 0}, {"HIDDEN~1", 2}}));
  // CONFIG~1 needs both bits in the search, so it appears here alone; the searches with just one
  // of them leave it out.
  EXPECT_EQ(attributesOf(kAttrHidden | kAttrSystem | kAttrDirectory), (Seen{{"ALIAS.TXT", 0},
                                                                            {"CONFIG~1", 18},
                                                                            {"DATA", 16},
                                                                            {"FILE.TXT", 0},
                                                                            {"HIDDEN~1", 2},
                                                                            {"LINKDIR", 16}}));
  // A pipe, or a link to nothing, is not a file: it can neither be found nor opened.
  EXPECT_EQ(disk().findFirst("PIPE", 0x37).error, kDosFileNotFound);
  // 0x37 asks for each DOS attribute but the volume label, so the pipe and the broken link are not
  // merely filtered out by attribute.
  EXPECT_EQ(disk().findFirst("BROKEN", 0x37).error, kDosFileNotFound);
  EXPECT_EQ(disk().openFile("PIPE", OpenMode::kRead).error, kDosFileNotFound);
  // The name is taken on the host by something that is no file, so creating answers "access
  // denied" where opening answers "not found".
  EXPECT_EQ(disk().createFile("PIPE").error, kDosAccessDenied);
}

TEST_F(HostDiskTest, EntriesCarrySizeAndStampInNameOrder) {
  // Written out of order, and Mid.txt would come first in byte order of the host names, since a
  // capital M sorts before a small a. The expected order therefore shows that DOS names are
  // compared.
  put("WORK/zeta.txt", "1234567");
  put("WORK/alpha.txt", "");
  put("WORK/Mid.txt", "12");
  // 1999-12-31 23:59:58 local time.
  tm local{};
  // tm counts years from 1900 and months from 0, so 99 and 11 are December 1999. With tm_isdst at
  // -1, mktime finds out itself whether summer time held.
  local.tm_year = 99;
  local.tm_mon = 11;
  local.tm_mday = 31;
  local.tm_hour = 23;
  local.tm_min = 59;
  local.tm_sec = 58;
  local.tm_isdst = -1;
  // The first entry leaves the access time alone; the second sets the modification time, the one
  // that entries show.
  const timespec times[2] = {{0, UTIME_OMIT}, {mktime(&local), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, host("WORK/zeta.txt").c_str(), times, 0), 0);

  const std::vector<FindEntry> entries = findAll("*.TXT", 0);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "ALPHA.TXT");
  EXPECT_EQ(entries[1].name, "MID.TXT");
  EXPECT_EQ(entries[2].name, "ZETA.TXT");
  EXPECT_EQ(entries[0].size, 0u);
  EXPECT_EQ(entries[1].size, 2u);
  EXPECT_EQ(entries[2].size, 7u);
  // Years count from 1980, so 1999 is 19, and second 58 is stored as 29 in the line that follows.
  EXPECT_EQ(entries[2].date, (19 << 9) | (12 << 5) | 31);
  EXPECT_EQ(entries[2].time, (23 << 11) | (59 << 5) | 29);
}

TEST_F(HostDiskTest, SearchEndsAndFailsWithDosErrors) {
  put("WORK/one.txt", "");
  ASSERT_TRUE(disk().findFirst("*.TXT", 0).ok());
  // Asked twice, since running past the end has to give the same answer again and not start over.
  EXPECT_EQ(disk().findNext().error, kDosNoMoreFiles);
  EXPECT_EQ(disk().findNext().error, kDosNoMoreFiles);
  EXPECT_EQ(disk().findFirst("*.VLX", 0).error, kDosFileNotFound);
  // The failed findFirst must not leave the earlier *.TXT search in place for findNext to go on
  // with.
  EXPECT_EQ(disk().findNext().error, kDosNoMoreFiles);
  EXPECT_EQ(disk().findFirst("C:\\NOWHERE\\*.*", 0).error, kDosPathNotFound);
  // A file in the place of a directory is an error of the path, as is a missing directory or an
  // unmapped drive; "file not found" is kept for a good path with no match.
  EXPECT_EQ(disk().findFirst("C:\\WORK\\ONE.TXT\\*.*", 0).error, kDosPathNotFound);
  EXPECT_EQ(disk().findFirst("Q:\\*.*", 0).error, kDosPathNotFound);
}

TEST_F(HostDiskTest, EachEntryIsLookedAtWhenTheSearchComesToIt) {
  // All four names match when the search begins; what becomes of the last three is decided only as
  // findNext reaches them.
  for (const char* name : {"WORK/a.txt", "WORK/b.txt", "WORK/c.txt", "WORK/d.txt"}) put(name, "");
  const DosResult<FindEntry> first = disk().findFirst("*.TXT", 0);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value.name, "A.TXT");
  // Gone, grown and turned into a directory after the search began: each as it is now.
  ASSERT_EQ(std::remove(host("WORK/b.txt").c_str()), 0);
  // The five bytes written here must show in the entry's size, although the file was empty when
  // the search started.
  put("WORK/c.txt", "grown");
  ASSERT_EQ(std::remove(host("WORK/d.txt").c_str()), 0);
  ASSERT_EQ(mkdir(host("WORK/d.txt").c_str(), 0755), 0);
  const DosResult<FindEntry> next = disk().findNext();
  ASSERT_TRUE(next.ok());
  // Skipping from A to C shows that the removed b.txt is passed over without an error and without
  // ending the search.
  EXPECT_EQ(next.value.name, "C.TXT");
  EXPECT_EQ(next.value.size, 5u);
  // A directory is not what a search for plain files finds.
  EXPECT_EQ(disk().findNext().error, kDosNoMoreFiles);
}

TEST_F(HostDiskTest, PatternsCarryDriveAndPath) {
  put("WORK/one.txt", "");
  // Six ways to the same file: with and without drive, from the root and from the current
  // directory, with either slash, and with single and double dots along the way.
  for (const char* pattern : {"C:\\WORK\\*.TXT", "C:*.TXT", "\\WORK\\*.TXT", "/work/one.txt",
                              "..\\WORK\\ONE.TXT", "c:..\\work\\.\\*.*"}) {
    SCOPED_TRACE(pattern);
    const DosResult<FindEntry> found = disk().findFirst(pattern, 0);
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(found.value.name, "ONE.TXT");
  }
}

TEST_F(HostDiskTest, UnwritableFilesAreReadOnly) {
  put("WORK/locked.txt", "keep");
  put("WORK/open.txt", "free");
  fs::create_directory(host("WORK/SHUT"));
  // Read permission stays, so the file can be found and opened for reading; only writing is closed
  // to the child.
  fs::permissions(host("WORK/locked.txt"),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(host("WORK/open.txt"), fs::perms::all);
  fs::permissions(host("WORK/SHUT"), fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
  // Everybody may write in the directory, so the file system itself would let the child replace
  // locked.txt; the refusal has to come from the file's own permissions.
  fs::permissions(host("WORK"), fs::perms::all);
  const std::string root = root_;
  const int failed = asUnprivileged([root] {
    // The child makes its own disk after the change of user, so whatever the disk finds out about
    // permissions is found out as that user.
    HostDisk d({{'C', root}}, root + "/WORK", [] { return kDosTime; });
    // Whether a file is read-only is judged for the user who runs the program; root could write it
    // in spite of its bits.
    if (d.findFirst("LOCKED.TXT", 0).value.attributes != kAttrReadOnly) return 1;
    if (d.findFirst("OPEN.TXT", 0).value.attributes != 0) return 2;
    // A directory stays exactly 16, so the file box lists it.
    if (d.findFirst("SHUT", kAttrDirectory).value.attributes != kAttrDirectory) return 3;
    if (d.openFile("LOCKED.TXT", OpenMode::kWrite).error != kDosAccessDenied) return 4;
    // The directory would let a rename replace it, but a read-only file stays as it is.
    if (d.replaceFile("LOCKED.TXT", "changed").error != kDosAccessDenied) return 5;
    if (d.patchFile("LOCKED.TXT", 0, "X").error != kDosAccessDenied) return 6;
    // The counterpart: a file that is writable in the same directory can be replaced, so the
    // refusals above are not due to the directory.
    if (!d.replaceFile("OPEN.TXT", "changed").ok()) return 7;
    return 0;
  });
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(contents("WORK/locked.txt"), "keep");
  EXPECT_EQ(contents("WORK/open.txt"), "changed");
  // A refused replacement must leave no temporary file either.
  EXPECT_EQ(hostNames("WORK"), (std::vector<std::string>{"SHUT", "locked.txt", "open.txt"}));
}

// ---------------------------------------------------------------------------------------------
// Drives and directories

TEST_F(HostDiskTest, StartDirectoryIsSeenThroughTheNameView) {
  struct Row {
    const char* start;
    const char* shown;
  };
  // Lies outside every drive mapped in this test, for the start that cannot be shown on C:.
  const std::string outside = extraTree();
  const Row rows[] = {
      {"home/ann/cards", "HOME\\ANN\\CARDS"},
      {"Ann Smith/cards", "ANNSMI~1\\CARDS"},
      {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.start);
    // An empty name stands for the root itself, which exists already; making it again is no error.
    fs::create_directories(host(row.start));
    // Drive numbers given to currentDirectory count from 1 for A:, with 0 for the current drive.
    EXPECT_EQ(makeDisk({{'C', root_}}, host(row.start))->currentDirectory(0).value, row.shown);
  }
  // A start outside drive C: leaves C: in its root.
  const std::unique_ptr<HostDisk> d = makeDisk({{'C', root_}}, outside);
  // currentDrive counts from 0 for A:, so C: is 2 here but 3 in the next line. The two countings
  // recur through the drive tests.
  EXPECT_EQ(d->currentDrive(), 2);
  EXPECT_EQ(d->currentDirectory(3).value, "");
}

// The directories above the current one are not listed to name it, nor to walk down to it
// again, however they change meanwhile: only one whose name there needs an alias has its
// directory listed, once. (The current one, unchanged for longer than its stamps' steps, is
// listed once too.)
TEST_F(HostDiskTest, TheDirectoriesAboveTheCurrentOneAreListedOnlyForAnAlias) {
  for (const char* start : {"home/ann/cards", "Ann Smith/cards"}) {
    SCOPED_TRACE(start);
    // A new disk has counted no listings yet, so each row's numbers start from zero.
    disk_.reset();
    put(std::string(start) + "/FRIENDS.VLX", "Anna\r\n\r\n");
    put("home/other.txt", "");
    // The directories have to be older than the steps of their stamps, or the disk may list the
    // current one again and the count of 1 below would not hold.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    disk_ = makeDisk({{'C', root_}}, host(start));
    const std::string shown = disk().currentDirectory(0).value;
    EXPECT_EQ(readAll("C:\\" + shown + "\\FRIENDS.VLX"), "Anna\r\n\r\n");
    // Changes a directory above the current one between two walks down to it; in the first row the
    // disk must not list it for that.
    put("home/changed.txt", "");
    put("changed.txt", "");
    EXPECT_EQ(namesFound("C:\\" + shown + "\\*.*", 0), std::vector<std::string>{"FRIENDS.VLX"});
    EXPECT_EQ(disk().currentDirectory(0).value, shown);
    EXPECT_TRUE(disk().changeDirectory("\\" + shown).ok());
    // Reading the file, searching and changing to the directory are to share the one listing.
    EXPECT_EQ(disk().listingsOf(host(start)), 1);
    // These names fit 8.3 as they are, so no listing is needed to tell how they show, and the
    // three directories above stay at zero.
    if (shown == "HOME\\ANN\\CARDS") {
      EXPECT_EQ(disk().listingsOf(root_), 0);
      EXPECT_EQ(disk().listingsOf(host("home")), 0);
      EXPECT_EQ(disk().listingsOf(host("home/ann")), 0);
    } else {
      // Ann Smith has a space, so its alias has to be worked out, and its number depends on its
      // neighbours: the root is listed once.
      EXPECT_EQ(shown, "ANNSMI~1\\CARDS");
      EXPECT_EQ(disk().listingsOf(root_), 1);
    }
  }
  // A directory listed when the user goes there.
  ASSERT_TRUE(disk().changeDirectory("..").ok());
  // The disk is still that of the second row, so ".." has led from CARDS up to Ann Smith. There
  // the listing is really wanted, and it is the first.
  EXPECT_EQ(namesFound("*.*", kAttrDirectory), std::vector<std::string>{"CARDS"});
  EXPECT_EQ(disk().listingsOf(host("Ann Smith")), 1);
}

// Of two directories whose names are equal but for case, the one named first keeps the name
// and the other gets an alias: the current one, named at start without a listing.
TEST_F(HostDiskTest, TheCurrentDirectoryKeepsItsNameBesideOneEqualButForCase) {
  // In byte order CARDS sorts before Cards, so a listing made first would give the plain name to
  // CARDS. The start directory being Cards is what turns this round.
  fs::create_directories(host("P/Cards"));
  fs::create_directories(host("P/CARDS"));
  put("P/Cards/MINE.VLX", "mine");
  disk_ = makeDisk({{'C', root_}}, host("P/Cards"));
  // Asking for the name before any search fixes it; the listing made later for P has to respect
  // it.
  EXPECT_EQ(disk().currentDirectory(0).value, "P\\CARDS");
  ASSERT_TRUE(disk().changeDirectory("..").ok());
  EXPECT_EQ(namesFound("*.*", kAttrDirectory), (std::vector<std::string>{"CARDS", "CARDS~1"}));
  // The contents and both host paths are checked because the list of DOS names alone would look
  // the same if the two directories had been exchanged.
  EXPECT_EQ(disk().hostPath("C:\\P\\CARDS\\"), host("P/Cards"));
  EXPECT_EQ(disk().hostPath("C:\\P\\CARDS~1\\"), host("P/CARDS"));
  EXPECT_EQ(readAll("C:\\P\\CARDS\\MINE.VLX"), "mine");
}

TEST_F(HostDiskTest, ChangeDirectoryFollowsDosPaths) {
  fs::create_directories(host("DATA/SUB"));
  put("WORK/FILE.TXT", "");
  struct Row {
    const char* path;
    int error;
    const char* current;  // C:'s directory afterwards
  };
  // Each row starts in WORK, so SUB fails although DATA\SUB exists, and ..\DATA goes up to the
  // root first. Wildcards, plain files and the empty path are refused as missing paths.
  const Row rows[] = {
      {"C:\\DATA", kDosOk, "DATA"},
      {"\\DATA\\SUB", kDosOk, "DATA\\SUB"},
      {"/data/sub", kDosOk, "DATA\\SUB"},
      {"c:\\data", kDosOk, "DATA"},
      {"..\\DATA", kDosOk, "DATA"},
      {"C:..\\DATA\\SUB\\..", kDosOk, "DATA"},
      {"C:\\DATA.", kDosOk, "DATA"},  // the trailing dot names DATA without extension
      {"C:\\DATA.\\SUB", kDosOk, "DATA\\SUB"},
      {"C:.", kDosOk, "WORK"},
      {".", kDosOk, "WORK"},
      {"C:\\", kDosOk, ""},
      {"..\\..\\..", kDosOk, ""},  // never above the drive's root
      {"C:\\..\\DATA", kDosOk, "DATA"},
      {"C:\\NOWHERE", kDosPathNotFound, "WORK"},
      {"C:\\DATA\\NOWHERE", kDosPathNotFound, "WORK"},
      {"SUB", kDosPathNotFound, "WORK"},
      {"C:\\WORK\\FILE.TXT", kDosPathNotFound, "WORK"},
      {"C:\\DA*A", kDosPathNotFound, "WORK"},
      {"Q:\\DATA", kDosPathNotFound, "WORK"},
      {"", kDosPathNotFound, "WORK"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    // A new disk for each row, so a change made by one row is not the starting point of the next.
    const std::unique_ptr<HostDisk> d = makeDisk({{'C', root_}}, host("WORK"));
    EXPECT_EQ(d->changeDirectory(row.path).error, row.error);
    // A failed change must leave the current directory as it was, so this is checked for the
    // failing rows too.
    EXPECT_EQ(d->currentDirectory(0).value, row.current);
    EXPECT_EQ(d->currentDrive(), 2);
  }
}

TEST_F(HostDiskTest, EachDriveKeepsItsOwnDirectory) {
  const std::string d = extraTree();
  // D: starts in its own root, so OTHER can be reached from there by its bare name.
  fs::create_directories(d + "/OTHER");
  std::ofstream(d + "/OTHER/note.txt") << "on d";
  put("WORK/note.txt", "on c");
  const std::unique_ptr<HostDisk> owned = makeDisk({{'C', root_}, {'D', d}}, host("WORK"));
  HostDisk& two = *owned;

  // A drive letter changes that drive's directory only.
  ASSERT_TRUE(two.changeDirectory("D:OTHER").ok());
  // Changing the directory of D: does not make D: current; only selectDisk does that.
  EXPECT_EQ(two.currentDrive(), 2);
  EXPECT_EQ(two.currentDirectory(4).value, "OTHER");
  EXPECT_EQ(two.currentDirectory(3).value, "WORK");
  // A drive letter without a backslash starts at that drive's own directory. Both drives have a
  // note.txt, and the contents tell which one was opened.
  const DosResult<int> onD = two.openFile("D:NOTE.TXT", OpenMode::kRead);
  ASSERT_TRUE(onD.ok());
  EXPECT_EQ(two.readFile(onD.value, 10).value, "on d");
  two.closeFile(onD.value);

  two.selectDisk(3);
  EXPECT_EQ(two.currentDrive(), 3);
  EXPECT_EQ(two.currentDirectory(0).value, "OTHER");
  // The same the other way round: C: moves to its root while D: stays current and stays in OTHER.
  ASSERT_TRUE(two.changeDirectory("C:..").ok());
  EXPECT_EQ(two.currentDirectory(3).value, "");
  EXPECT_EQ(two.currentDirectory(0).value, "OTHER");
  EXPECT_EQ(two.findFirst("*.TXT", 0).value.name, "NOTE.TXT");
  EXPECT_EQ(two.hostPath("NOTE.TXT"), d + "/OTHER/note.txt");
  EXPECT_EQ(two.hostPath("C:\\WORK\\NOTE.TXT"), host("WORK/note.txt"));
  // 5 is E:, which has no mapping, and 27 lies past Z:. Both are invalid drives, which is another
  // error than a drive without a disk.
  EXPECT_EQ(two.currentDirectory(5).error, kDosInvalidDrive);
  EXPECT_EQ(two.currentDirectory(27).error, kDosInvalidDrive);
}

TEST_F(HostDiskTest, FloppyDrivesHaveNoDisk) {
  // 0 and 1 are A: and B:, which the disk knows though no mapping names them.
  for (const int drive : {0, 1}) {
    SCOPED_TRACE(drive);
    const std::unique_ptr<HostDisk> d = makeDisk({{'C', root_}}, host("WORK"));
    // Selecting succeeds even with nothing in the drive, and still answers the count of drives;
    // the error comes with the first use of the disk.
    EXPECT_EQ(d->selectDisk(drive), 5);
    EXPECT_EQ(d->currentDrive(), drive);
    EXPECT_EQ(d->currentDirectory(0).error, kDosNotReady);
    // The same drive under its own number, one higher than the number selectDisk takes.
    EXPECT_EQ(d->currentDirectory(drive + 1).error, kDosNotReady);
    EXPECT_EQ(d->freeSpace(0).error, kDosNotReady);
    EXPECT_EQ(d->changeDirectory("\\").error, kDosNotReady);
    EXPECT_EQ(d->findFirst("*.*", kAttrDirectory).error, kDosNotReady);
    EXPECT_EQ(d->openFile("X.VLX", OpenMode::kRead).error, kDosNotReady);
    EXPECT_EQ(d->createFile("X.VLX").error, kDosNotReady);
    EXPECT_EQ(d->replaceFile("X.VLX", "x").error, kDosNotReady);
    // From another drive too.
    d->selectDisk(2);
    // With C: current again, a path or number that names the floppy drive has to give the same
    // error as before.
    EXPECT_EQ(d->findFirst(drive == 0 ? "A:*.*" : "B:\\*.*", 0).error, kDosNotReady);
    EXPECT_EQ(d->freeSpace(drive + 1).error, kDosNotReady);
  }
}

TEST_F(HostDiskTest, SelectDiskCountsDrivesAndRefusesMissingOnes) {
  struct Row {
    std::vector<char> letters;
    int count;
  };
  // The count is one more than the place of the highest letter, and at least 5: C alone gives 5, D
  // (4th) gives 5, E (5th) gives 6, H (8th) gives 9 and Z (26th) gives 27. Gaps between letters do
  // not lower it.
  const Row rows[] = {
      {{'C'}, 5}, {{'C', 'D'}, 5}, {{'C', 'E'}, 6}, {{'C', 'D', 'H'}, 9}, {{'C', 'Z'}, 27},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.count);
    std::vector<DriveMapping> drives;
    // All letters share one tree, as only the letters matter to the count.
    for (const char letter : row.letters) drives.push_back({letter, root_});
    const std::unique_ptr<HostDisk> d = makeDisk(drives, host("WORK"));
    EXPECT_EQ(d->selectDisk(2), row.count);
    // Letters with no drive behind them change nothing.
    for (const int missing : {-1, 5, 6, 24, 26, 30}) {
      if (std::find(row.letters.begin(), row.letters.end(), 'A' + missing) != row.letters.end())
        continue;
      // Even a refused selection answers the count, so a caller learns of the refusal only by
      // asking for the current drive.
      EXPECT_EQ(d->selectDisk(missing), row.count);
      EXPECT_EQ(d->currentDrive(), 2);
    }
    // The highest letter is a real drive, which shows that selection works across gaps as well.
    EXPECT_EQ(d->selectDisk(row.letters.back() - 'A'), row.count);
    EXPECT_EQ(d->currentDrive(), row.letters.back() - 'A');
  }
}

TEST_F(HostDiskTest, DrivesComeFromTheEnvironment) {
  // Clears what the surrounding shell may have set, so that only the three variables below decide
  // the outcome.
  for (char letter = 'D'; letter <= 'Z'; ++letter)
    unsetenv((std::string("VELLOBOX_DRIVE_") + letter).c_str());
  setenv("VELLOBOX_DRIVE_E", "/srv/cards", 1);
  // A variable set to nothing maps no drive, so F: must be missing from the answer.
  setenv("VELLOBOX_DRIVE_F", "", 1);
  setenv("VELLOBOX_DRIVE_Z", "/mnt/z", 1);
  const std::vector<DriveMapping> drives = HostDisk::drivesFromEnvironment();
  // Cleared before the first assertion, since a failed ASSERT leaves the test at once and would
  // leave the variables for later tests.
  unsetenv("VELLOBOX_DRIVE_E");
  unsetenv("VELLOBOX_DRIVE_F");
  unsetenv("VELLOBOX_DRIVE_Z");
  ASSERT_EQ(drives.size(), 3u);
  // C: is there without any variable and stands for the host's root; the others follow in the
  // order of their letters.
  EXPECT_EQ(drives[0].letter, 'C');
  EXPECT_EQ(drives[0].hostRoot, "/");
  EXPECT_EQ(drives[1].letter, 'E');
  EXPECT_EQ(drives[1].hostRoot, "/srv/cards");
  EXPECT_EQ(drives[2].letter, 'Z');
  EXPECT_EQ(drives[2].hostRoot, "/mnt/z");
}

TEST_F(HostDiskTest, MappedDriveWithoutItsDirectoryIsNotReady) {
  const std::unique_ptr<HostDisk> d =
      makeDisk({{'C', root_}, {'D', root_ + "/MISSING"}}, host("WORK"));
  // The letter counts as a drive though its directory is missing: it can be selected, and then
  // behaves like an empty floppy drive.
  EXPECT_EQ(d->selectDisk(3), 5);
  EXPECT_EQ(d->currentDirectory(0).error, kDosNotReady);
  EXPECT_EQ(d->findFirst("*.*", 0).error, kDosNotReady);
}

TEST_F(HostDiskTest, FreeSpaceIsTheFileSystemsOwn) {
  const DosResult<DiskSpace> space = disk().freeSpace(0);
  ASSERT_TRUE(space.ok());
  // Drive 3 is C:, which is current, so both numbers ask about the same file system. Only the
  // total is compared, as the free figure may move between calls.
  EXPECT_EQ(disk().freeSpace(3).value.totalBytes, space.value.totalBytes);
  // Others write to the same file system, so compare against a statvfs that did not change
  // around the call; while it keeps changing, the figure seen must lie between the two.
  std::uint64_t least = 0;
  // Hold the bounds and the answer of the latest attempt, for the check after the loop when no
  // attempt was quiet.
  std::uint64_t most = 0;
  std::uint64_t seenFree = 0;
  // Each attempt puts the call between two readings of the file system. Equal readings allow an
  // exact comparison and end the test; otherwise it tries again.
  for (int attempt = 0; attempt < 200; ++attempt) {
    struct statvfs before {
    }, after{};
    ASSERT_EQ(statvfs(host("WORK").c_str(), &before), 0);
    const DiskSpace seen = disk().freeSpace(0).value;
    ASSERT_EQ(statvfs(host("WORK").c_str(), &after), 0);
    EXPECT_EQ(seen.totalBytes, static_cast<std::uint64_t>(before.f_blocks) * before.f_frsize);
    // Counts the blocks that ordinary users may have, in units of f_frsize, not the larger number
    // that can include blocks kept for root.
    const std::uint64_t first = static_cast<std::uint64_t>(before.f_bavail) * before.f_frsize;
    const std::uint64_t last = static_cast<std::uint64_t>(after.f_bavail) * after.f_frsize;
    if (first == last) {
      EXPECT_EQ(seen.freeBytes, first);
      return;
    }
    least = std::min(first, last);
    most = std::max(first, last);
    seenFree = seen.freeBytes;
  }
  // Reached only when other programs changed the free space during all 200 attempts; then the
  // answer has to lie between the two last readings.
  EXPECT_GE(seenFree, least) << "the free space never held still";
  EXPECT_LE(seenFree, most) << "the free space never held still";
}

// ---------------------------------------------------------------------------------------------
// Handles

TEST_F(HostDiskTest, HandlesReadWriteAndSeek) {
  const DosResult<int> made = disk().createFile("CARDS.VLX");
  ASSERT_TRUE(made.ok());
  // DOS keeps handles 0 to 4 for the standard devices, so the first file gets 5.
  EXPECT_EQ(made.value, 5);
  EXPECT_EQ(disk().writeFile(made.value, "Hello, world").value, 12u);
  EXPECT_EQ(disk().seekFile(made.value, 0, SeekFrom::kEnd).value, 12);
  // Position 7 is the w of world. Reading three bytes moves to 10, and going back 5 lands on the
  // comma at 5.
  EXPECT_EQ(disk().seekFile(made.value, 7, SeekFrom::kStart).value, 7);
  EXPECT_EQ(disk().readFile(made.value, 3).value, "wor");
  EXPECT_EQ(disk().seekFile(made.value, -5, SeekFrom::kCurrent).value, 5);
  // Writes over the comma and moves to 6. The text is now "Hello! world", and the read from 6
  // gives the remaining six bytes.
  EXPECT_EQ(disk().writeFile(made.value, "!").value, 1u);
  EXPECT_EQ(disk().seekFile(made.value, 0, SeekFrom::kCurrent).value, 6);
  EXPECT_EQ(disk().readFile(made.value, 100).value, " world");
  EXPECT_EQ(disk().readFile(made.value, 100).value, "");  // the end of the file
  // Reading at the end is a success with no bytes, not an error, so callers tell the end by the
  // empty answer.
  EXPECT_TRUE(disk().readFile(made.value, 100).ok());
  // Going 100 back from 12 would land before the start; the seek is refused, and the position must
  // still be 12 afterwards.
  EXPECT_NE(disk().seekFile(made.value, -100, SeekFrom::kCurrent).error, kDosOk);
  EXPECT_EQ(disk().seekFile(made.value, 0, SeekFrom::kCurrent).value, 12);

  const DosResult<int> reader = disk().openFile("cards.vlx", OpenMode::kRead);
  ASSERT_TRUE(reader.ok());
  EXPECT_EQ(reader.value, 6);
  // The second handle has its own position and starts at 0, while the first stands at the end of
  // the same file.
  EXPECT_EQ(disk().readFile(reader.value, 100).value, "Hello! world");
  EXPECT_EQ(disk().writeFile(reader.value, "x").error, kDosAccessDenied);
  EXPECT_TRUE(disk().closeFile(made.value).ok());

  const DosResult<int> writer = disk().openFile("CARDS.VLX", OpenMode::kWrite);
  ASSERT_TRUE(writer.ok());
  EXPECT_EQ(writer.value, 5);  // the lowest free handle
  // Write mode does not include reading; only kReadWrite allows both, as the next handle shows.
  EXPECT_EQ(disk().readFile(writer.value, 1).error, kDosAccessDenied);
  EXPECT_EQ(disk().writeFile(writer.value, "J").value, 1u);
  const DosResult<int> both = disk().openFile("CARDS.VLX", OpenMode::kReadWrite);
  ASSERT_TRUE(both.ok());
  // Reading five bytes leaves this handle at 5, so the question mark that follows replaces the
  // exclamation mark: "Jello? world" in the end.
  EXPECT_EQ(disk().readFile(both.value, 5).value, "Jello");
  EXPECT_EQ(disk().writeFile(both.value, "?").value, 1u);

  disk().closeAll();
  // Each operation on a handle that is no longer open must be refused, closing it a second time
  // included.
  for (const int handle : {writer.value, reader.value, both.value}) {
    EXPECT_EQ(disk().readFile(handle, 1).error, kDosInvalidHandle);
    EXPECT_EQ(disk().writeFile(handle, "x").error, kDosInvalidHandle);
    EXPECT_EQ(disk().seekFile(handle, 0, SeekFrom::kStart).error, kDosInvalidHandle);
    EXPECT_EQ(disk().fileStamp(handle).error, kDosInvalidHandle);
    EXPECT_EQ(disk().closeFile(handle).error, kDosInvalidHandle);
  }
  EXPECT_EQ(contents("WORK/CARDS.VLX"), "Jello? world");
  // Creating again truncates.
  const DosResult<int> again = disk().createFile("CARDS.VLX");
  ASSERT_TRUE(again.ok());
  disk().closeFile(again.value);
  EXPECT_EQ(contents("WORK/CARDS.VLX"), "");
}

TEST_F(HostDiskTest, OpeningFailsWithDosErrors) {
  fs::create_directory(host("WORK/DATA"));
  EXPECT_EQ(disk().openFile("NONE.VLX", OpenMode::kRead).error, kDosFileNotFound);
  EXPECT_EQ(disk().openFile("C:\\NOWHERE\\X.VLX", OpenMode::kRead).error, kDosPathNotFound);
  EXPECT_EQ(disk().openFile("DATA", OpenMode::kRead).error, kDosAccessDenied);
  // Creating would empty a file of that name; a directory of that name has to be refused and, as
  // the last line checks, left alone.
  EXPECT_EQ(disk().createFile("DATA").error, kDosAccessDenied);
  EXPECT_EQ(disk().createFile("C:\\NOWHERE\\X.VLX").error, kDosPathNotFound);
  // No file can be made under a name with a wildcard, and the error is that of a bad path.
  EXPECT_EQ(disk().createFile("BAD*.VLX").error, kDosPathNotFound);
  // A path that ends in a backslash names no file, although the directory before it exists.
  EXPECT_EQ(disk().openFile("C:\\WORK\\", OpenMode::kRead).error, kDosFileNotFound);
  EXPECT_EQ(disk().deleteFile("NONE.VLX").error, kDosFileNotFound);
  EXPECT_EQ(disk().deleteFile("DATA").error, kDosAccessDenied);
  EXPECT_TRUE(fs::is_directory(host("WORK/DATA")));
}

TEST_F(HostDiskTest, HandlesRunOut) {
  put("WORK/A.TXT", "");
  std::vector<int> handles;
  for (;;) {
    const DosResult<int> h = disk().openFile("A.TXT", OpenMode::kRead);
    if (!h.ok()) {
      EXPECT_EQ(h.error, kDosTooManyOpenFiles);
      break;
    }
    handles.push_back(h.value);
    // Stops the loop, should the disk go on handing out handles without an end.
    ASSERT_LT(handles.size(), 100u);
  }
  // Twenty handles in all, less the five of the standard devices, leaves 5 to 19. The file is the
  // same each time: opens are counted, not files.
  ASSERT_EQ(handles.size(), 15u);
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(handles.back(), 19);
  // Frees one from the middle, to show that the gap is filled again.
  disk().closeFile(12);
  EXPECT_EQ(disk().openFile("A.TXT", OpenMode::kRead).value, 12);
}

TEST_F(HostDiskTest, DeleteRemovesTheName) {
  put("WORK/longfilename.txt", "x");
  put("WORK/plain.txt", "y");
  ASSERT_TRUE(disk().deleteFile("C:\\WORK\\LONGFI~1.TXT").ok());
  ASSERT_TRUE(disk().deleteFile("plain.txt").ok());
  // Checked on the host as well, since the alias had to be traced back to longfilename.txt for the
  // right file to go.
  EXPECT_EQ(hostNames("WORK"), std::vector<std::string>{});
  EXPECT_EQ(disk().findFirst("*.*", 0).error, kDosFileNotFound);
}

// ---------------------------------------------------------------------------------------------
// Stamps

TEST_F(HostDiskTest, WrittenFilesCarryTheDosClock) {
  const DosResult<int> made = disk().createFile("STAMP.VLX");
  ASSERT_TRUE(made.ok());
  disk().writeFile(made.value, "abc");
  // Asked while the file is still open: the stamp has to be the DOS clock's by then, not only
  // after closing.
  const DosResult<FileStamp> stamp = disk().fileStamp(made.value);
  ASSERT_TRUE(stamp.ok());
  EXPECT_EQ(stamp.value.date, kDosDate1994);
  EXPECT_EQ(stamp.value.time, kDosTime1994);
  disk().closeFile(made.value);

  struct stat st {};
  ASSERT_EQ(stat(host("WORK/STAMP.VLX").c_str(), &st), 0);
  tm local{};
  // The host keeps full seconds, so the odd 37 is still there although the DOS stamp could only
  // show 36.
  localtime_r(&st.st_mtim.tv_sec, &local);
  EXPECT_EQ(local.tm_year, 94);
  EXPECT_EQ(local.tm_mon, 8);
  EXPECT_EQ(local.tm_mday, 30);
  EXPECT_EQ(local.tm_hour, 10);
  EXPECT_EQ(local.tm_min, 15);
  EXPECT_EQ(local.tm_sec, 37);
  const DosResult<FindEntry> found = disk().findFirst("STAMP.VLX", 0);
  EXPECT_EQ(found.value.date, kDosDate1994);
  EXPECT_EQ(found.value.time, kDosTime1994);

  // Reading leaves the stamp; writing moves it to the DOS clock's time.
  now_ += 3600 * kMicrosPerSecond;
  // The clock stands one hour on by now, so a stamp moved by mere reading would show.
  const DosResult<int> reader = disk().openFile("STAMP.VLX", OpenMode::kRead);
  disk().readFile(reader.value, 10);
  EXPECT_EQ(disk().fileStamp(reader.value).value.time, kDosTime1994);
  const DosResult<int> writer = disk().openFile("STAMP.VLX", OpenMode::kWrite);
  disk().writeFile(writer.value, "x");
  // One more in the hour field is 1 << 11. The change is read through the other handle, since the
  // stamp belongs to the file and not to the handle that wrote.
  EXPECT_EQ(disk().fileStamp(reader.value).value.time, kDosTime1994 + (1 << 11));
  disk().closeAll();
  ASSERT_TRUE(disk().replaceFile("STAMP.VLX", "new").ok());
  // One minute after the replacement, so the patch must add 1 << 5 on top of the hour; a patch
  // that kept the old stamp would be one minute short.
  now_ += 60 * kMicrosPerSecond;
  ASSERT_TRUE(disk().patchFile("STAMP.VLX", 0, "N").ok());
  EXPECT_EQ(disk().findFirst("STAMP.VLX", 0).value.time, kDosTime1994 + (1 << 11) + (1 << 5));
}

// ---------------------------------------------------------------------------------------------
// Safe replacement

TEST_F(HostDiskTest, ReplaceKeepsPermissionBits) {
  // The bits set next differ from what a new file would usually get, so they can only have been
  // carried over from the old file.
  put("WORK/F.VLX", "old contents");
  fs::permissions(host("WORK/F.VLX"),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(disk().replaceFile("F.VLX", "new contents").ok());
  EXPECT_EQ(contents("WORK/F.VLX"), "new contents");
  EXPECT_EQ(fs::status(host("WORK/F.VLX")).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Replacing works through a temporary file beside the target; only the target's name may remain.
  EXPECT_EQ(hostNames("WORK"), std::vector<std::string>{"F.VLX"});
  // Empty contents are valid and leave an empty file, not a missing one.
  ASSERT_TRUE(disk().replaceFile("F.VLX", "").ok());
  EXPECT_EQ(contents("WORK/F.VLX"), "");
}

TEST_F(HostDiskTest, ReplaceFollowsASymbolicLink) {
  put("REAL/target.vlx", "old");
  // The link is relative to WORK and leads into another directory, so the target has to be worked
  // out from where the link lies.
  fs::create_symlink("../REAL/target.vlx", host("WORK/LINK.VLX"));
  ASSERT_TRUE(disk().replaceFile("LINK.VLX", "new").ok());
  // Renaming over the link would have turned it into a plain file and left the old target
  // unchanged.
  EXPECT_TRUE(fs::is_symlink(host("WORK/LINK.VLX")));
  EXPECT_EQ(contents("REAL/target.vlx"), "new");
  EXPECT_EQ(hostNames("REAL"), std::vector<std::string>{"target.vlx"});
  // Offset 1 is the e of "new", which makes "now" and shows that patching goes through the link
  // too.
  ASSERT_TRUE(disk().patchFile("LINK.VLX", 1, "o").ok());
  EXPECT_TRUE(fs::is_symlink(host("WORK/LINK.VLX")));
  EXPECT_EQ(contents("REAL/target.vlx"), "now");
}

TEST_F(HostDiskTest, ReplaceRefusesWhatIsNoFile) {
  fs::create_directory(host("WORK/DATA"));
  fs::create_symlink("nowhere", host("WORK/BROKEN"));
  EXPECT_EQ(disk().replaceFile("DATA", "x").error, kDosAccessDenied);
  // The link exists but leads nowhere: the file it names must not come into being, as the last
  // check confirms.
  EXPECT_EQ(disk().replaceFile("BROKEN", "x").error, kDosFileNotFound);
  EXPECT_EQ(disk().replaceFile("C:\\NOWHERE\\F.VLX", "x").error, kDosPathNotFound);
  // Unlike replacing, patching needs a file to start from and makes none.
  EXPECT_EQ(disk().patchFile("NEW.VLX", 0, "x").error, kDosFileNotFound);
  EXPECT_EQ(hostNames("WORK"), (std::vector<std::string>{"BROKEN", "DATA"}));
  EXPECT_FALSE(fs::exists(host("WORK/nowhere")));
}

TEST_F(HostDiskTest, PatchOverwritesBytesAndKeepsTheLength) {
  // Larger than one copied piece, with the patch lying across the border of two.
  std::string program(200'000, '\0');
  // Fills the file with changing bytes, so that a byte shifted or lost in copying shows in the
  // comparison.
  for (std::size_t i = 0; i < program.size(); ++i) program[i] = static_cast<char>(i * 7);
  put("WORK/VELLOBOX.EXE", program);
  fs::permissions(host("WORK/VELLOBOX.EXE"), fs::perms::owner_all | fs::perms::group_read |
                                                 fs::perms::group_exec | fs::perms::others_read |
                                                 fs::perms::others_exec);
  // Pieces are 64 KiB, so the first ends at 65,536: six of the twelve bytes belong to it and six
  // to the next piece.
  ASSERT_TRUE(disk().patchFile("VELLOBOX.EXE", 65'530, "DATA0931ABCD").ok());
  program.replace(65'530, 12, "DATA0931ABCD");
  EXPECT_EQ(contents("WORK/VELLOBOX.EXE"), program);
  EXPECT_EQ(fs::status(host("WORK/VELLOBOX.EXE")).permissions() & fs::perms::mask,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                fs::perms::others_read | fs::perms::others_exec);
  // 199,998 + 2 is exactly the length, the last place where two bytes fit.
  ASSERT_TRUE(disk().patchFile("VELLOBOX.EXE", 199'998, "EN").ok());
  program.replace(199'998, 2, "EN");
  EXPECT_EQ(contents("WORK/VELLOBOX.EXE"), program);

  // Past the end, or before the start, nothing changes.
  for (const std::int64_t offset :
       {std::int64_t{199'999}, std::int64_t{200'001}, std::int64_t{-1}}) {
    // At 199,999 two bytes would end at 200,001, one past the end. A patch that does not fit whole
    // is refused, not cut short, and the file does not grow.
    SCOPED_TRACE(offset);
    EXPECT_FALSE(disk().patchFile("VELLOBOX.EXE", offset, "XY").ok());
    EXPECT_EQ(contents("WORK/VELLOBOX.EXE"), program);
    EXPECT_EQ(hostNames("WORK"), std::vector<std::string>{"VELLOBOX.EXE"});
  }
}

TEST_F(HostDiskTest, FailedReplacementLeavesTheOldFileWhole) {
  std::string big(150'000, 'b');
  put("WORK/F.VLX", "old contents");
  put("WORK/BIG.EXE", big);
  struct Row {
    const char* what;
    std::function<DosStatus(HostDisk&)> replace;
    // How many bytes of new contents may be written before the replacement is made to fail.
    std::size_t failAfter;
  };
  const Row rows[] = {
      {"replace", [](HostDisk& d) { return d.replaceFile("F.VLX", "new and longer contents"); }, 4},
      {"replace with nothing written",
       [](HostDisk& d) { return d.replaceFile("F.VLX", "new contents"); }, 0},
      {"patch", [](HostDisk& d) { return d.patchFile("BIG.EXE", 140'000, "patched"); }, 100'000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The patch row fails at 100,000 of 150,000 bytes, before the copy reaches the patch at
    // 140,000, so even the copying of old bytes must not touch the original.
    disk().failReplacementAfter(row.failAfter);
    EXPECT_EQ(row.replace(disk()).error, kDosWriteFault);
    EXPECT_EQ(contents("WORK/F.VLX"), "old contents");
    EXPECT_EQ(contents("WORK/BIG.EXE"), big);
    EXPECT_EQ(hostNames("WORK"), (std::vector<std::string>{"BIG.EXE", "F.VLX"}));
  }
  // The setting outlasts a failure, so it has to be taken back before a replacement can succeed
  // again.
  disk().failReplacementAfter(std::nullopt);
  ASSERT_TRUE(disk().replaceFile("F.VLX", "new contents").ok());
  EXPECT_EQ(contents("WORK/F.VLX"), "new contents");
}

TEST_F(HostDiskTest, UnwritableDirectoryLeavesTheOldFileWhole) {
  put("WORK/LOCKED/F.VLX", "old contents");
  // Anybody may write the file itself, so a plain overwrite would work; only the directory, closed
  // to writing next, stands in the way.
  fs::permissions(host("WORK/LOCKED/F.VLX"), fs::perms::all);
  fs::permissions(host("WORK/LOCKED"), fs::perms::owner_read | fs::perms::owner_exec |
                                           fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
  const std::string root = root_;
  const int failed = asUnprivileged([root] {
    HostDisk d({{'C', root}}, root + "/WORK/LOCKED", [] { return kDosTime; });
    // The temporary file cannot be made beside the target, and the disk must then report the
    // refusal instead of writing into the old file, which an interruption could leave half new.
    if (d.replaceFile("F.VLX", "new contents").error != kDosAccessDenied) return 1;
    if (d.patchFile("F.VLX", 0, "NEW").error != kDosAccessDenied) return 2;
    return 0;
  });
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(contents("WORK/LOCKED/F.VLX"), "old contents");
  EXPECT_EQ(hostNames("WORK/LOCKED"), std::vector<std::string>{"F.VLX"});
}

TEST_F(HostDiskTest, EveryFailureOfAReplacementLeavesTheOldFileWhole) {
  using At = ReplacementFault::At;
  using Kind = ReplacementFault::Kind;
  // New contents of four writes: three whole pieces of 64 KiB and a short one.
  std::string contentsOfFour(200'000, '\0');
  // 200,000 bytes are three pieces of 65,536, together 196,608, and a rest of 3,392.
  for (std::size_t i = 0; i < contentsOfFour.size(); ++i)
    contentsOfFour[i] = static_cast<char>('a' + i % 26);
  // The same bytes backwards, so that BIG.EXE and the new contents of F.VLX cannot be mistaken for
  // each other.
  const std::string program(contentsOfFour.rbegin(), contentsOfFour.rend());
  put("WORK/F.VLX", "old contents");
  put("WORK/BIG.EXE", program);
  struct Row {
    At at;
    Kind kind;
    // Counts for write faults only: the write that would go past this many bytes is the one that
    // fails.
    std::size_t afterBytes;
    int error;
  };
  // Steps through the replacement from creating the temporary file to the rename. A full disk must
  // come out as the error for a full disk, any other trouble as a write fault. With 65,536 bytes
  // allowed, the first piece fits exactly and the second fails.
  const Row rows[] = {
      {At::kCreate, Kind::kDiskFull, 0, kDosDiskFull},
      {At::kCreate, Kind::kIoError, 0, kDosWriteFault},
      {At::kWrite, Kind::kDiskFull, 0, kDosDiskFull},  // the first write
      {At::kWrite, Kind::kIoError, 1, kDosWriteFault},
      {At::kWrite, Kind::kDiskFull, 65'536, kDosDiskFull},  // the second
      {At::kWrite, Kind::kIoError, 100'000, kDosWriteFault},
      {At::kWrite, Kind::kIoError, 131'072, kDosWriteFault},  // the third
      {At::kWrite, Kind::kDiskFull, 196'608, kDosDiskFull},   // the fourth
      {At::kWrite, Kind::kDiskFull, 199'999, kDosDiskFull},   // all but the last byte
      {At::kPermissions, Kind::kIoError, 0, kDosWriteFault},
      {At::kFlush, Kind::kDiskFull, 0, kDosDiskFull},
      {At::kFlush, Kind::kIoError, 0, kDosWriteFault},
      {At::kClose, Kind::kIoError, 0, kDosWriteFault},
      {At::kClose, Kind::kDiskFull, 0, kDosDiskFull},
      {At::kRename, Kind::kIoError, 0, kDosWriteFault},
      {At::kRename, Kind::kDiskFull, 0, kDosDiskFull},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("point " + std::to_string(static_cast<int>(row.at)) + " after " +
                 std::to_string(row.afterBytes) + " bytes");
    // Armed once for three calls: an existing file, a new one and a patch each have to fail at the
    // same point.
    disk().failReplacement(ReplacementFault{row.at, row.kind, row.afterBytes});
    EXPECT_EQ(disk().replaceFile("F.VLX", contentsOfFour).error, row.error);
    EXPECT_EQ(disk().replaceFile("NEW.VLX", contentsOfFour).error, row.error);
    EXPECT_EQ(disk().patchFile("BIG.EXE", 140'000, "patched").error, row.error);
    EXPECT_EQ(contents("WORK/F.VLX"), "old contents");
    EXPECT_EQ(contents("WORK/BIG.EXE"), program);
    // No temporary file is left, and a new file that failed is not there at all.
    EXPECT_EQ(hostNames("WORK"), (std::vector<std::string>{"BIG.EXE", "F.VLX"}));
  }
  // Shows that the many failures left nothing in the disk that would hinder the next save.
  disk().failReplacement(std::nullopt);
  ASSERT_TRUE(disk().replaceFile("F.VLX", contentsOfFour).ok());
  EXPECT_EQ(contents("WORK/F.VLX"), contentsOfFour);
}

TEST_F(HostDiskTest, AFailedDirectoryFlushIsReportedWithTheNewContentsInPlace) {
  put("WORK/F.VLX", "old contents");
  // The one fault here that strikes after the rename. A caller that gets an error therefore cannot
  // conclude that the old contents are still there.
  disk().failReplacement(
      ReplacementFault{ReplacementFault::At::kDirectoryFlush, ReplacementFault::Kind::kIoError});
  // The rename has happened, but whether it reached the disk is not known.
  EXPECT_EQ(disk().replaceFile("F.VLX", "new contents").error, kDosWriteFault);
  EXPECT_EQ(contents("WORK/F.VLX"), "new contents");
  EXPECT_EQ(hostNames("WORK"), std::vector<std::string>{"F.VLX"});
}

TEST_F(HostDiskTest, TheTemporaryFileIsHiddenBesideTheTargetAndNamedAfterItsWriter) {
  put("WORK/F.VLX", "old contents");
  put("REAL/target.vlx", "old target");
  fs::create_symlink("../REAL/target.vlx", host("WORK/LINK.VLX"));
  const fs::perms bits = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(host("WORK/F.VLX"), bits);
  // A leading dot, which makes the file hidden, then the writer's process number and six letters
  // or digits. The number is what lets a later run tell whether the writer still lives.
  const std::regex form("\\.vellobox-" + std::to_string(getpid()) + "-[A-Za-z0-9]{6}");
  std::vector<std::string> temporaries;
  // Called with the path of the temporary file while the replacement is under way. The function
  // searches through the same disk, so the disk has to allow searches at that moment.
  disk().watchReplacement([&](const std::string& temporary) {
    temporaries.push_back(temporary);
    EXPECT_TRUE(std::regex_match(fs::path(temporary).filename().string(), form)) << temporary;
    // The old file's bits are in place before the rename, so there is no moment at which the file
    // stands under its name with others.
    EXPECT_EQ(fs::status(temporary).permissions() & fs::perms::mask, bits);
    // The file box lists normal files and directories only: the temporary file is not among
    // them, though a search for hidden files finds it.
    using Seen = std::vector<std::pair<std::string, int>>;
    Seen hidden;
    for (const FindEntry& e : findAll("*.*", kAttrHidden | kAttrDirectory))
      hidden.emplace_back(e.name, e.attributes);
    EXPECT_EQ(namesFound("*.*", 0), (std::vector<std::string>{"F.VLX", "LINK.VLX"}));
    EXPECT_EQ(namesFound("*.*", kAttrDirectory), (std::vector<std::string>{"F.VLX", "LINK.VLX"}));
    // Asked for hidden files and directories, the search shows a third entry: the temporary file,
    // under an alias without its leading dot.
    EXPECT_EQ(hidden, (Seen{{"F.VLX", 0}, {"LINK.VLX", 0}, {"VELLOB~1", kAttrHidden}}));
  });
  ASSERT_TRUE(disk().replaceFile("F.VLX", "new contents").ok());
  // One replacement uses one temporary file.
  ASSERT_EQ(temporaries.size(), 1u);
  EXPECT_EQ(fs::path(temporaries[0]).parent_path(), fs::path(host("WORK")));
  EXPECT_EQ(contents("WORK/F.VLX"), "new contents");
  EXPECT_EQ(fs::status(host("WORK/F.VLX")).permissions() & fs::perms::mask, bits);

  // A link's target is replaced beside the target.
  disk().watchReplacement([&](const std::string& temporary) {
    // Takes the place of the first watcher but adds to the same list, so the replacement and the
    // patch below bring the count from 1 to 3.
    temporaries.push_back(temporary);
    // Beside the target, because a rename works only within one file system, and the link may lead
    // to another.
    EXPECT_EQ(fs::path(temporary).parent_path(), fs::path(host("REAL")));
    EXPECT_EQ(hostNames("WORK"), (std::vector<std::string>{"F.VLX", "LINK.VLX"}));
  });
  ASSERT_TRUE(disk().replaceFile("LINK.VLX", "new target").ok());
  ASSERT_TRUE(disk().patchFile("LINK.VLX", 0, "N").ok());
  EXPECT_EQ(temporaries.size(), 3u);
  EXPECT_EQ(contents("REAL/target.vlx"), "New target");
  EXPECT_EQ(hostNames("REAL"), std::vector<std::string>{"target.vlx"});
}

TEST_F(HostDiskTest, AReplacedFileCarriesTheDosClock) {
  put("WORK/F.VLX", "old contents");
  put("WORK/VELLOBOX.EXE", "program");
  // Reads the time from the host and not through the disk, in whole seconds, so the odd second can
  // be checked.
  const auto localTimeOf = [this](const std::string& relative) {
    struct stat st {};
    EXPECT_EQ(stat(host(relative).c_str(), &st), 0);
    tm local{};
    localtime_r(&st.st_mtim.tv_sec, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text);
  };
  ASSERT_TRUE(disk().replaceFile("F.VLX", "new contents").ok());
  EXPECT_EQ(localTimeOf("WORK/F.VLX"), "1994-09-30 10:15:37");
  // 90 seconds after 10:15:37 is 10:17:07. The file patched next and the new one after it both
  // have to carry it.
  now_ += 90 * kMicrosPerSecond;
  ASSERT_TRUE(disk().patchFile("VELLOBOX.EXE", 0, "P").ok());
  EXPECT_EQ(localTimeOf("WORK/VELLOBOX.EXE"), "1994-09-30 10:17:07");
  ASSERT_TRUE(disk().replaceFile("NEW.VLX", "x").ok());
  EXPECT_EQ(localTimeOf("WORK/NEW.VLX"), "1994-09-30 10:17:07");
}

// Names of temporary files of the safe replacement: one of a writer that is gone, ours, our
// parent's (alive), one with the prefix but not the form, and a directory's of a writer that is
// gone. `gone` is 0 when no such writer could be made.
struct TemporaryNames {
  // Doubles as the sign of success: the callers stop unless it is greater than 0.
  pid_t gone = 0;
  std::string stale, mine, parents, otherForm, staleDirectory;
};

TemporaryNames temporaryNames() {
  TemporaryNames names;
  const pid_t gone = fork();
  // The child ends at once; all that is wanted of it is a process number that has been in use.
  if (gone == 0) _exit(0);
  // Waiting matters: until it is collected, an ended child still counts as an existing process,
  // and its files would not look abandoned.
  if (gone < 0 || waitpid(gone, nullptr, 0) != gone) return names;
  const std::string prefix(kReplacementPrefix);
  names.gone = gone;
  names.stale = prefix + std::to_string(gone) + "-a1B2c3";
  names.mine = prefix + std::to_string(getpid()) + "-a1B2c3";
  // The parent of a running test is alive, so this name stands for another program that may be in
  // the middle of a save.
  names.parents = prefix + std::to_string(getppid()) + "-a1B2c3";
  // The writer is gone, but the tail is not six letters or digits, so the name was not made by a
  // replacement.
  names.otherForm = prefix + std::to_string(gone) + "-long-tail";
  // Six characters as in a true temporary name, so only its being a directory keeps it from
  // removal.
  names.staleDirectory = prefix + std::to_string(gone) + "-d1r2d3";
  return names;
}

TEST_F(HostDiskTest, StartRemovesOnlyTheTemporaryFilesOfWritersThatAreGone) {
  const TemporaryNames names = temporaryNames();
  ASSERT_GT(names.gone, 0) << "no writer that is gone";
  // Binds by position, so the names have to follow the order of the fields in the struct.
  const auto& [gone, stale, mine, parents, otherForm, staleDirectory] = names;
  for (const std::string& name : {stale, mine, parents, otherForm}) put("WORK/" + name, "x");
  fs::create_directory(host("WORK/" + staleDirectory));
  put("REAL/" + stale, "x");  // only the start directory is looked at

  // The disk is dropped at once: making it is what cleans the start directory, and nothing else is
  // wanted of it.
  makeDisk({{'C', root_}}, host("WORK"));
  std::vector<std::string> left = {mine, parents, otherForm, staleDirectory};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(hostNames("WORK"), left);
  // The same abandoned name in another directory stays, so making a disk does not search the tree.
  EXPECT_EQ(hostNames("REAL"), std::vector<std::string>{stale});
}

// A run killed while it saved into another directory left its temporary file there: the next
// replacement of a file in that directory removes it first, whatever way the file is reached.
TEST_F(HostDiskTest, AReplacementRemovesTheStaleTemporaryFilesOfItsDirectory) {
  const TemporaryNames names = temporaryNames();
  ASSERT_GT(names.gone, 0) << "no writer that is gone";
  const auto& [gone, stale, mine, parents, otherForm, staleDirectory] = names;
  struct Case {
    const char* name;
    // What the row does to a file in REAL: a new file, an existing one, a patch, or a save through
    // a link that lies in WORK.
    std::function<DosStatus(HostDisk&)> replace;
    std::vector<std::string> kept;  // in REAL besides the temporary files that stay
  } cases[] = {
      {"a new file",
       [](HostDisk& d) { return d.replaceFile("C:\\REAL\\NEW.VLX", "new"); },
       {"NEW.VLX", "old.vlx"}},
      {"an old file",
       [](HostDisk& d) { return d.replaceFile("\\REAL\\OLD.VLX", "new"); },
       {"old.vlx"}},
      {"a patch",
       [](HostDisk& d) { return d.patchFile("..\\REAL\\OLD.VLX", 0, "N"); },
       {"old.vlx"}},
      {"through a link", [](HostDisk& d) { return d.replaceFile("LINK.VLX", "new"); }, {"old.vlx"}},
  };
  for (const Case& c : cases) {
    // Each case gets a new disk, so nothing that one learned about REAL in an earlier round can
    // help or hinder it.
    disk_.reset();
    RemoveTree(host("REAL"));
    // In the first round there is no link yet; removing a missing name is no error here.
    fs::remove(host("WORK/LINK.VLX"));
    put("REAL/old.vlx", "old");
    for (const std::string& name : {stale, mine, parents, otherForm}) put("REAL/" + name, "x");
    fs::create_symlink("../REAL/old.vlx", host("WORK/LINK.VLX"));
    // Start-up cleans its own directory only.
    EXPECT_EQ(hostNames("REAL").size(), 5u) << c.name;
    // WORK is the current directory throughout, so in the last case the cleaning has to happen
    // where the link's target lies.
    ASSERT_TRUE(c.replace(disk()).ok()) << c.name;
    std::vector<std::string> left = c.kept;
    // Of the four planted names only the one of the ended writer goes: ours, our parent's and the
    // one of another form stay.
    left.insert(left.end(), {mine, parents, otherForm});
    std::sort(left.begin(), left.end());
    EXPECT_EQ(hostNames("REAL"), left) << c.name;
  }
}

// A save into a directory the file box has listed, unchanged since, takes the temporary files
// to look at from the names the listing gave: the one of a writer that is gone goes all the
// same, and the directory is not listed again.
TEST_F(HostDiskTest, AReplacementFindsTheStaleTemporaryFilesAmongTheNamesListed) {
  const TemporaryNames names = temporaryNames();
  ASSERT_GT(names.gone, 0) << "no writer that is gone";
  disk();
  put("REAL/old.vlx", "old");
  put("REAL/" + names.stale, "x");
  put("REAL/" + names.parents, "x");
  // Ages the directory, so the listing that follows can be kept until the save.
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  // Only OLD.VLX is found, yet the listing behind it has met the temporary names as well.
  EXPECT_EQ(namesFound("\\REAL\\*.VLX", 0), std::vector<std::string>{"OLD.VLX"});
  ASSERT_EQ(disk().listingsOf(host("REAL")), 1);
  ASSERT_TRUE(disk().replaceFile("\\REAL\\OLD.VLX", "new").ok());
  // Still 1: the abandoned file was removed without reading the directory anew.
  EXPECT_EQ(disk().listingsOf(host("REAL")), 1);
  std::vector<std::string> left = {"old.vlx", names.parents};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(hostNames("REAL"), left);
  EXPECT_EQ(readAll("\\REAL\\OLD.VLX"), "new");
}

// ---------------------------------------------------------------------------------------------
// Host paths in DOS form

TEST_F(HostDiskTest, HostPathsHaveADosForm) {
  put("home/ann/cards/friends.vlx", "f");
  put("home/ann/cards/My Friends.vlx", "m");
  put("home/ann/cards/Old Letters/notes.txt", "n");
  put("home/ann/other.vlx", "o");
  fs::create_directory(host("home/ann/cards/sub"));
  // One link leads to a file and the next to a directory above, as the two are treated differently
  // when a path is turned into DOS form.
  fs::create_symlink("../other.vlx", host("home/ann/cards/link.vlx"));
  fs::create_directory_symlink(host("home/ann"), host("home/ann/cards/up"));
  const std::string outside = extraTree();
  // The start directory is also where relative host paths in the rows begin.
  const std::unique_ptr<HostDisk> d = makeDisk({{'C', root_}}, host("home/ann/cards"));
  struct Row {
    std::string path;
    const char* dos;  // nullptr: no DOS form
  };
  // The last part need not exist, as a file may be about to be made; it is then just upper-cased,
  // even with a space as in NEW FILE.VLX. Directories before it must exist, and links among them
  // are resolved, while a link to a file at the end keeps its own name.
  const Row rows[] = {
      {"friends.vlx", "C:\\HOME\\ANN\\CARDS\\FRIENDS.VLX"},
      {"../cards/friends.vlx", "C:\\HOME\\ANN\\CARDS\\FRIENDS.VLX"},
      {"./sub/../friends.vlx", "C:\\HOME\\ANN\\CARDS\\FRIENDS.VLX"},
      {host("home/ann/cards/friends.vlx"), "C:\\HOME\\ANN\\CARDS\\FRIENDS.VLX"},
      {host("home/ann/cards/friends"), "C:\\HOME\\ANN\\CARDS\\FRIENDS"},  // to be looked for
      {"new file.vlx", "C:\\HOME\\ANN\\CARDS\\NEW FILE.VLX"},
      {"My Friends.vlx", "C:\\HOME\\ANN\\CARDS\\MYFRIE~1.VLX"},
      {"Old Letters/notes.txt", "C:\\HOME\\ANN\\CARDS\\OLDLET~1\\NOTES.TXT"},
      {"Old Letters", "C:\\HOME\\ANN\\CARDS\\OLDLET~1"},
      {"sub/", "C:\\HOME\\ANN\\CARDS\\SUB"},
      {".", "C:\\HOME\\ANN\\CARDS"},
      {"..", "C:\\HOME\\ANN"},
      {"link.vlx", "C:\\HOME\\ANN\\CARDS\\LINK.VLX"},  // the link, not its target
      {"up/other.vlx", "C:\\HOME\\ANN\\OTHER.VLX"},    // directories as they really lie
      {"up", "C:\\HOME\\ANN"},
      {root_, "C:\\"},
      {root_ + "/", "C:\\"},
      {root_ + "/home", "C:\\HOME"},
      {"missing/friends.vlx", nullptr},
      {"friends.vlx/x", nullptr},
      {outside + "/x.vlx", nullptr},  // on no drive
      {"", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const DosResult<std::string> dos = d->dosPathOf(row.path);
    // A path without a DOS form has to fail with 3, the DOS number for a path not found.
    EXPECT_EQ(dos.ok() ? dos.value : "<error " + std::to_string(dos.error) + ">",
              row.dos != nullptr ? row.dos : "<error 3>");
  }
  // The DOS form of an existing entry leads back to it: its alias is the one a search shows.
  for (const char* path : {"friends.vlx", "My Friends.vlx", "Old Letters/notes.txt"}) {
    SCOPED_TRACE(path);
    // Goes the full circle: host path to DOS form, back to a host path, and through a search,
    // whose name must equal the part after the last backslash.
    const std::string dos = d->dosPathOf(path).value;
    EXPECT_EQ(d->hostPath(dos), fs::canonical(host("home/ann/cards/") + path).string());
    EXPECT_EQ(d->findFirst(dos, 0).value.name, dos.substr(dos.rfind('\\') + 1));
  }
}

TEST_F(HostDiskTest, HostPathsTakeTheDriveMappedDeepest) {
  put("data/cards/friends.vlx", "f");
  const std::unique_ptr<HostDisk> d =
      makeDisk({{'C', root_}, {'E', host("data")}, {'D', host("data/cards")}}, host("WORK"));
  // All three drives contain the file, and the one whose root lies nearest is chosen. D: is listed
  // last, so neither the order of the mappings nor that of the letters decides it.
  EXPECT_EQ(d->dosPathOf(host("data/cards/friends.vlx")).value, "D:\\FRIENDS.VLX");
  EXPECT_EQ(d->dosPathOf(host("data/cards")).value, "D:\\");
  EXPECT_EQ(d->dosPathOf(host("data")).value, "E:\\");
  // Only C: contains WORK, so the deeper drives do not draw paths that lie outside them.
  EXPECT_EQ(d->dosPathOf(host("WORK/x.vlx")).value, "C:\\WORK\\X.VLX");
}

TEST_F(HostDiskTest, CommandArgumentsThatAreHostPathsTakeTheirDosForm) {
  put("home/ann/cards/friends.vlx", "f");
  put("home/ann/cards/My Friends.vlx", "m");
  put("home/ann/cards/phone.vlx", "p");
  const std::unique_ptr<HostDisk> d = makeDisk({{'C', root_}}, host("home/ann/cards"));
  struct Row {
    std::string argument;
    std::string read;
  };
  // A bare word is taken as a host path only if such a file exists: friends.vlx is changed, while
  // friends stays a DOS name. With a slash, ../cards/friends is changed although no such file
  // exists. In the row on another tree, the second entry reuses the tree that the first has just
  // made, as braces are evaluated from left to right.
  const Row rows[] = {
      {"friends.vlx", "C:\\HOME\\ANN\\CARDS\\FRIENDS.VLX"},
      {"My Friends.vlx", "C:\\HOME\\ANN\\CARDS\\MYFRIE~1.VLX"},
      {"../cards/friends", "C:\\HOME\\ANN\\CARDS\\FRIENDS"},
      {host("home/ann/cards/phone.vlx"), "C:\\HOME\\ANN\\CARDS\\PHONE.VLX"},
      // DOS names stay as they are.
      {"PHONE", "PHONE"},
      {"friends", "friends"},
      {"C:\\DATA\\PHONE", "C:\\DATA\\PHONE"},
      {"\\DATA\\PHONE", "\\DATA\\PHONE"},
      // And so does a host path with no DOS form.
      {"/vellobox-no-such-directory/friends.vlx", "/vellobox-no-such-directory/friends.vlx"},
      {extraTree() + "/friends.vlx", extraTrees_.back().path() + "/friends.vlx"},
      {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.argument);
    EXPECT_EQ(d->commandArgument(row.argument), row.read);
  }
}

TEST_F(HostDiskTest, PatchReachesARunningProgram) {
  const std::string program = host("WORK/VELLOBOX.EXE");
  // Any program that keeps running by itself will do; sleeping for 60 seconds outlasts the steps
  // below.
  fs::copy_file("/bin/sleep", program);
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  const std::string original = contents("WORK/VELLOBOX.EXE");
  char name[] = "VELLOBOX.EXE";
  char seconds[] = "60";
  char* argv[] = {name, seconds, nullptr};
  pid_t pid = 0;
  // Spawned from the copy in WORK, so the very file to be patched is the one being run.
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);

  const std::int64_t offset = static_cast<std::int64_t>(original.size()) - 400;
  // Tries out whether this host refuses to open a running program for writing, since the check
  // that follows holds only there.
  const bool busy = [&] {
    const int fd = open(program.c_str(), O_WRONLY);
    if (fd >= 0) close(fd);
    return fd < 0 && errno == ETXTBSY;
  }();
  // Where Linux refuses to write a running program, opening it for writing fails cleanly.
  if (busy) {
    EXPECT_EQ(disk().openFile("VELLOBOX.EXE", OpenMode::kWrite).error, kDosAccessDenied);
  }
  // Succeeds where writing in place would be refused, because the patched copy takes over the name
  // by a rename, while the running program keeps the old file.
  const DosStatus patched = disk().patchFile("VELLOBOX.EXE", offset, "DATA0931");
  // Ends the program before anything is asserted about the patch, so a failure there does not
  // leave it running.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);

  ASSERT_TRUE(patched.ok());
  std::string expected = original;
  expected.replace(static_cast<std::size_t>(offset), 8, "DATA0931");
  // The whole file is compared: the eight bytes are changed, all the others and the length are as
  // before.
  EXPECT_EQ(contents("WORK/VELLOBOX.EXE"), expected);
  EXPECT_EQ(fs::status(program).permissions() & fs::perms::mask,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EQ(hostNames("WORK"), std::vector<std::string>{"VELLOBOX.EXE"});
}

}  // namespace
}  // namespace platform

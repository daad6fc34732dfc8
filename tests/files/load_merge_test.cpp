#include "files/load_merge.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "console/program_state.h"
#include "files/address_file.h"
#include "support/failing_disk.h"
#include "support/headless_test.h"

namespace vellobox {
namespace {

using platform::BiosKey;
namespace keys = platform::keys;

const std::string kSample = "Miller, Anna\r\n12 Elm Street\r\n\r\nSmith, Tom\r\n\r\nacme\r\n\r\n";

class LoadMergeTest : public testing::HeadlessTest {
 protected:
  void SetUp() override { InstallExecutable(); }
  // The file box of C:\WORK lists drives A: to D:, the parent, then the .VLX files by name:
  // Enter on the file of that place among them.
  void ChooseFile(int place) { ChooseEntry(5 + place); }
  std::string TrimmedRow22() const {
    std::string row = machine().text(22, 6, 68);
    const std::size_t first = row.find_first_not_of('\xCD');
    const std::size_t last = row.find_last_not_of('\xCD');
    return first == std::string::npos ? "" : row.substr(first, last - first + 1);
  }
  std::vector<std::string> Cards() const {
    return {state.cards.begin(), state.cards.begin() + state.cardCount};
  }
};

TEST_F(LoadMergeTest, LoadReadsTheChosenFileSortsItAndShowsIt) {
  WriteWorkFile("FRIENDS.VLX", kSample);
  FillCards({"Old card"});
  machine().key(keys::character('l'));
  ChooseFile(0);
  RunProgram();
  EXPECT_EQ(Cards(),
            (std::vector<std::string>{"acme\r\n\r\n", "Miller, Anna\r\n12 Elm Street\r\n\r\n",
                                      "Smith, Tom\r\n\r\n"}));
  EXPECT_EQ(state.storeSize, static_cast<std::int64_t>(kSample.size()));
  EXPECT_EQ(state.fileName, "FRIENDS.VLX");
  EXPECT_EQ(machine().text(6, 14, 4), "acme");
  EXPECT_EQ(PointerRow(), 0);
  EXPECT_EQ(machine().text(18, 13, 3), " 3 ");
  EXPECT_EQ(machine().text(17, 13, 4), " 53 ");
  EXPECT_EQ(machine().text(15, 14, 22), "C:\\WORK\\FRIENDS.VLX   ");
  // The file box cursor on the loaded file, the title gone, the row cleared.
  EXPECT_EQ(machine().text(6 + state.fileRow, 58, 12), " FRIENDS.VLX");
  EXPECT_EQ(machine().text(6 + state.fileRow, 56, 1), "\x10");
  EXPECT_EQ(machine().text(5, 60, 10), std::string(10, '\xC4'));
  EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow);
  EXPECT_EQ(machine().text(17, 46, 1), "A");
  EXPECT_TRUE(state.lastKey.empty());
}

// A file stamped elsewhere outside the years a DOS stamp holds shows the nearest date and time
// it holds.
TEST_F(LoadMergeTest, SavedShowsAStampOutsideTheDosYearsAtTheNearestEnd) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* saved;
  } cases[] = {
      {1979, 12, 31, 23, 59, 59, "January 1, 1980 @ 12:00 AM   "},
      {2110, 6, 1, 10, 0, 0, "December 31, 2107 @ 11:59 PM "},
  };
  for (const Case& c : cases) {
    Boot({});
    InstallExecutable();
    WriteWorkFile("OLD.VLX", kSample);
    tm local{};
    local.tm_year = c.year - 1900;
    local.tm_mon = c.month - 1;
    local.tm_mday = c.day;
    local.tm_hour = c.hour;
    local.tm_min = c.minute;
    local.tm_sec = c.second;
    local.tm_isdst = -1;
    const timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, WorkFile("OLD.VLX").c_str(), times, 0), 0);
    machine().key(keys::character('l'));
    ChooseFile(0);
    RunProgram();
    EXPECT_EQ(machine().text(16, 14, 29), c.saved) << c.year;
  }
}

TEST_F(LoadMergeTest, TheSelectorShowsTheCommandsTitle) {
  for (const char command : {'l', 'm'}) {
    Boot({});
    InstallExecutable();
    FillCards({"Old card"});
    machine().key(keys::character(command));
    RunProgram();
    EXPECT_EQ(machine().text(5, 60, 10), command == 'l' ? "LOAD FILE\xC4" : "MERGE FILE");
    EXPECT_EQ(machine().attribute(5, 61), 2);
    EXPECT_EQ(TrimmedRow22(), " Select drive, directory or file. (Press <Esc> to exit) ");
  }
}

TEST_F(LoadMergeTest, SavedShowsTheFilesDateAndTime) {
  struct Case {
    platform::DosTime time;
    const char* saved;
  } cases[] = {
      {{17, 30, 0, 0}, "September 30, 1994 @ 05:30 PM"},
      {{0, 10, 0, 0}, "September 30, 1994 @ 12:10 AM"},
  };
  for (const Case& c : cases) {
    platform::HeadlessMachine::Setup setup;
    setup.time = c.time;
    Boot(setup);
    InstallExecutable();
    // A file the program writes carries the DOS clock's time.
    ASSERT_TRUE(platform::disk().replaceFile("FRIENDS.VLX", kSample).ok());
    machine().key(keys::character('l'));
    ChooseFile(0);
    RunProgram();
    EXPECT_EQ(machine().text(16, 14, 29), c.saved) << c.saved;
  }
}

TEST_F(LoadMergeTest, MergeOffersToDeleteTheDuplicates) {
  struct Case {
    const char* name;
    std::string file;
    BiosKey answer;
    std::string question;
    int cardsAfter;
  } cases[] = {
      {"the same file again doubles every card; Y undoes it", kSample, keys::kEnter,
       "Delete 3 duplicate records ? (Y/N)  ", 3},
      {"N keeps them", kSample, keys::character('n'), "Delete 3 duplicate records ? (Y/N)  ", 6},
      {"Esc keeps them", kSample, keys::kEsc, "Delete 3 duplicate records ? (Y/N)  ", 6},
      {"one duplicate in the singular", "Smith, Tom\r\n\r\n", keys::character('y'),
       "Delete 1 duplicate record? (Y/N)  ", 3},
      {"a card twice in the file and once in the store", "acme\r\n\r\nacme\r\n\r\n", keys::kEnter,
       "Delete 2 duplicate records ? (Y/N)  ", 3},
  };
  for (const Case& c : cases) {
    Boot({});
    InstallExecutable();
    WriteWorkFile("MORE.VLX", c.file);
    const std::vector<std::string> before = {
        "acme\r\n\r\n", "Miller, Anna\r\n12 Elm Street\r\n\r\n", "Smith, Tom\r\n\r\n"};
    for (const std::string& card : before) state.cards[state.cardCount++] = card;
    state.storeSize = 53;
    machine().key(keys::character('m'));
    ChooseFile(0);
    const int length = static_cast<int>(c.question.size());
    std::string asked;
    int field = 0;
    machine().then([&] {
      asked = machine().text(22, (78 - length) / 2 + 1, length);
      field = machine().attribute(22, length + (78 - length) / 2);
    });
    machine().key(c.answer);
    RunProgram();
    // The answer field stands on the question's last blank, showing Y.
    EXPECT_EQ(asked, c.question.substr(0, c.question.size() - 1) + "Y") << c.name;
    EXPECT_EQ(field, 143) << c.name;
    EXPECT_EQ(machine().beeps(), 1) << c.name;
    EXPECT_EQ(state.cardCount, c.cardsAfter) << c.name;
    if (c.cardsAfter == 3) {
      EXPECT_EQ(Cards(), before) << c.name;
      EXPECT_EQ(state.storeSize, 53) << c.name;
    }
    EXPECT_EQ(state.fileName, "MORE.VLX") << c.name;
    EXPECT_TRUE(state.savedTime.empty()) << c.name;  // a merge keeps the SAVED field
  }
}

TEST_F(LoadMergeTest, CardsThatDifferOnlyInCaseAreNotDuplicates) {
  // acme, ACME, acme: the sort leaves them so, as it ignores the case of a-z.
  WriteWorkFile("MORE.VLX", "ACME\r\n\r\nacme\r\n\r\n");
  state.cards[0] = "acme\r\n\r\n";
  state.cardCount = 1;
  state.storeSize = 8;
  machine().key(keys::character('m'));
  ChooseFile(0);
  RunProgram();
  EXPECT_EQ(Cards(), (std::vector<std::string>{"acme\r\n\r\n", "ACME\r\n\r\n", "acme\r\n\r\n"}));
  EXPECT_EQ(machine().beeps(), 0);
}

TEST_F(LoadMergeTest, AFileThatIsNotAnAddressFileIsRefused) {
  for (const std::string& bytes :
       {std::string(), std::string("\x1a\r\n"), std::string(300, 'x') + "\rx\r\n\r\n",
        // a NUL byte past the first 275 in a long first line: a binary file, not read to its end
        std::string(300, 'x') + '\0' + std::string(1 << 20, 'x') + "\r\n\r\n"}) {
    Boot({});
    InstallExecutable();
    WriteWorkFile("BAD.VLX", bytes);
    struct CountingDisk : testing::FailingDisk {
      using FailingDisk::FailingDisk;
      std::size_t bytesRead = 0;
      platform::DosResult<std::string> readFile(int handle, std::size_t count) override {
        platform::DosResult<std::string> read = FailingDisk::readFile(handle, count);
        bytesRead += read.value.size();
        return read;
      }
    } counting(machine().hostDisk());
    UseDisk(counting);
    FillCards({"Kept"});
    WatchAlerts();
    machine().key(keys::character('l'));
    machine().then([&] { counting.bytesRead = 0; });
    ChooseFile(0);
    RunProgram();
    ASSERT_EQ(alerts.size(), 1u) << bytes.size();
    EXPECT_EQ(alerts[0], " Error detected: Not valid \"VELLOBOX\" file... ");
    EXPECT_EQ(Cards(), std::vector<std::string>{"Kept\r\n\r\n"});
    EXPECT_EQ(state.fileName, "BAD.VLX");
    EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow);
    EXPECT_LE(counting.bytesRead, 275u + 4096u) << bytes.size();
  }
}

// A card of a file made elsewhere may have a title longer than the acceptance test's bytes; when
// it sorts first, the file saved from the store begins with it and must load all the same.
TEST_F(LoadMergeTest, AFileSavedWithALongTitleFirstLoadsAgain) {
  // However long the title: 65,535 bytes and more once ran past what the test read.
  for (const std::size_t length : {301, 65535, 300'000}) {
    Boot({});
    InstallExecutable();
    const std::string longTitle = "A" + std::string(length - 1, 'x');
    WriteWorkFile("LONG.VLX", "Zed\r\n\r\n" + longTitle + "\r\nline\r\n\r\n");
    machine().key(keys::character('l'));
    ChooseFile(0);
    RunProgram();
    const std::vector<std::string> loaded = {longTitle + "\r\nline\r\n\r\n", "Zed\r\n\r\n"};
    ASSERT_EQ(Cards(), loaded) << length;
    const std::string saved = AddressFileContents();
    ASSERT_EQ(saved.substr(0, longTitle.size()), longTitle) << length;

    Boot({});
    InstallExecutable();
    WriteWorkFile("SAVED.VLX", saved);
    WatchAlerts();
    machine().key(keys::character('l'));
    ChooseFile(0);
    RunProgram();
    EXPECT_TRUE(alerts.empty()) << length;
    EXPECT_EQ(Cards(), loaded) << length;
  }
}

TEST_F(LoadMergeTest, ALastCardWithoutItsEmptyLineIsKept) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> cards;
  } cases[] = {
      {"after closed cards", "B\r\n\r\nA\r\nline", {"A\r\nline\r\n\r\n", "B\r\n\r\n"}},
      {"the only card, with no empty line at all", "Solo\r\nline\r\n", {"Solo\r\nline\r\n\r\n"}},
  };
  for (const Case& c : cases) {
    Boot({});
    InstallExecutable();
    WriteWorkFile("ODD.VLX", c.file);
    machine().key(keys::character('l'));
    ChooseFile(0);
    RunProgram();
    EXPECT_EQ(Cards(), c.cards) << c.name;
    std::int64_t size = 0;
    for (const std::string& card : c.cards) size += static_cast<std::int64_t>(card.size());
    EXPECT_EQ(state.storeSize, size) << c.name;
  }
}

// The store's 1001 entries all take cards of a file: a file of a full store, as Save writes it,
// loads whole; of a longer one the rest is not read, and the program says so.
TEST_F(LoadMergeTest, AFileOfMoreThan1001CardsLoads1001AndSaysSo) {
  std::string file;
  for (int i = 0; i < 1200; ++i) file += "Card " + std::to_string(10000 + i) + "\r\n\r\n";
  WriteWorkFile("BIG.VLX", file);
  WatchAlerts();
  machine().key(keys::character('l'));
  ChooseFile(0);
  RunProgram();
  EXPECT_EQ(state.cardCount, 1001);
  EXPECT_EQ(state.cards[1000], "Card 11000\r\n\r\n");
  EXPECT_EQ(state.storeSize, 1001 * 14);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], " Error detected: Card limit reached, rest of file not read... ");

  // Exactly 1001 cards: all of them, and nothing to say.
  Boot({});
  InstallExecutable();
  WriteWorkFile("BIG.VLX", file.substr(0, 1001 * 14));
  WatchAlerts();
  machine().key(keys::character('l'));
  ChooseFile(0);
  RunProgram();
  EXPECT_EQ(state.cardCount, 1001);
  EXPECT_EQ(state.cards[1000], "Card 11000\r\n\r\n");
  EXPECT_TRUE(alerts.empty());
}

// A merge takes what fits into the store and says that the rest was not read.
TEST_F(LoadMergeTest, AMergeTakesWhatFitsAndSaysSo) {
  WriteWorkFile("MORE.VLX", "More 1\r\n\r\nMore 2\r\n\r\nMore 3\r\n\r\n");
  std::vector<std::string> titles;
  for (int i = 0; i < 999; ++i) titles.push_back("C" + std::to_string(1000 + i));
  FillCards(titles);
  WatchAlerts();
  machine().key(keys::character('m'));
  ChooseFile(0);
  RunProgram();
  EXPECT_EQ(state.cardCount, 1001);
  EXPECT_EQ(state.cards[999], "More 1\r\n\r\n");
  EXPECT_EQ(state.cards[1000], "More 2\r\n\r\n");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], " Error detected: Card limit reached, rest of file not read... ");
}

TEST_F(LoadMergeTest, CardsAndSizeCountUpWhileTheFileIsRead) {
  std::string file;
  for (int i = 0; i < 600; ++i) file += "Card " + std::to_string(10000 + i) + "\r\n\r\n";
  WriteWorkFile("BIG.VLX", file);
  // The status panel as each read of the file finds it.
  struct WatchingDisk : testing::FailingDisk {
    using FailingDisk::FailingDisk;
    std::function<void()> onRead;
    platform::DosResult<std::string> readFile(int handle, std::size_t count) override {
      if (onRead) onRead();
      return FailingDisk::readFile(handle, count);
    }
  } watching(machine().hostDisk());
  UseDisk(watching);
  // The store had a card so large that its SIZE is longer than the figures the load starts with.
  FillCards({std::string(123456, 'x')});
  std::vector<std::string> sizes, counts, saved;
  machine().key(keys::character('l'));
  machine().then([&] {
    watching.onRead = [&] {
      sizes.push_back(machine().text(17, 13, 30));
      counts.push_back(machine().text(18, 13, 30));
      saved.push_back(machine().text(16, 14, 30));
    };
  });
  ChooseFile(0);
  RunProgram();
  // The validity test reads once, then the load 4096 bytes at a time, and once more at the end.
  ASSERT_EQ(counts.size(), 5u);
  const auto field = [](const std::string& figure) {
    return figure + std::string(30 - figure.size(), ' ');
  };
  EXPECT_EQ(counts[0], field(" 1"));
  EXPECT_EQ(sizes[0], field(" 123460"));
  // After the first chunk: the 292 cards of its 4096 bytes (the 293rd is not closed yet).
  EXPECT_EQ(counts[2], field(" 292"));
  EXPECT_EQ(sizes[2], field(" 4088"));
  // SAVED shows the file's stamp from its first card on; before, today's date alone.
  EXPECT_EQ(saved[0].find(" @ "), std::string::npos);
  EXPECT_NE(saved[2].find(" @ "), std::string::npos);
  EXPECT_EQ(counts[3], field(" 585"));
  EXPECT_EQ(sizes[3], field(" 8190"));
  EXPECT_EQ(counts[4], field(" 600"));
  EXPECT_EQ(sizes[4], field(" 8400"));
  EXPECT_EQ(machine().text(18, 13, 30), field(" 600"));
}

TEST_F(LoadMergeTest, AMergeIntoAFullStoreReadsNothing) {
  WriteWorkFile("MORE.VLX", "\r\nMore\r\n\r\n");
  std::vector<std::string> titles;
  for (int i = 0; i < 1001; ++i) titles.push_back("C" + std::to_string(1000 + i));
  FillCards(titles);
  WatchAlerts();
  machine().key(keys::character('m'));
  RunProgram();
  EXPECT_EQ(state.cardCount, 1001);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], " Error detected: Card limit reached, nothing merged... ");
  EXPECT_EQ(state.cards[1000], "C2000\r\n\r\n");
  EXPECT_EQ(machine().text(17, 46, 1), "A");
}

TEST_F(LoadMergeTest, AReadThatFailsEndsTheLoadWithAnErrorAndKeepsTheCardsRead) {
  std::string file;
  for (int i = 0; i < 600; ++i) file += "Card " + std::to_string(10000 + i) + "\r\n\r\n";
  WriteWorkFile("BIG.VLX", file);
  testing::FailingDisk failing(machine().hostDisk());
  UseDisk(failing);
  WatchAlerts();
  machine().key(keys::character('l'));
  // The validity test reads once, the load 4096 bytes at a time: its second chunk fails.
  machine().then([&] { failing.failReadsAfter(2); });
  ChooseFile(0);
  RunProgram();
  EXPECT_EQ(state.cardCount, 4096 / 14);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], " Error detected: Read error, rest of file not read... ");
}

TEST_F(LoadMergeTest, EscInTheSelectorChangesNothing) {
  WriteWorkFile("FRIENDS.VLX", kSample);
  FillCards({"Kept"});
  state.fileName = "OLD.VLX";
  machine().keys({keys::character('l'), keys::kEsc});
  RunProgram();
  EXPECT_EQ(Cards(), std::vector<std::string>{"Kept\r\n\r\n"});
  EXPECT_EQ(state.fileName, "OLD.VLX");
  EXPECT_EQ(machine().text(5, 60, 10), std::string(10, '\xC4'));
  EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow);
}

}  // namespace
}  // namespace vellobox

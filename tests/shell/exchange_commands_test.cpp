// The exchange commands as users run them: the built VELLOBOX.EXE in a directory of its own
// choosing, its exit status, standard output and standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "console/program_state.h"
#include "exchange/card_exchange.h"
#include "exchange/vcard.h"
#include "support/file_size_limit.h"
#include "support/headless_test.h"
#include "support/scratch_directory.h"

namespace vellobox {
namespace {

// A file that cannot be opened reads as an empty string, because the stream gives its end at once.
// An empty result therefore does not tell a missing file from an empty one, and tests that care
// ask exists() as well.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces what the file held. The stream is a temporary, so it is flushed and closed at the end
// of the statement, before the next Run starts a program that reads the file. The length comes
// from the string, so zero bytes are written too.
void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Wraps one argument in single quotes for sh. An apostrophe cannot stand inside them, so it closes
// the quotes, follows escaped and opens them again: it's becomes 'it'\''s'. Spaces, control
// characters and an empty argument reach the program unchanged.
std::string Quoted(const std::string& argument) {
  std::string out = "'";
  for (const char c : argument) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What one run left behind. In the branch without a size limit the status stays -1 when no shell
// could be started or the shell did not exit normally, which matches none of the statuses the
// tests expect.
struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// A directory without VELLOBOX.EXE in it, from which the commands run.
class ExchangeCommandsTest : public ::testing::Test {
 protected:
  std::filesystem::path File(const std::string& name) const { return dir_ / name; }

  // Runs the program with these arguments in the directory; standard input is empty, so
  // nothing can wait for a key. With `room`, no file may grow past that many bytes, as on a
  // disk that is nearly full.
  Ran Run(const std::vector<std::string>& arguments,
          std::optional<std::size_t> room = std::nullopt) const {
    // The cd comes first, so relative file names and the redirections below are resolved in the
    // scratch directory; with && the program does not run at all if the cd fails. A relative
    // program path would be looked up from there too.
    std::string command = "cd " + Quoted(dir_.string()) + " && " + Quoted(VELLOBOX_EXE_PATH);
    for (const std::string& argument : arguments) command += " " + Quoted(argument);
    command += " </dev/null >.out 2>.err";
    Ran ran;
    if (room) {
      // execl replaces the process that calls it, so this callback has to run in a child. The
      // return is reached only when execl fails; 127 is the shell's own status for a command that
      // was not found.
      ran.status = testing::WithFileSizeLimit(*room, [&command] {
        execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
        return 127;
      });
    } else {
      const int status = std::system(command.c_str());
      // system() gives a wait status, not the exit code: on Linux an exit with 2 arrives as 512.
      // It has to be unpacked before it can be compared.
      if (status != -1 && WIFEXITED(status)) ran.status = WEXITSTATUS(status);
    }
    ran.out = ReadAll(File(".out"));
    ran.err = ReadAll(File(".err"));
    // The captures lie in the same directory as the test's files. Taking them away keeps them out
    // of later directory listings and keeps one run's output from being read as the next one's.
    std::filesystem::remove(File(".out"));
    std::filesystem::remove(File(".err"));
    return ran;
  }

  // Must stay above dir_: members are initialised in the order of their declaration, and dir_ is
  // taken from this one. Each test gets its own fixture object and so its own directory.
  const testing::ScratchDirectory scratch_{"vellobox-exchange"};
  const std::filesystem::path dir_ = scratch_.path();
};

// None of the files named here exists. A program that opened them before it judged its arguments
// would answer with status 1, as for NOPE.VLX in the next test, so status 2 also shows which check
// comes first.
TEST_F(ExchangeCommandsTest, WrongArgumentsGiveTheUsageLineAndStatus2) {
  const std::string exportUsage = "Usage: VELLOBOX.EXE --export vcard|csv FILE.VLX\n";
  const std::string importUsage =
      "Usage: VELLOBOX.EXE --import vcard|csv FILE [--output NEW.VLX]\n";
  const std::string queryUsage = "Usage: VELLOBOX.EXE --query TEXT FILE.VLX\n";
  const struct {
    std::vector<std::string> arguments;
    // A reference to one of the three strings above, which therefore have to outlive the table.
    const std::string& usage;
  } cases[] = {
      {{"--export"}, exportUsage},
      {{"--export", "pdf", "A.VLX"}, exportUsage},
      {{"--export", "vcard", "A.VLX", "B.VLX"}, exportUsage},
      {{"--import", "vcard"}, importUsage},
      {{"--import", "ldif", "a.ldif"}, importUsage},
      {{"--import", "csv", "a.csv", "b.csv"}, importUsage},
      {{"--import", "vcard", "a.vcf", "--output"}, importUsage},
      {{"--import", "vcard", "a.vcf", "--output", "A.VLX", "--output", "B.VLX"}, importUsage},
      {{"--import", "vcard", "--verbose", "a.vcf"}, importUsage},
      {{"--query", "anna"}, queryUsage},
  };
  for (const auto& c : cases) {
    const Ran ran = Run(c.arguments);
    EXPECT_EQ(ran.status, 2) << c.arguments.size() << " " << c.arguments.back();
    // The command's usage line, after a line of what was wrong where the options were.
    EXPECT_TRUE(ran.err == c.usage ||
                (ran.err.starts_with("VELLOBOX.EXE: ") && ran.err.ends_with("\n" + c.usage)))
        << ran.err;
    EXPECT_EQ(ran.out, "") << c.arguments.back();
  }
}

TEST_F(ExchangeCommandsTest, BadInputGivesAMessageAndStatus1) {
  WriteAll(File("cut.vcf"), "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\n");
  // The length is given because the bytes hold zeros: built from the literal alone, the string
  // would end after four bytes instead of eleven.
  WriteAll(File("photo.vcf"), std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11));
  WriteAll(File("phones.csv"), "Phone,Notes\r\n555-1234567,a friend\r\n");
  WriteAll(File("notes.txt"), std::string(300, 'x'));
  std::filesystem::create_directory(File("folder"));
  // Mode 0600 lets the owner read and write the FIFO, so the refusal expected below comes from the
  // kind of file and not from its permissions.
  ASSERT_EQ(mkfifo(File("pipe.vcf").c_str(), 0600), 0);
  // The messages are compared whole, with the file name as it was typed. In the case with control
  // characters, 0x1B is expected as the left arrow and 0x07 as the bullet, their code page 437
  // pictures, written in UTF-8.
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{"--export", "vcard", "NOPE.VLX"},
       "VELLOBOX.EXE: cannot read NOPE.VLX: No such file or directory\n"},
      {{"--export", "csv", "folder"}, "VELLOBOX.EXE: cannot read folder: Is a directory\n"},
      {{"--export", "csv", "notes.txt"}, "VELLOBOX.EXE: notes.txt is not an address file\n"},
      {{"--query", "x", "notes.txt"}, "VELLOBOX.EXE: notes.txt is not an address file\n"},
      {{"--import", "vcard", "cut.vcf"},
       "VELLOBOX.EXE: cut.vcf is cut short: the vCard that begins on line 1 has no "
       "END:VCARD\n"},
      {{"--import", "vcard", "photo.vcf"},
       "VELLOBOX.EXE: photo.vcf is not a vCard file: it holds binary data\n"},
      {{"--import", "csv", "phones.csv"},
       "VELLOBOX.EXE: phones.csv has no name column: its header row names none of Name, "
       "First Name, Last Name and E-mail\n"},
      // A FIFO would wait for a writer for good.
      {{"--import", "vcard", "pipe.vcf"},
       "VELLOBOX.EXE: cannot read pipe.vcf: not a regular file\n"},
      {{"--export", "csv", "pipe.vcf"}, "VELLOBOX.EXE: cannot read pipe.vcf: not a regular file\n"},
      {{"--query", "x", "pipe.vcf"}, "VELLOBOX.EXE: cannot read pipe.vcf: not a regular file\n"},
      // A name is shown as the screen shows it, never sent to the terminal as it is.
      {{"--export", "vcard", "\x1B]0;owned\x07.VLX"},
       "VELLOBOX.EXE: cannot read \xE2\x86\x90]0;owned\xE2\x80\xA2.VLX: No such file or "
       "directory\n"},
      {{"--import", "csv", "missing.csv"},
       "VELLOBOX.EXE: cannot read missing.csv: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    const Ran ran = Run(c.arguments);
    EXPECT_EQ(ran.status, 1) << c.err;
    EXPECT_EQ(ran.err, c.err);
    EXPECT_EQ(ran.out, "") << c.err;
  }
}

// Of a file with more contacts than an address file holds, the first ones are written; the
// message and the status say that the others were left out.
TEST_F(ExchangeCommandsTest, MoreContactsThanAFileHoldsAreWrittenUpToItsLimit) {
  std::string many;
  // The names run from C1000 to C2001, all with four digits, so text order and number order agree.
  // The first 999 are then C1000 to C1998 whether or not the cards are sorted, and 1002 - 999 = 3
  // are left out.
  for (int i = 0; i < 1002; ++i)
    many += "BEGIN:VCARD\r\nFN:C" + std::to_string(1000 + i) + "\r\nEND:VCARD\r\n";
  WriteAll(File("many.vcf"), many);
  const Ran ran = Run({"--import", "vcard", "many.vcf", "--output", "MANY.VLX"});
  // The file is written, yet the status is 1: a script must be able to notice that contacts are
  // missing.
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err,
            "VELLOBOX.EXE: many.vcf: the first 999 contacts were written, as many as an address "
            "file holds; the other 3 were left out\n");
  const std::optional<std::vector<std::string>> cards =
      CardsOfAddressFile(ReadAll(File("MANY.VLX")));
  ASSERT_TRUE(cards);
  ASSERT_EQ(cards->size(), 999u);
  EXPECT_EQ(cards->front(), "C1000\r\n\r\n");
  EXPECT_EQ(cards->back(), "C1998\r\n\r\n");
}

// A file read in part says so: the lines it could not take as they stood are counted.
TEST_F(ExchangeCommandsTest, LinesReadAnotherWayAreCountedOnStandardError) {
  // Each line ends in CR CR LF. The line "second" has no colon and so is no property; it is
  // expected as a further line of the note before it, and it alone makes the count of 1.
  WriteAll(File("phone.vcf"),
           "BEGIN:VCARD\r\r\nN:Dawson;Frank\r\r\nNOTE:first\r\r\nsecond\r\r\n"
           "TEL;CELL:555-0199\r\r\nEND:VCARD\r\r\n");
  const Ran ran = Run({"--import", "vcard", "phone.vcf"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "Dawson, Frank  555-0199 [cell]\r\nfirst\r\nsecond\r\n\r\n");
  EXPECT_EQ(ran.err,
            "VELLOBOX.EXE: phone.vcf: 1 line that is no vCard property went on the property "
            "before\n");
}

// The screen program hands the exchange commands to the exchange program beside it; without
// that program they fail with the reason, as any command that cannot run.
TEST_F(ExchangeCommandsTest, WithoutTheExchangeProgramTheCommandsSaySo) {
  std::filesystem::copy_file(VELLOBOX_EXE_PATH, File("VELLOBOX.EXE"));
  // Sets the mode outright, so that the owner can run and later delete the copy whatever mode the
  // built program has.
  std::filesystem::permissions(File("VELLOBOX.EXE"), std::filesystem::perms::owner_all);
  // Run would start the built program from its own place, so the copy is started here by hand.
  // 2>&1 joins both streams, and the comparison below then covers everything the program prints.
  const std::string command =
      "cd " + Quoted(dir_.string()) + " && ./VELLOBOX.EXE --export vcard X.VLX </dev/null 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  const int status = pclose(pipe);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The message holds the resolved path. If the scratch directory is reached through a symbolic
  // link, dir_ as it stands would not match, hence canonical().
  EXPECT_EQ(out, "VELLOBOX.EXE: the exchange commands cannot run: " +
                     std::filesystem::canonical(dir_).string() +
                     "/vellobox-exchange: No such file or directory\n");
}

TEST_F(ExchangeCommandsTest, TheCommandsWorkFromADirectoryWithoutTheProgram) {
  const std::string sample = ReadAll(VELLOBOX_SAMPLE_PATH);
  WriteAll(File("SAMPLE.VLX"), sample);
  const Ran exported = Run({"--export", "vcard", "SAMPLE.VLX"});
  EXPECT_EQ(exported.status, 0);
  EXPECT_EQ(exported.err, "");
  const std::optional<std::vector<std::string>> cards = CardsOfAddressFile(sample);
  ASSERT_TRUE(cards);
  std::string expected;
  // The expected export is the cards' vCards end to end in file order, with nothing before,
  // between or after them.
  for (const std::string& card : *cards) expected += VcardOfCard(card);
  EXPECT_EQ(exported.out, expected);

  // Imported again through a temporary file that takes the old file's place.
  WriteAll(File("contacts.vcf"), exported.out);
  WriteAll(File("NEW.VLX"), "old contents\r\n\r\n");
  // Mode 0640 is given on purpose: a new file put in the old one's place would otherwise bring its
  // own mode, and the check after the import would see the difference.
  std::filesystem::permissions(File("NEW.VLX"), std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_write |
                                                    std::filesystem::perms::group_read);
  const Ran imported = Run({"--import", "vcard", "contacts.vcf", "--output", "NEW.VLX"});
  EXPECT_EQ(imported.status, 0);
  EXPECT_EQ(imported.out, "");
  EXPECT_EQ(imported.err, "");
  // Card file to vCard and back has to give the same bytes, not merely the same names.
  EXPECT_EQ(ReadAll(File("NEW.VLX")), sample);
  EXPECT_EQ(std::filesystem::status(File("NEW.VLX")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read);
  // A temporary file left behind would show up here by its prefix.
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".vellobox-")) << entry.path();

  const Ran csv = Run({"--export", "csv", "SAMPLE.VLX"});
  EXPECT_EQ(csv.status, 0);
  WriteAll(File("contacts.csv"), csv.out);
  const Ran fromCsv = Run({"--import", "csv", "contacts.csv"});
  EXPECT_EQ(fromCsv.status, 0);
  // Without --output the import writes the address file to standard output, so this closes the CSV
  // round trip without a second file.
  EXPECT_EQ(fromCsv.out, sample);

  const Ran query = Run({"--query", "acme", "SAMPLE.VLX"});
  // A search that finds nothing is still a success; unlike grep, it does not answer with status 1.
  EXPECT_EQ(query.status, 0);
  EXPECT_EQ(query.out, "Searching SAMPLE.VLX... 0 entries found.\n");
}

// An output that cannot be written whole, on a disk with too little room, is refused with the
// reason, and the file of that name keeps what it held: the new contents never go over it.
TEST_F(ExchangeCommandsTest, AnOutputThatDoesNotFitLeavesTheOldFileWhole) {
  std::string contacts;
  // The shortest card, "Contact 0  555-010" with its two CR LF, takes 22 bytes, so 200 cards need
  // at least 4400 and cannot fit into the 4096 allowed below.
  for (int i = 0; i < 200; ++i)
    contacts += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Contact " + std::to_string(i) + "\r\nTEL:555-01" +
                std::to_string(i) + "\r\nEND:VCARD\r\n";
  WriteAll(File("contacts.vcf"), contacts);
  const std::string old = "Old, Card\r\n555-0000\r\n\r\n";
  WriteAll(File("OLD.VLX"), old);
  constexpr std::size_t kRoom = 4096;
  // One name exists already and the other does not: the first must keep its contents, the second
  // must not appear even in part.
  for (const char* output : {"OLD.VLX", "FRESH.VLX"}) {
    SCOPED_TRACE(output);
    const Ran ran = Run({"--import", "vcard", "contacts.vcf", "--output", output}, kRoom);
    EXPECT_EQ(ran.status, 1);
    // "File too large" is the system's text for EFBIG, the error of a write past the process's
    // file size limit. A disk that is really full gives another text.
    EXPECT_EQ(ran.err, "VELLOBOX.EXE: cannot write " + std::string(output) + ": File too large\n");
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ReadAll(File("OLD.VLX")), old);
    EXPECT_FALSE(std::filesystem::exists(File("FRESH.VLX")));
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".vellobox-")) << entry.path();
  }

  // With room enough the same import replaces the file: it was the room that stopped it.
  const Ran ran = Run({"--import", "vcard", "contacts.vcf", "--output", "OLD.VLX"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.err, "");
  const std::string imported = ReadAll(File("OLD.VLX"));
  // Guards the test itself: if cards ever became shorter and fitted into kRoom, the failures
  // expected above would prove nothing.
  EXPECT_GT(imported.size(), kRoom);
  EXPECT_TRUE(imported.starts_with("Contact 0  555-010\r\n\r\n")) << imported.substr(0, 40);
}

TEST_F(ExchangeCommandsTest, CharactersReplacedOnImportAreCountedOnStandardError) {
  WriteAll(File("names.vcf"),
           "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\xE6\x9D\x8E \xE5\xB0\x8F\xE9\xBE\x8D\r\n"
           "EMAIL:li@example.cn\r\nEND:VCARD\r\n"
           "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\xC5\x81ucja\r\nEND:VCARD\r\n");
  const Ran ran = Run({"--import", "vcard", "names.vcf"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "? ??\r\nli@example.cn\r\n\r\nLucja\r\n\r\n");
  EXPECT_EQ(ran.err,
            "VELLOBOX.EXE: names.vcf: 3 characters have no form in code page 437 and became "
            "\"?\"\n"
            "VELLOBOX.EXE: names.vcf: 1 character was written in a close form (\"l\" for "
            "\"\xC5\x82\", \"EUR\" for \"\xE2\x82\xAC\")\n");
  WriteAll(File("q.VLX"), ran.out);
  const Ran query = Run({"--query", "", "q.VLX"});
  // Of the two cards only the one with an e-mail address is listed, as address, tab and name.
  EXPECT_EQ(query.out, "Searching q.VLX... 1 entry found.\nli@example.cn\t? ??\n");
}

// Looks for the option texts alone, so the wording around them may change freely.
TEST_F(ExchangeCommandsTest, HelpListsTheExchangeCommands) {
  const Ran ran = Run({"--help"});
  EXPECT_EQ(ran.status, 0);
  for (const char* option : {"--export vcard|csv FILE.VLX",
                             "--import vcard|csv FILE [--output "
                             "NEW.VLX]",
                             "--query TEXT FILE.VLX"})
    EXPECT_NE(ran.out.find(option), std::string::npos) << option;
}

// What the import writes is a file the program loads: every card, nothing said.
class ImportedFileLoadTest : public testing::HeadlessTest {};

// Converts in the test process and then loads the result on the headless machine. The 300 n's are
// split after 256, leaving 44 on the next line, and the note's blank line is stored as one space,
// since an empty line marks the end of a card. The e with diaeresis becomes 0x89. Baker comes
// second in the input but first among the loaded cards.
TEST_F(ImportedFileLoadTest, TheProgramLoadsTheImportedFileCardForCard) {
  const std::string vcards =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zo\xC3\xAB Adams\r\nTEL;TYPE=CELL:+44 20 7946 0958\r\n"
      "NOTE:" +
      std::string(300, 'n') +
      "\\n\\nend\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Baker;Tom\r\nEND:VCARD\r\n";
  Cp437Counts counts;
  const ImportedFile file = AddressFileOfContacts(ReadVcards(vcards).contacts, counts);
  ASSERT_TRUE(file.bytes);
  platform::HeadlessMachine::Setup setup;
  setup.commandTail = " IMPORTED";
  Boot(setup);
  InstallExecutable();
  WriteWorkFile("IMPORTED.VLX", *file.bytes);
  // Has to come before RunProgram, because the file is loaded during the run and an alert would go
  // unrecorded.
  WatchAlerts();
  RunProgram();
  EXPECT_TRUE(alerts.empty());
  ASSERT_EQ(state.cardCount, 2);
  EXPECT_EQ(state.cards[0], "Baker, Tom\r\n\r\n");
  EXPECT_EQ(state.cards[1], "Zo\x89 Adams  +44 20 7946 0958 [cell]\r\n" + std::string(256, 'n') +
                                "\r\n" + std::string(44, 'n') + "\r\n \r\nend\r\n\r\n");
  // The size counted while loading equals the bytes written, so the load neither dropped nor added
  // any.
  EXPECT_EQ(state.storeSize, static_cast<std::int64_t>(file.bytes->size()));
}

}  // namespace
}  // namespace vellobox

/*
 * Checks how parseCommandLine sorts a program's arguments into a command, its value, the operands
 * and an optional output name. Both tests are tables run through Parse, which builds the argument
 * array a main function would get. The first covers accepted lines, the second covers refused
 * ones, where the command becomes kWrong and the error text must match exactly.
 */
#include "platform/host/command_line.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

using Command = CommandLine::Command;

// Puts a program name in front, so the words under test start at index 1. The strings die on
// return, so the result must not point into them.
CommandLine Parse(std::initializer_list<const char*> words) {
  std::vector<std::string> kept{"VELLOBOX.EXE"};
  kept.insert(kept.end(), words.begin(), words.end());
  // The pointers are taken only once kept is complete, since a later insertion could move the
  // strings.
  std::vector<char*> argv;
  for (std::string& word : kept) argv.push_back(word.data());
  // The closing null is not counted: for MY FILE the count is 3 and the array has 4 entries.
  argv.push_back(nullptr);
  return parseCommandLine(static_cast<int>(kept.size()), argv.data());
}

TEST(CommandLineTest, OptionsTheirValuesAndTheOperands) {
  struct Case {
    std::initializer_list<const char*> words;
    Command command;
    std::string value;
    std::vector<std::string> operands;
    // Empty when no --output was given, which differs from an output with an empty name.
    std::optional<std::string> output;
  } cases[] = {
      {{}, Command::kRun, "", {}, {}},
      {{"FRIENDS"}, Command::kRun, "", {"FRIENDS"}, {}},
      {{"MY", "FILE"}, Command::kRun, "", {"MY", "FILE"}, {}},
      {{"--", "-odd.vlx"}, Command::kRun, "", {"-odd.vlx"}, {}},
      {{"-h"}, Command::kHelp, "", {}, {}},
      {{"--help"}, Command::kHelp, "", {}, {}},
      {{"--version"}, Command::kVersion, "", {}, {}},
      {{"--settings-from", "../OLD.EXE"}, Command::kSettingsFrom, "../OLD.EXE", {}, {}},
      {{"--settings-from=../OLD.EXE"}, Command::kSettingsFrom, "../OLD.EXE", {}, {}},
      {{"--export", "vcard", "A.VLX"}, Command::kExport, "vcard", {"A.VLX"}, {}},
      {{"--import", "csv", "in.csv", "--output", "NEW.VLX"},
       Command::kImport,
       "csv",
       {"in.csv"},
       "NEW.VLX"},
      {{"--output=NEW.VLX", "--import", "vcard", "in.vcf"},
       Command::kImport,
       "vcard",
       {"in.vcf"},
       "NEW.VLX"},
      {{"--query", "smith", "A.VLX"}, Command::kQuery, "smith", {"A.VLX"}, {}},
  };
  for (const Case& c : cases) {
    const CommandLine line = Parse(c.words);
    // The case without words has no first element to read, so it gets a label of its own.
    const std::string name = c.words.size() == 0 ? "(none)" : *c.words.begin();
    EXPECT_EQ(line.command, c.command) << name << " " << line.error;
    EXPECT_EQ(line.value, c.value) << name;
    EXPECT_EQ(line.operands, c.operands) << name;
    EXPECT_EQ(line.output, c.output) << name;
  }
}

TEST(CommandLineTest, WrongArgumentsSayWhatWasWrong) {
  struct Case {
    std::initializer_list<const char*> words;
    std::string error;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"-x"}, "unknown option -x"},
      {{"--settings-from"}, "option --settings-from needs a value"},
      {{"--query"}, "option --query needs a value"},
      {{"--output", "NEW.VLX", "FRIENDS"}, "option --output goes with --import only"},
      {{"--export", "csv", "--query", "x", "A.VLX"}, "only one of the options may be given"},
      {{"--import", "csv", "a", "--output", "B", "--output", "C"}, "option --output given twice"},
  };
  for (const Case& c : cases) {
    const CommandLine line = Parse(c.words);
    EXPECT_EQ(line.command, Command::kWrong) << *c.words.begin();
    EXPECT_EQ(line.error, c.error) << *c.words.begin();
  }
}

}  // namespace
}  // namespace platform

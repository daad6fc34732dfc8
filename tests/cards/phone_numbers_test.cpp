#include "cards/phone_numbers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellobox {
namespace {

struct NumberCase {
  std::string line;
  std::vector<std::string> entries;
  std::vector<std::string> dialled;  // DialString of each entry
};

// Fifty-one numbers with area codes after a single digit: the scan stops with the fiftieth, whose
// second area code gives the local copies 99 and 100.
NumberCase HundredEntries() {
  NumberCase c{"5 ", {"5"}, {"5"}};
  for (int i = 0; i < 48; ++i) {
    c.line += "(1) 23 ";
    c.entries.insert(c.entries.end(), {"(1) 23", "23"});
    c.dialled.insert(c.dialled.end(), {"1-23", "23"});
  }
  c.line += "(1) (2) 34 (9) 99 88 77";
  c.entries.insert(c.entries.end(), {"(1) (2) 34", "(2) 34", "34"});
  c.dialled.insert(c.dialled.end(), {"1-2-34", "2-34", "34"});
  return c;
}

// 120 plain numbers: the scan stops after the 98th.
NumberCase PlainNumbers() {
  NumberCase c;
  for (int i = 0; i < 120; ++i) c.line += "12 ";
  c.entries.assign(98, "12");
  c.dialled.assign(98, "12");
  return c;
}

TEST(PhoneNumbersTest, NumbersArePickedOutOfTheFirstLineAndDialledWithoutNotes) {
  const NumberCase cases[] = {
      {"Smith, John  (555) 123-4567", {"(555) 123-4567", "123-4567"}, {"555-123-4567", "123-4567"}},
      {"Smith (555) 123-4567", {"(555) 123-4567", "123-4567"}, {"555-123-4567", "123-4567"}},
      {"555-1234 John Smith", {"555-1234"}, {"555-1234"}},
      {"Smith, John  555-1234", {"555-1234"}, {"555-1234"}},
      {"(555) 123-4567 [home], (555) 765-7890 [work]",
       {"(555) 123-4567 [home]", "123-4567 [home]", "(555) 765-7890 [work]", "765-7890 [work]"},
       {"555-123-4567", "123-4567", "555-765-7890", "765-7890"}},
      {"Office 1-800-555-0199, ext 12", {"1-800-555-0199", "12"}, {"1-800-555-0199", "12"}},
      {"Acme (Sales) 555-0100", {"(Sales) 555-0100", "555-0100"}, {"Sales-555-0100", "555-0100"}},
      {"A,B 12,34-56", {"12,", "34-56"}, {"12,", "34-56"}},
      {"Dr. X", {}, {}},
      {"", {}, {}},
      // A single digit is ended by the blank behind it, without the extra entry; only the last
      // entry gets its local copy, after the scan.
      {"A (1) 2 (3) 4", {"(1) 2", "(3) 4", "4"}, {"1-2", "3-4", "4"}},
      {"1 2 3", {"1", "2", "3"}, {"1", "2", "3"}},
      // Digits inside brackets are skipped; a note with no number before it is dropped.
      {"[12] 555-1234", {"555-1234"}, {"555-1234"}},
      // Dialled cut to 28 characters.
      {"Long 1234567890-1234567890-1234567890",
       {"1234567890-1234567890-1234567890"},
       {"1234567890-1234567890-123456"}},
      HundredEntries(),
      PlainNumbers(),
  };
  for (const NumberCase& c : cases) {
    const std::vector<std::string> entries = PickNumbers(c.line);
    EXPECT_EQ(entries, c.entries) << c.line;
    std::vector<std::string> dialled;
    for (const std::string& entry : entries) dialled.push_back(DialString(entry));
    EXPECT_EQ(dialled, c.dialled) << c.line;
  }
}

}  // namespace
}  // namespace vellobox

#include "cards/phone_numbers.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/number_text.h"

namespace vellobox {
namespace {

// The scan as it first stood: the text to scan is cut down by one character each pass, every
// search goes through the rest of it, and each step takes its copies. It took seconds for a
// line of a megabyte, but says what each pass does in the plainest way: the fast scan must give
// the very same entries.
bool IsDigitChar(char c) {
  return c >= '0' && c <= '9';
}
std::string AfterAreaCode(const std::string& entry) {
  const std::string_view rest = std::string_view(entry).substr(entry.find(')') + 1);
  const std::size_t start = rest.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string() : std::string(rest.substr(start));
}

std::vector<std::string> PassByPass(std::string_view line) {
  std::array<std::string, 101> entries{};
  std::size_t n = 0;  // the entry being built
  int run = 0;        // number characters appended to it since the last reset
  // The text still to scan, its first character the current one; '\0' stands for none.
  std::string rest = " " + std::string(line) + " ";

  // The pass count is fixed before the text shrinks over parentheses and brackets.
  const std::size_t passes = rest.size() - 1;
  for (std::size_t pass = 0; pass < passes; ++pass) {
    rest.erase(0, 1);
    char c = rest.empty() ? '\0' : rest[0];

    // An area code or other text in parentheses goes into the entry whole; the ")" comes next.
    if (c == '(') {
      const std::size_t close = rest.find(')');
      if (close != std::string::npos) {
        entries[n] += rest.substr(0, close + 1) + " ";
        rest = " " + rest.substr(close);
        run = 0;
      }
    }

    // A note in brackets belongs to the last finished entry, and also to the entry it was copied
    // from when that one holds it; digits inside the note are skipped.
    if (c == '[') {
      const std::size_t close = rest.find(']');
      if (close != std::string::npos) {
        const std::string note = rest.substr(0, close + 1);
        n = n > 0 ? n - 1 : 0;
        if (n > 0 && !entries[n - 1].empty() &&
            entries[n - 1].find(entries[n]) != std::string::npos)
          entries[n - 1] += " " + note;
        if (entries[n].find_first_not_of(' ') != std::string::npos) entries[n] += " " + note;
        rest.erase(0, close);
        run = 0;
        c = '\0';
      }
    }

    const char next = rest.size() > 1 ? rest[1] : '\0';
    if (IsDigitChar(c) || ((c == '-' || c == ',') && IsDigitChar(next))) {
      entries[n].push_back(c);
      ++run;
    }

    // A number of two or more characters ends at anything but a hyphen or a digit; with an area
    // code it is listed once more without it.
    if (run >= 2 && c != '\0' && c != '-' && !IsDigitChar(c)) {
      run = 0;
      ++n;
      if ((entries[n - 1].find(')') != std::string::npos)) {
        entries[n] = AfterAreaCode(entries[n - 1]);
        ++n;
      }
    }

    // Text, a blank or the end finishes an entry still open (a single digit, or one that took a
    // note), but an area code waits for its number.
    if (c == '\0' || std::string_view("-,()[]0123456789").find(c) == std::string_view::npos) {
      const std::string shown = TrimRight(entries[n]);
      if ((shown.empty() || shown.back() != ')') && !entries[n].empty()) ++n;
    }

    if (rest.empty() || n > 97) break;
  }

  // Only the last entry gets its local copy after the scan.
  if (n > 0 && (entries[n - 1].find(')') != std::string::npos)) {
    entries[n] = AfterAreaCode(entries[n - 1]);
    ++n;
  }
  return {entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(n)};
}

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

// Random lines of the characters that matter to the scan, short enough for the plain scan:
// every one gives the same entries both ways.
TEST(PhoneNumbersTest, RandomLinesGiveTheEntriesOfThePlainScan) {
  constexpr std::string_view kAlphabet = "0123456789--,,(()))[[]]]  aZ.";
  std::mt19937 random(20261222);
  for (int round = 0; round < 20000; ++round) {
    std::string line(random() % 120, ' ');
    for (char& c : line) c = kAlphabet[random() % kAlphabet.size()];
    ASSERT_EQ(PickNumbers(line), PassByPass(line)) << line;
  }
}

// Lines of a megabyte made of what made the plain scan slow: a pass that moves the rest of the
// line, a search for a ")" or "]" that is never there, a long entry that text follows, and a
// note given to two entries again and again. Each gives what a short line of its kind gives, or
// what the plain scan gives for its first hundred kilobytes where that is quick enough.
TEST(PhoneNumbersTest, LinesOfAMegabyteAreScannedWhole) {
  constexpr std::size_t kMegabyte = 1 << 20;
  const auto repeated = [](std::string_view piece, std::string head = {}) {
    while (head.size() < kMegabyte) head += piece;
    return head;
  };
  const std::string text = repeated("Name street ");
  EXPECT_TRUE(PickNumbers(text).empty());
  EXPECT_TRUE(PickNumbers(repeated("(")).empty());
  EXPECT_TRUE(PickNumbers(repeated("[")).empty());
  EXPECT_TRUE(PickNumbers(repeated("x ", "(555) 123-4567 [")).size() == 2);
  // A megabyte of digits is one entry.
  const std::string digits = repeated("0123456789");
  EXPECT_EQ(PickNumbers(digits), std::vector<std::string>{digits});
  // A long area code, then a megabyte of text after its number.
  const std::string longCode = "(" + std::string(kMegabyte / 2, 'a') + ") 12";
  EXPECT_EQ(PickNumbers(repeated(" x", longCode)), (std::vector<std::string>{longCode, "12"}));
  // One note after another for a number and its local copy: both take every note.
  const std::string notes = repeated(" [n]", "(1) 23");
  const std::vector<std::string> entries = PickNumbers(notes);
  ASSERT_EQ(entries.size(), 2U);
  EXPECT_EQ(entries[0], notes);
  EXPECT_EQ(entries[1], notes.substr(4));
  // The same, the number found inside the area code before it: three notes go to both, until
  // the number with its notes is found there no more.
  const std::string inside = repeated(" [n]", "(23 [n] [n]) 4 23");
  EXPECT_EQ(PickNumbers(inside),
            (std::vector<std::string>{"(23 [n] [n]) 4 [n] [n] [n]", inside.substr(15)}));
  // Their first few thousand characters, both ways.
  for (const std::string& line : {text, digits, notes, inside}) {
    const std::string start = line.substr(0, 4000);
    EXPECT_EQ(PickNumbers(start), PassByPass(start)) << start.substr(0, 40);
  }
}

}  // namespace
}  // namespace vellobox

#include "exchange/number_matcher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vellobox {
namespace {

using Places = std::vector<std::pair<std::size_t, std::size_t>>;

// Lines of the pieces numbers, dates, extensions and words are made of, the digits spread
// over several stretches, from a fixed seed.
std::vector<std::string> GeneratedLines(std::size_t count) {
  static constexpr const char* kPieces[] = {
      " ",         " ",          "  ",         "-",          ".",
      "/",         "(",          ")",          "[",          "]",
      "~",         "+",          "+",          ",",          ":",
      ";",         "=",          "#",          "x",          "X",
      "xx",        "ext",        "Ext.",       "EXTN",       "xtn",
      "extension", "anexo",      "int",        ";ext=",      " x ",
      "Tel",       "Fax",        "Alexander",  "Room",       "Suite",
      "am",        "pm",         "\t",         "\x84",       "\x9a",
      "\x7f",      "(0)",        "00",         "011",        "0",
      "1",         "44",         "49",         "555",        "0199",
      "20",        "7946",       "1981-02-14", "14/02/1981", "2012-01-02 08",
      ":00",       "27613-3502", "p. 12",      "@",          "www.",
      "mail",      "Birthday: "};
  std::uint32_t seed = 20261225;
  const auto next = [&seed](std::uint32_t below) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % below;
  };
  std::vector<std::string> lines;
  while (lines.size() < count) {
    std::string line;
    const std::uint32_t pieces = 1 + next(14);
    for (std::uint32_t i = 0; i < pieces; ++i) {
      if (next(3) == 0) {
        for (std::uint32_t digits = 1 + next(9); digits > 0; --digits)
          line += static_cast<char>('0' + next(10));
      } else {
        line += kPieces[next(std::size(kPieces))];
      }
    }
    lines.push_back(line);
  }
  return lines;
}

std::size_t LinesAsked() {
  // VELLOBOX_NUMBER_LINES=N asks about more lines than the usual run.
  const char* asked = std::getenv("VELLOBOX_NUMBER_LINES");
  return asked != nullptr ? std::strtoul(asked, nullptr, 10) : 1500;
}

// The stretches the export hands to the matcher find what the matcher finds in the whole line,
// in regions of short numbers, of long ones, of national prefixes and of prefixes that the
// library rewrites.
TEST(NumberMatcherTest, FindsWhatTheMatcherFindsInTheWholeLine) {
  const std::vector<std::string> lines = GeneratedLines(LinesAsked());
  std::size_t found = 0;
  for (const char* region : {"US", "GB", "DE", "NO", "NU", "SM", "AR", "IN"}) {
    SetTelephoneRegion(region);
    for (const std::string& line : lines) {
      const Places direct = WholeLinePlaces(line, region);
      found += direct.size();
      ASSERT_EQ(NumberPlaces(line), direct) << region << ": \"" << line << "\"";
    }
  }
  // The lines hold numbers enough to tell a stretch cut wrong.
  EXPECT_GT(found, lines.size() / 4);
  SetTelephoneRegion("US");
}

// The matcher reads the letters of a number as the digits of a telephone keypad: numbers with
// fewer digits than any region's shortest are found where their letters make up the rest.
TEST(NumberMatcherTest, LettersOfANumberCountAsItsDigits) {
  struct Case {
    const char* region;
    const char* line;
  };
  const Case cases[] = {
      {"US", "5x5x5x5x5"},
      {"US",
       "Call 5\x84"
       "5\x84"
       "5\x84"
       "5\x84"
       "5 now"},
      {"NO", "5x5x5ext 12"},
      {"DE", "5x5x5ext 12"},
  };
  for (const Case& c : cases) {
    SetTelephoneRegion(c.region);
    const Places direct = WholeLinePlaces(c.line, c.region);
    EXPECT_EQ(direct.size(), 1u) << c.region << ": " << c.line;
    EXPECT_EQ(NumberPlaces(c.line), direct) << c.region << ": " << c.line;
  }
  SetTelephoneRegion("US");
}

// The set-up begun ahead, by several threads at once, is that of the region in use, also where
// one begun for another region was left at once: the numbers are those the matcher finds there.
TEST(NumberMatcherTest, TheSetUpBegunAheadIsThatOfTheRegion) {
  const std::vector<std::string> lines = GeneratedLines(200);
  for (const char* region : {"GB", "DE", "US", "NU"}) {
    SetTelephoneRegion("AR");
    SetUpNumbersAhead("555-0199");
    SetTelephoneRegion(region);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(SetUpNumbersAhead, "555-0199");
    for (std::thread& thread : threads) thread.join();
    for (const std::string& line : lines)
      ASSERT_EQ(NumberPlaces(line), WholeLinePlaces(line, region)) << region << ": " << line;
  }
  SetTelephoneRegion("US");
}

// Threads looking at once find what one finds alone.
TEST(NumberMatcherTest, ThreadsFindWhatOneFinds) {
  const std::vector<std::string> lines = GeneratedLines(400);
  std::vector<Places> alone;
  for (const std::string& line : lines) alone.push_back(NumberPlaces(line));
  std::vector<std::vector<Places>> together(4, std::vector<Places>(lines.size()));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < together.size(); ++t)
    threads.emplace_back([&lines, &together, t] {
      for (std::size_t i = 0; i < lines.size(); ++i) together[t][i] = NumberPlaces(lines[i]);
    });
  for (std::thread& thread : threads) thread.join();
  for (const std::vector<Places>& each : together) EXPECT_EQ(each, alone);
}

}  // namespace
}  // namespace vellobox

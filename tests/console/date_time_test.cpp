/*
 * Checks how dates and times are turned into display text, and how the system clock is read and
 * set on a headless machine. The format tests work on plain strings and boot no machine. The clock
 * tests first call At, which boots the machine with a chosen date and time, so a value set in one
 * case cannot reach the next.
 */
#include "console/date_time.h"

#include <gtest/gtest.h>

#include "support/headless_test.h"

namespace vellobox {
namespace {

TEST(FormatDateTest, GivesTheLongDate) {
  // A leading zero of the day is dropped, and slashes are read like hyphens.
  const std::pair<const char*, const char*> cases[] = {
      {"09-30-1994", "September 30, 1994"}, {"01-01-2000", "January 1, 2000"},
      {"05/09/1994", "May 9, 1994"},        {"12-25-1993", "December 25, 1993"},
      {"13-01-1994", " 1, 1994"},  // no month of that number: no name
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(FormatDate(input), expected) << input;
}

TEST(FormatTimeTest, GivesTheTwelveHourTime) {
  // Hours 0 and 12 both show as 12; a time given without seconds comes back without them.
  const std::pair<const char*, const char*> cases[] = {
      {"00:15:00", "12:15:00 AM"}, {"12:30:00", "12:30:00 PM"}, {"13:05:09", "01:05:09 PM"},
      {"23:59:59", "11:59:59 PM"}, {"09:15", "09:15 AM"},       {"11:00:00", "11:00:00 AM"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(FormatTime(input), expected) << input;
}

class SystemClockTest : public testing::HeadlessTest {
 protected:
  void At(platform::DosDate date, platform::DosTime time) {
    platform::HeadlessMachine::Setup setup;
    setup.date = date;
    setup.time = time;
    Boot(setup);
  }
};

TEST_F(SystemClockTest, SystemTimeRoundsToTheNearestSecond) {
  // The last value is hundredths: 30.60 s reads as 31, 30.40 s as 30. At 23:59:59.70 the carry
  // runs through to the hours.
  At({1994, 9, 30}, {10, 20, 30, 60});
  EXPECT_EQ(SystemTime(), "10:20:31");
  At({1994, 9, 30}, {10, 20, 30, 40});
  EXPECT_EQ(SystemTime(), "10:20:30");
  At({1994, 12, 31}, {23, 59, 59, 70});
  EXPECT_EQ(SystemTime(), "00:00:00");
  EXPECT_EQ(SystemDate(), "12-31-1994");  // the date is not touched by the rounding
}

TEST_F(SystemClockTest, SetSystemDateAcceptsWhatDosAccepts) {
  // 1996 is a leap year and 1995 is not; DOS dates run from 1980 to 2099.
  const std::pair<const char*, bool> cases[] = {
      {"12-25-1993", true}, {"02-30-1994", false}, {"12-25-1979", false},
      {"2/29/1996", true},  {"02-29-1995", false}, {"12-25-93", true},
      {"", false},          {"12-25-2100", false}, {"300-01-1994", false},
  };
  for (const auto& [text, valid] : cases) {
    At({1994, 9, 30}, {10, 0, 0, 0});
    EXPECT_EQ(SetSystemDate(text), valid) << text;
    if (!valid) {
      EXPECT_EQ(SystemDate(), "09-30-1994") << text;
    }
  }
  At({1994, 9, 30}, {10, 0, 0, 0});
  ASSERT_TRUE(SetSystemDate("12-25-93"));
  EXPECT_EQ(SystemDate(), "12-25-1993");  // a two-digit year is in the 1900s
  EXPECT_EQ(SystemTime().substr(0, 5), "10:00");
}

TEST_F(SystemClockTest, SetSystemTimeAcceptsWhatDosAccepts) {
  const std::pair<const char*, bool> cases[] = {
      {"24:00:00", false}, {"23:59:00", true}, {"10:61:00", false},
      {"00:00:60", false}, {"07:08:09", true}, {"", false},
  };
  for (const auto& [text, valid] : cases) {
    // The 50 hundredths show that setting clears them: if kept, 23:59:00 would read 23:59:01.
    At({1994, 9, 30}, {10, 0, 0, 50});
    EXPECT_EQ(SetSystemTime(text), valid) << text;
    // A set time starts at hundredths 0; a refused one leaves 10:00:00.50, shown as 10:00:01.
    EXPECT_EQ(SystemTime(), valid ? std::string(text) : "10:00:01") << text;
    EXPECT_EQ(SystemDate(), "09-30-1994") << text;
  }
}

}  // namespace
}  // namespace vellobox

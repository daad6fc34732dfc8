#include "platform/host/dos_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

LocalMicros at(int year, int month, int day, int hour, int minute, int second) {
  return ((daysFromCivil(year, month, day) * 24 + hour) * 60 + minute) * 60'000'000LL +
         second * 1'000'000LL;
}

// A stamp as "YYYY-MM-DD hh:mm:ss", read back from its bits as Load reads them.
std::string unpacked(FileStamp stamp) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + stamp.date / 512,
                stamp.date / 32 % 16, stamp.date % 32, stamp.time / 2048, stamp.time / 32 % 64,
                stamp.time % 32 * 2);
  return text;
}

// A DOS stamp holds 1980-01-01 00:00:00 to 2107-12-31 23:59:58 in two-second steps; a time
// outside takes the nearest date and time it holds.
TEST(PackStamp, HoldsATimeToTheDatesADosStampHolds) {
  struct Case {
    const char* name;
    LocalMicros time;
    const char* stamp;
  } cases[] = {
      {"the first second", at(1980, 1, 1, 0, 0, 0), "1980-01-01 00:00:00"},
      {"an odd second", at(1994, 9, 30, 10, 15, 37), "1994-09-30 10:15:36"},
      {"the last second", at(2107, 12, 31, 23, 59, 59), "2107-12-31 23:59:58"},
      {"the second before the first", at(1979, 12, 31, 23, 59, 59), "1980-01-01 00:00:00"},
      {"the host's epoch", 0, "1980-01-01 00:00:00"},
      {"before the epoch", at(1900, 6, 15, 12, 0, 0), "1980-01-01 00:00:00"},
      {"the second after the last", at(2108, 1, 1, 0, 0, 0), "2107-12-31 23:59:58"},
      {"years after the last", at(2110, 6, 1, 10, 0, 0), "2107-12-31 23:59:58"},
  };
  for (const Case& c : cases) EXPECT_EQ(unpacked(packStamp(c.time)), c.stamp) << c.name;
}

// Load reads the fields straight from the bits, also those no clock shows, and gives back what
// packStamp put in.
TEST(UnpackStamp, ReadsTheFieldsAsTheirBitsHoldThem) {
  const auto fields = [](FileStamp stamp) {
    const StampFields f = unpackStamp(stamp);
    return std::vector<int>{f.year, f.month, f.day, f.hour, f.minute, f.second};
  };
  // 1994-09-30 17:30:58: year 14, month 9, day 30; hour 17, minute 30, 29 two-second steps.
  EXPECT_EQ(fields({(14 << 9) | (9 << 5) | 30, (17 << 11) | (30 << 5) | 29}),
            (std::vector<int>{1994, 9, 30, 17, 30, 58}));
  EXPECT_EQ(fields({0, 0}), (std::vector<int>{1980, 0, 0, 0, 0, 0}));
  EXPECT_EQ(fields({0xFFFF, 0xFFFF}), (std::vector<int>{2107, 15, 31, 31, 63, 62}));
  EXPECT_EQ(fields(packStamp(at(2026, 12, 22, 13, 51, 58))),
            (std::vector<int>{2026, 12, 22, 13, 51, 58}));
}

}  // namespace
}  // namespace platform

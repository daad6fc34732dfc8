/*
 * Checks that NumberText puts a blank where a negative figure has its minus, adds no further
 * padding, and gives both ends of the 64-bit range in full, the minimum included.
 */
#include "console/number_text.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace vellobox {
namespace {

TEST(NumberTextTest, AFigureHasABlankWhereAMinusWouldStand) {
  struct Case {
    std::int64_t value;
    const char* text;
  } cases[] = {
      {0, " 0"},
      {7, " 7"},
      {999, " 999"},
      {199069, " 199069"},
      {-1, "-1"},
      {std::numeric_limits<std::int64_t>::max(), " 9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace vellobox

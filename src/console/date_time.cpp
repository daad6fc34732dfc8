/*
 * Turns the DOS clock into text, parses typed text back into clock settings, and reformats such
 * text for display. Both setters share one parser and hand its three numbers to the clock, whose
 * verdict they return. The two formatters never consult the clock and pick their fields by
 * position, so they rely on two-digit fields at the front.
 */
#include "console/date_time.h"

#include <array>
#include <cctype>
#include <optional>

#include "console/constants.h"
#include "console/number_text.h"
#include "platform/machine.h"

namespace vellobox {

namespace {
// Reads three numbers, each followed by one optional separator, as the date and time fields give
// them: "12-25-1993", "12/25/93", "23:59:00". Each number must be below 256, except the last (a
// year).
std::optional<std::array<int, 3>> ReadThreeNumbers(std::string_view text,
                                                   std::string_view separators) {
  std::array<int, 3> parts{};
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t start = at;
    int value = 0;
    // The bound ends a number after its sixth significant digit, so value cannot overflow; digits
    // left over in the last number fail the end test below.
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) &&
           value < 100000) {
      value = value * 10 + (text[at++] - '0');
    }
    if (at == start || (i < 2 && value > 255)) return std::nullopt;
    parts[i] = value;
    if (i < 2 && at < text.size() && separators.find(text[at]) != std::string_view::npos) ++at;
  }
  if (at != text.size()) return std::nullopt;
  return parts;
}
}  // namespace

std::string SystemDate() {
  const platform::DosDate d = platform::clock().date();
  return TwoDigits(d.month) + "-" + TwoDigits(d.day) + "-" + std::to_string(d.year);
}

std::string SystemTime() {
  platform::DosTime t = platform::clock().time();
  // Rounding up can carry through all three fields: 23:59:59.50 becomes 00:00:00.
  if (t.hundredths > 49) ++t.second;
  if (t.second == 60) {
    t.second = 0;
    ++t.minute;
  }
  if (t.minute == 60) {
    t.minute = 0;
    ++t.hour;
  }
  if (t.hour == 24) t.hour = 0;
  return TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

bool SetSystemDate(std::string_view text) {
  const std::optional<std::array<int, 3>> parts = ReadThreeNumbers(text, "-/");
  if (!parts) return false;
  const auto [month, day, year] = *parts;
  // A year below 256 counts from 1900: 93 gives 1993, and 105 gives 2005.
  return platform::clock().setDate(year < 256 ? 1900 + year : year, month, day);
}

bool SetSystemTime(std::string_view text) {
  const std::optional<std::array<int, 3>> parts = ReadThreeNumbers(text, ":");
  if (!parts) return false;
  const auto [hour, minute, second] = *parts;
  return platform::clock().setTime(hour, minute, second, 0);
}

std::string FormatDate(std::string_view text) {
  const std::int64_t month = NumberValue(Mid(text, 0, 2));
  // A month outside 1-12 has no name; the day and year are still shown.
  std::string name;
  if (month >= 1 && month <= 12)
    name = RemoveBlanks(std::string_view(monthNames).substr((month - 1) * 9, 9));
  // NumberText's leading blank separates the name from the day, and a leading zero is dropped, so
  // "07" adds " 7".
  const std::string day = NumberText(NumberValue(Mid(text, 3, 2)));
  const std::string_view year = text.size() >= 4 ? text.substr(text.size() - 4) : text;
  return name + day + ", " + std::string(year);
}

std::string FormatTime(std::string_view text) {
  std::string result(text);
  const std::int64_t hour = NumberValue(Mid(text, 0, 2));
  std::string suffix = "AM";
  if (hour >= 12) {
    result.replace(0, 2, TwoDigits(static_cast<int>(hour - 12)));
    suffix = "PM";
  }
  // Midnight and noon both read "00" by now, noon because 12 - 12 was written back, and both show
  // as 12.
  if (result.compare(0, 2, "00") == 0) result.replace(0, 2, "12");
  return result + " " + suffix;
}

}  // namespace vellobox

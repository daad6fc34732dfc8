#include "console/date_time.h"

#include <cctype>
#include <optional>

#include "console/number_text.h"
#include "platform/machine.h"
#include "shell/constants.h"

namespace vellobox {

namespace {
std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

// Reads numbers separated by one optional separator each, as the date and time fields give
// them: "12-25-1993", "12/25/93", "23:59:00". Each number must be below 256.
class NumberReader {
 public:
  explicit NumberReader(std::string_view text) : text_(text) {}
  std::optional<int> Number() {
    std::size_t start = at_;
    int value = 0;
    while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) {
      value = value * 10 + (text_[at_] - '0');
      if (value > 65535) return std::nullopt;
      ++at_;
    }
    if (at_ == start) return std::nullopt;
    return value;
  }
  void Skip(std::string_view separators) {
    if (at_ < text_.size() && separators.find(text_[at_]) != std::string_view::npos) ++at_;
  }
  bool AtEnd() const { return at_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};
}  // namespace

std::string SystemDate() {
  const platform::DosDate d = platform::clock().date();
  return TwoDigits(d.month) + "-" + TwoDigits(d.day) + "-" + std::to_string(d.year);
}

std::string SystemTime() {
  platform::DosTime t = platform::clock().time();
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
  NumberReader reader(text);
  const std::optional<int> month = reader.Number();
  reader.Skip("-/");
  const std::optional<int> day = reader.Number();
  reader.Skip("-/");
  const std::optional<int> year = reader.Number();
  if (!month || !day || !year || !reader.AtEnd() || *month > 255 || *day > 255) return false;
  const int fullYear = *year < 256 ? 1900 + *year : *year;
  return platform::clock().setDate(fullYear, *month, *day);
}

bool SetSystemTime(std::string_view text) {
  NumberReader reader(text);
  const std::optional<int> hour = reader.Number();
  reader.Skip(":");
  const std::optional<int> minute = reader.Number();
  reader.Skip(":");
  const std::optional<int> second = reader.Number();
  if (!hour || !minute || !second || !reader.AtEnd() || *hour > 255 || *minute > 255 ||
      *second > 255)
    return false;
  return platform::clock().setTime(*hour, *minute, *second, 0);
}

std::string FormatDate(std::string_view text) {
  const std::int64_t month = NumberValue(Mid(text, 0, 2));
  // A month outside 1-12 has no name; the day and year are still shown.
  std::string name;
  if (month >= 1 && month <= 12)
    name = RemoveBlanks(std::string_view(monthNames).substr((month - 1) * 9, 9));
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
  if (result.compare(0, 2, "00") == 0) result.replace(0, 2, "12");
  return result + " " + suffix;
}

}  // namespace vellobox

#include "exchange/number_matcher.h"

#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <limits>

namespace vellobox {

namespace {

using i18n::phonenumbers::PhoneNumberMatch;
using i18n::phonenumbers::PhoneNumberMatcher;
using i18n::phonenumbers::PhoneNumberUtil;

std::string& Region() {
  static std::string region = "US";
  return region;
}

// The fewest digits the matcher takes for a number (its shortest national number): a line
// with fewer holds none, and the matcher is not asked.
constexpr std::ptrdiff_t kFewestDigits = 2;

}  // namespace

void SetTelephoneRegion(const std::string& region) {
  const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
  // A territory without numbers of its own (such as EU) reads numbers as the US writes them.
  Region() = util.GetCountryCodeForRegion(region) != 0 ? region : "US";
}

std::vector<std::pair<std::size_t, std::size_t>> NumberPlaces(std::string_view line) {
  std::vector<std::pair<std::size_t, std::size_t>> places;
  if (std::count_if(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; }) <
      kFewestDigits)
    return places;
  // The matcher reads UTF-8: the letters and signs of code page 437 above 127 stand in it as a
  // letter, control bytes as a blank, so that every place counts the same bytes as the line.
  std::string text(line);
  for (char& c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) c = 'x';
    if (u < 0x20 || u == 0x7F) c = ' ';
  }
  // POSSIBLE, not VALID: a number the user wrote is exported even where no operator has it
  // yet (the 555 numbers of examples, a new range).
  PhoneNumberMatcher matcher(*PhoneNumberUtil::GetInstance(), text, Region(),
                             PhoneNumberMatcher::POSSIBLE, std::numeric_limits<int>::max());
  PhoneNumberMatch match;
  while (matcher.HasNext() && matcher.Next(&match)) {
    const auto start = static_cast<std::size_t>(match.start());
    places.emplace_back(start, start + static_cast<std::size_t>(match.length()));
  }
  return places;
}

}  // namespace vellobox

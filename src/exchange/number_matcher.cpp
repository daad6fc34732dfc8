#include "exchange/number_matcher.h"

#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <unordered_map>

namespace vellobox {

namespace {

using i18n::phonenumbers::PhoneNumberMatch;
using i18n::phonenumbers::PhoneNumberMatcher;
using i18n::phonenumbers::PhoneNumberUtil;

// The longest number the library takes, in digits.
constexpr int kMostDigits = 17;

// The shortest prefix that dials out of a country ("00", "011"): a number written with its
// country code and without "+" has at least as many more digits.
constexpr int kShortestExitDigits = 2;
// The lines whose numbers are kept at hand: an export looks at a card's first line more than
// once.
constexpr std::size_t kLinesKept = 1024;

// The region, and the fewest digits a number in a line with a "+" and in one without can
// have; 0 until worked out.
struct RegionDigits {
  std::string region = "US";
  int fewestWithPlus = 0;
  int fewestWithoutPlus = 0;
  std::unordered_map<std::string, std::vector<std::pair<std::size_t, std::size_t>>> kept;
};

RegionDigits& Current() {
  static RegionDigits current;
  return current;
}

// The fewest digits of a number the matcher takes in a line: the shortest length the library
// holds possible for a number of the region written without its country code (a local number
// too), and for any country's number written with its code after a "+" or after a prefix that
// dials out. The lengths the library holds possible depend on the count of digits alone, so a
// line with fewer digits holds no number, and the matcher, by far the dearest step of an
// export, is not asked.
void WorkOutFewestDigits(RegionDigits& current) {
  const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
  const auto shortest = [&util](const std::string& prefix, const std::string& in) {
    for (int n = 1; n <= kMostDigits; ++n)
      for (const char digit : {'2', '5', '9'})
        if (util.IsPossibleNumberForString(prefix + std::string(n, digit), in)) return n;
    return kMostDigits;
  };
  const int local = shortest("", current.region);
  std::set<std::string> regions;
  util.GetSupportedRegions(&regions);
  std::set<std::string> codes;
  for (const std::string& other : regions)
    codes.insert(std::to_string(util.GetCountryCodeForRegion(other)));
  // The shortest of all, by lengths from the least up: the first length any country takes.
  int international = kMostDigits;
  for (int n = 2; n < international; ++n)
    for (const std::string& code : codes)
      if (static_cast<int>(code.size()) < n &&
          util.IsPossibleNumberForString(
              "+" + code + std::string(static_cast<std::size_t>(n) - code.size(), '5'), "ZZ"))
        international = std::min(international, n);
  current.fewestWithPlus = std::min(local, international);
  current.fewestWithoutPlus = std::min(local, kShortestExitDigits + international);
}

}  // namespace

void SetTelephoneRegion(const std::string& region) {
  const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
  // A territory without numbers of its own (such as EU) reads numbers as the US writes them.
  Current() = {util.GetCountryCodeForRegion(region) != 0 ? region : "US", 0, 0, {}};
}

std::vector<std::pair<std::size_t, std::size_t>> NumberPlaces(std::string_view line) {
  std::vector<std::pair<std::size_t, std::size_t>> places;
  RegionDigits& current = Current();
  const std::ptrdiff_t digits =
      std::count_if(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits == 0) return places;
  if (current.fewestWithPlus == 0) WorkOutFewestDigits(current);
  const bool plus = line.find('+') != std::string_view::npos;
  if (digits < (plus ? current.fewestWithPlus : current.fewestWithoutPlus)) return places;
  const std::string key(line);
  if (const auto kept = current.kept.find(key); kept != current.kept.end()) return kept->second;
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
  PhoneNumberMatcher matcher(*PhoneNumberUtil::GetInstance(), text, current.region,
                             PhoneNumberMatcher::POSSIBLE, std::numeric_limits<int>::max());
  PhoneNumberMatch match;
  while (matcher.HasNext() && matcher.Next(&match)) {
    const auto start = static_cast<std::size_t>(match.start());
    places.emplace_back(start, start + static_cast<std::size_t>(match.length()));
  }
  if (current.kept.size() >= kLinesKept) current.kept.clear();
  current.kept.emplace(key, places);
  return places;
}

}  // namespace vellobox

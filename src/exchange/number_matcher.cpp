#include "exchange/number_matcher.h"

#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace vellobox {

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberMatch;
using i18n::phonenumbers::PhoneNumberMatcher;
using i18n::phonenumbers::PhoneNumberUtil;

using Places = std::vector<std::pair<std::size_t, std::size_t>>;

// The longest number the library takes, in digits, and the fewest digits it reads as a number
// after a country code.
constexpr int kMostDigits = 17;
constexpr int kFewestNationalDigits = 2;

// The shortest prefix that dials out of a country ("00", "011"): a number written with its
// country code and without "+" has at least as many more digits.
constexpr int kShortestExitDigits = 2;
// The stretches whose numbers are kept at hand: an export looks at a card's first line more
// than once.
constexpr std::size_t kStretchesKept = 1024;

// The region as it was set, and as the library reads it, with the fewest digits a number in a
// stretch with a "+" and in one without can have: the library is set up and these are worked
// out on the first look for numbers, so that a command that looks for none (a query, cards
// without digits) pays nothing of it.
struct Region {
  std::string asked = "US";
  std::string code;
  unsigned generation = 0;
  std::once_flag worked;
  int fewestWithPlus = 0;
  int fewestWithoutPlus = 0;
};

std::atomic<unsigned> generations{0};

std::unique_ptr<Region>& Current() {
  static std::unique_ptr<Region> current = std::make_unique<Region>();
  return current;
}

// The fewest digits of a number the matcher takes: the shortest length the library holds
// possible for a number of the region written without its country code (a local number too),
// and for any country's number written with its code after a "+" or after a prefix that dials
// out. The lengths the library holds possible depend on the count of digits alone, so a
// stretch with fewer digits holds no number, and the matcher, by far the dearest step of an
// export, is not asked.
void WorkOutFewestDigits(Region& current) {
  const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
  // A territory without numbers of its own (such as EU) reads numbers as the US writes them.
  current.code = util.GetCountryCodeForRegion(current.asked) != 0 ? current.asked : "US";
  // A local number is read as the region writes it, where a national prefix may be taken off.
  int local = kMostDigits;
  for (int n = 1; n <= kMostDigits && local == kMostDigits; ++n)
    for (const char digit : {'2', '5', '9'})
      if (util.IsPossibleNumberForString(std::string(static_cast<std::size_t>(n), digit),
                                         current.code)) {
        local = n;
        break;
      }
  // After a country code the library takes off nothing that would leave a number too short for
  // that country, so the shortest possible national number of each country, asked of the
  // library as a number already read, is the shortest it finds written: no parsing, which
  // costs ten times as much. Each country is asked only for lengths below the shortest yet.
  std::set<int> codes;
  util.GetSupportedCallingCodes(&codes);
  int international = kMostDigits;
  for (const int code : codes) {
    const int codeDigits = static_cast<int>(std::to_string(code).size());
    for (int n = codeDigits + kFewestNationalDigits; n < international; ++n) {
      PhoneNumber number;
      number.set_country_code(code);
      number.set_national_number(
          std::stoull(std::string(static_cast<std::size_t>(n - codeDigits), '5')));
      if (util.IsPossibleNumber(number)) {
        international = n;
        break;
      }
    }
  }
  current.fewestWithPlus = std::min(local, international);
  current.fewestWithoutPlus = std::min(local, kShortestExitDigits + international);
}

bool HasDigit(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The set-up begun ahead on a thread of its own; the program waits for it before it ends.
struct Ahead {
  std::mutex lock;
  std::thread thread;
  std::atomic<bool> begun{false};
  ~Ahead() {
    if (thread.joinable()) thread.join();
  }
};

// Made after the region, so that it ends, and its thread with it, before the region does.
Ahead& TheAhead() {
  Current();
  static Ahead ahead;
  return ahead;
}

void WaitForAhead() {
  Ahead& ahead = TheAhead();
  const std::lock_guard<std::mutex> held(ahead.lock);
  if (ahead.thread.joinable()) ahead.thread.join();
  ahead.begun = false;
}

// The signs the matcher's candidates are made of besides letters: digits, "+", the library's
// punctuation of numbers ("x" among it), and the signs around an extension (", ext: 12",
// ";ext=12", "#12").
bool IsStretchSign(char c) {
  return (c >= '0' && c <= '9') ||
         std::string_view("+-x ().[]/~,:;=#").find(c) != std::string_view::npos;
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether a word of letters can stand in a candidate: only small x's (the punctuation "5x5"
// holds), or a word that marks an extension, in any letter case ("ext 12", "X12", "int 12").
bool CanStandInNumber(std::string_view word) {
  if (std::all_of(word.begin(), word.end(), [](char c) { return c == 'x'; })) return true;
  std::string lower(word);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const std::string_view mark : {"x", "xt", "ext", "xtn", "extn", "xtensio", "extensio",
                                      "xtension", "extension", "anexo", "int"})
    if (lower == mark) return true;
  return false;
}

// A stretch of the text that the matcher's candidates cannot cross: signs of numbers and the
// words that can stand in one, with the count of its digits and letters. The library reads a
// number's letters as the digits of a telephone keypad (of "5x5x5x5x5" it makes 5959595 with
// the extension 5), so letters count as digits.
struct Stretch {
  std::size_t start = 0;
  std::size_t end = 0;
  int digits = 0;
  bool plus = false;
};

std::vector<Stretch> Stretches(std::string_view text) {
  std::vector<Stretch> stretches;
  Stretch stretch;
  bool open = false;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t next = at + 1;
    bool joins = IsStretchSign(text[at]);
    int digits = text[at] >= '0' && text[at] <= '9' ? 1 : 0;
    if (IsLetter(text[at])) {
      while (next < text.size() && IsLetter(text[next])) ++next;
      joins = CanStandInNumber(text.substr(at, next - at));
      digits = static_cast<int>(next - at);
    }
    if (joins) {
      if (!open) stretch = {at, at, 0, false};
      open = true;
      stretch.end = next;
      stretch.digits += digits;
      stretch.plus = stretch.plus || text[at] == '+';
    } else if (open) {
      stretches.push_back(stretch);
      open = false;
    }
    at = next;
  }
  if (open) stretches.push_back(stretch);
  return stretches;
}

// The text the matcher reads for a line: UTF-8, in which the letters and signs of code page 437
// above 127 stand as a letter and control bytes as a blank, so that every place counts the same
// bytes as the line.
std::string MatcherText(std::string_view line) {
  std::string text(line);
  for (char& c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) c = 'x';
    if (u < 0x20 || u == 0x7F) c = ' ';
  }
  return text;
}

// What the matcher finds in `text` on its own. POSSIBLE, not VALID: a number the user wrote is
// exported even where no operator has it yet (the 555 numbers of examples, a new range).
Places MatcherPlaces(const std::string& text, const std::string& region) {
  Places places;
  PhoneNumberMatcher matcher(*PhoneNumberUtil::GetInstance(), text, region,
                             PhoneNumberMatcher::POSSIBLE, std::numeric_limits<int>::max());
  PhoneNumberMatch match;
  while (matcher.HasNext() && matcher.Next(&match)) {
    const auto start = static_cast<std::size_t>(match.start());
    places.emplace_back(start, start + static_cast<std::size_t>(match.length()));
  }
  return places;
}

// The places of the numbers in a stretch, from the matcher, with those found in the stretches
// looked at last in this thread.
Places MatchedPlaces(const Region& current, const std::string& stretch) {
  struct Kept {
    unsigned generation = 0;
    std::unordered_map<std::string, Places> places;
  };
  thread_local Kept kept;
  if (kept.generation != current.generation || kept.places.size() >= kStretchesKept)
    kept = {current.generation, {}};
  if (const auto found = kept.places.find(stretch); found != kept.places.end())
    return found->second;
  Places places = MatcherPlaces(stretch, current.code);
  kept.places.emplace(stretch, places);
  return places;
}

}  // namespace

void SetTelephoneRegion(const std::string& region) {
  WaitForAhead();
  auto next = std::make_unique<Region>();
  next->asked = region;
  next->generation = ++generations;
  Current() = std::move(next);
}

void SetUpNumbersAhead(std::string_view number) {
  if (!HasDigit(number)) return;
  Ahead& ahead = TheAhead();
  if (ahead.begun.exchange(true)) return;
  const std::lock_guard<std::mutex> held(ahead.lock);
  Region& current = *Current();
  try {
    ahead.thread = std::thread([&current] {
      try {
        std::call_once(current.worked, WorkOutFewestDigits, std::ref(current));
      } catch (...) {
        // The first look for numbers sets the library up again, and says what went wrong.
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: the first look for numbers sets the library up.
  }
}

std::vector<std::pair<std::size_t, std::size_t>> NumberPlaces(std::string_view line) {
  Places places;
  if (!HasDigit(line)) return places;
  Region& current = *Current();
  std::call_once(current.worked, WorkOutFewestDigits, std::ref(current));
  const std::string text = MatcherText(line);
  // No candidate of the matcher reaches past a stretch, and what it finds in one depends on
  // that stretch alone: only the stretches with digits enough for a number are looked at.
  for (const Stretch& stretch : Stretches(text)) {
    if (stretch.digits < (stretch.plus ? current.fewestWithPlus : current.fewestWithoutPlus))
      continue;
    for (const auto& [start, end] :
         MatchedPlaces(current, text.substr(stretch.start, stretch.end - stretch.start)))
      places.emplace_back(stretch.start + start, stretch.start + end);
  }
  return places;
}

std::vector<std::pair<std::size_t, std::size_t>> WholeLinePlaces(std::string_view line,
                                                                 const std::string& region) {
  return MatcherPlaces(MatcherText(line), region);
}

}  // namespace vellobox

#include "cards/phone_numbers.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "console/number_text.h"

namespace vellobox {

namespace {
// The scan stops once more than this many entries are begun. Its last pass adds at most two more
// and the local copy after it one, so entries 0 to 99 are the most a line can fill.
constexpr std::size_t kEntryLimit = 97;
constexpr std::size_t kEntrySlots = 101;
// The characters that neither end a single-digit entry nor are passed over as text.
constexpr std::string_view kNumberMarks = "-,()[]0123456789";
constexpr std::size_t kNone = std::string::npos;

using Entries = std::array<std::string, kEntrySlots>;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool HoldsAreaCode(const std::string& entry) {
  return entry.find(')') != std::string::npos;
}

// The entry once more without what stands up to its first ")": the local number.
std::string LocalNumber(const std::string& entry) {
  const std::string_view rest = std::string_view(entry).substr(entry.find(')') + 1);
  const std::size_t start = rest.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string() : std::string(rest.substr(start));
}

// The next ")" or "]" of the text from a position on. The scan only moves forward and never
// writes either character, so one look through the text serves every question.
class NextMark {
 public:
  NextMark(const std::string& text, char mark) : text_(text), mark_(mark) {}
  std::size_t from(std::size_t at) {
    if (found_ != kNone && found_ >= at && text_[found_] == mark_) return found_;
    if (noneFrom_ != kNone && at >= noneFrom_) return kNone;
    found_ = text_.find(mark_, at);
    if (found_ == kNone) noneFrom_ = at;
    return found_;
  }

 private:
  const std::string& text_;
  const char mark_;
  std::size_t found_ = kNone;
  std::size_t noneFrom_ = kNone;
};

// Whether entry k occurs in entry k - 1, where a note is to go to both. A line may give the
// same two entries note after note; the answer then follows from the last one and the note, so
// that the two entries are not searched again for every note.
class Occurrence {
 public:
  // The first place of entry k in entry k - 1, or kNone.
  std::size_t of(const Entries& e, std::size_t k) {
    if (pair_ != k) {
      pair_ = k;
      at_ = e[k - 1].find(e[k]);
    }
    return at_;
  }
  // After of(k): the note went to entry k - 1 and, when `both`, to entry k as well.
  void appended(const Entries& e, std::size_t k, std::size_t added, bool both) {
    if (pair_ != k || at_ == kNone || !both) return;  // a longer entry k is found nowhere either
    const std::string& hay = e[k - 1];
    const std::string& needle = e[k];
    const std::size_t oldNeedle = needle.size() - added;
    // Found at the same place when the text behind the old place is the note.
    if (hay.compare(at_ + oldNeedle, added, needle, oldNeedle, added) != 0)
      at_ = hay.find(needle, at_ + 1);
  }
  // Any other change of entry i.
  void changed(std::size_t i) {
    if (pair_ == i || pair_ == i + 1) pair_ = kNone;
  }

 private:
  std::size_t pair_ = kNone;
  std::size_t at_ = kNone;
};
}  // namespace

// One pass over the line; the text still to scan is `text` from `at` on, the current character
// first, so that nothing is copied or moved for a pass.
std::vector<std::string> PickNumbers(std::string_view line) {
  Entries entries{};
  std::size_t n = 0;  // the entry being built
  int run = 0;        // number characters appended to it since the last reset
  std::string text = " " + std::string(line) + " ";
  std::size_t at = 0;
  NextMark closing(text, ')');
  NextMark noteEnd(text, ']');
  Occurrence occurrence;
  const auto character = [&text](std::size_t i) { return i < text.size() ? text[i] : '\0'; };

  // The pass count is fixed before the text shrinks over parentheses and brackets.
  const std::size_t passes = text.size() - 1;
  for (std::size_t pass = 0; pass < passes; ++pass) {
    at = std::min(at + 1, text.size());
    char c = character(at);

    // An area code or other text in parentheses goes into the entry whole; the ")" comes next,
    // after a blank that stands in the place before it.
    if (c == '(') {
      const std::size_t close = closing.from(at);
      if (close != kNone) {
        entries[n].append(text, at, close - at + 1);
        entries[n] += ' ';
        occurrence.changed(n);
        at = close - 1;
        text[at] = ' ';
        run = 0;
      }
    }

    // A note in brackets belongs to the last finished entry, and also to the entry it was copied
    // from when that one holds it; digits inside the note are skipped.
    if (c == '[') {
      const std::size_t close = noteEnd.from(at);
      if (close != kNone) {
        const std::string_view note = std::string_view(text).substr(at, close - at + 1);
        n = n > 0 ? n - 1 : 0;
        const bool checked = n > 0 && !entries[n - 1].empty();
        const bool intoPrevious = checked && occurrence.of(entries, n) != kNone;
        const bool intoThis = entries[n].find_first_not_of(' ') != std::string::npos;
        if (intoPrevious) {
          entries[n - 1] += ' ';
          entries[n - 1] += note;
        }
        if (intoThis) {
          entries[n] += ' ';
          entries[n] += note;
        }
        // An entry found nowhere is found nowhere once it is longer: that answer stands.
        if (intoPrevious)
          occurrence.appended(entries, n, note.size() + 1, intoThis);
        else if (!checked && intoThis)
          occurrence.changed(n);
        at = close;
        run = 0;
        c = '\0';
      }
    }

    const char next = character(at + 1);
    if (IsDigit(c) || ((c == '-' || c == ',') && IsDigit(next))) {
      entries[n].push_back(c);
      occurrence.changed(n);
      ++run;
    }

    // A number of two or more characters ends at anything but a hyphen or a digit; with an area
    // code it is listed once more without it.
    if (run >= 2 && c != '\0' && c != '-' && !IsDigit(c)) {
      run = 0;
      ++n;
      if (HoldsAreaCode(entries[n - 1])) {
        entries[n] = LocalNumber(entries[n - 1]);
        occurrence.changed(n);
        ++n;
      }
    }

    // Text, a blank or the end finishes an entry still open (a single digit, or one that took a
    // note), but an area code waits for its number.
    if (c == '\0' || kNumberMarks.find(c) == std::string_view::npos) {
      const std::size_t last = entries[n].find_last_not_of(' ');
      if ((last == std::string::npos || entries[n][last] != ')') && !entries[n].empty()) ++n;
    }

    if (at >= text.size() || n > kEntryLimit) break;
  }

  // Only the last entry gets its local copy after the scan.
  if (n > 0 && HoldsAreaCode(entries[n - 1])) {
    entries[n] = LocalNumber(entries[n - 1]);
    ++n;
  }
  return {entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(n)};
}

std::string DialString(std::string_view entry) {
  std::string text = RemoveBlanks(std::string(entry) + "[");
  text.erase(text.find('['));
  std::string dialled;
  for (const char c : text) {
    if (c == '(') continue;
    dialled.push_back(c == ')' ? '-' : c);
  }
  return dialled.substr(0, 28);
}

}  // namespace vellobox

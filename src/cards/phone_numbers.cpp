#include "cards/phone_numbers.h"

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
}  // namespace

std::vector<std::string> PickNumbers(std::string_view line) {
  std::array<std::string, kEntrySlots> entries{};
  std::size_t n = 0;  // the entry being built
  int run = 0;        // number characters appended to it since the last reset
  // The text still to scan, its first character the current one; '\0' stands for none.
  std::string rest = " " + std::string(line) + " ";

  // The pass count is fixed before the text shrinks over parentheses and brackets.
  const std::size_t passes = rest.size() - 1;
  for (std::size_t pass = 0; pass < passes; ++pass) {
    rest.erase(0, 1);
    char c = rest.empty() ? '\0' : rest[0];

    // An area code or other text in parentheses goes into the entry whole; the ")" comes next.
    if (c == '(') {
      const std::size_t close = rest.find(')');
      if (close != std::string::npos) {
        entries[n] += rest.substr(0, close + 1) + " ";
        rest = " " + rest.substr(close);
        run = 0;
      }
    }

    // A note in brackets belongs to the last finished entry, and also to the entry it was copied
    // from when that one holds it; digits inside the note are skipped.
    if (c == '[') {
      const std::size_t close = rest.find(']');
      if (close != std::string::npos) {
        const std::string note = rest.substr(0, close + 1);
        n = n > 0 ? n - 1 : 0;
        if (n > 0 && !entries[n - 1].empty() &&
            entries[n - 1].find(entries[n]) != std::string::npos)
          entries[n - 1] += " " + note;
        if (entries[n].find_first_not_of(' ') != std::string::npos) entries[n] += " " + note;
        rest.erase(0, close);
        run = 0;
        c = '\0';
      }
    }

    const char next = rest.size() > 1 ? rest[1] : '\0';
    if (IsDigit(c) || ((c == '-' || c == ',') && IsDigit(next))) {
      entries[n].push_back(c);
      ++run;
    }

    // A number of two or more characters ends at anything but a hyphen or a digit; with an area
    // code it is listed once more without it.
    if (run >= 2 && c != '\0' && c != '-' && !IsDigit(c)) {
      run = 0;
      ++n;
      if (HoldsAreaCode(entries[n - 1])) {
        entries[n] = LocalNumber(entries[n - 1]);
        ++n;
      }
    }

    // Text, a blank or the end finishes an entry still open (a single digit, or one that took a
    // note), but an area code waits for its number.
    if (c == '\0' || kNumberMarks.find(c) == std::string_view::npos) {
      const std::string shown = TrimRight(entries[n]);
      if ((shown.empty() || shown.back() != ')') && !entries[n].empty()) ++n;
    }

    if (rest.empty() || n > kEntryLimit) break;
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

/*
 * Maps host file names to 8.3 names and keeps the mapping of one directory. The free functions
 * check, cut and squeeze names without state; DosNameView holds two maps that mirror each other,
 * changed together in add and remove. An update first drops the names gone, then names the new
 * ones: those valid as they are keep their own name, and the others go through aliasParts and
 * nextAlias, which searches upwards from a mark kept for each stem.
 */
#include "platform/host/dos_names.h"

#include <algorithm>

namespace platform {

namespace {

bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// True for an empty part, so callers that need characters test for that themselves. A dot is not
// among the characters, which is how a second dot gets a name refused.
bool allDosNameChars(std::string_view s) {
  return std::all_of(s.begin(), s.end(), isDosNameChar);
}

int digitCount(long long number) {
  int digits = 1;
  while (number >= 10) {
    number /= 10;
    ++digits;
  }
  return digits;
}

long long powerOfTen(int exponent) {
  long long value = 1;
  while (exponent-- > 0) value *= 10;
  return value;
}

// How much of the base goes before "~" and a number of so many digits.
std::size_t keptFor(int digits) {
  // The tail is "~" and the digits: one digit leaves six characters of the base, two leave five.
  const std::size_t tail = 1 + static_cast<std::size_t>(digits);
  return tail < 8 ? 8 - tail : 0;
}

// The stem an alias number counts in. "/" never occurs in an alias, so the parts stay apart.
std::string stemKey(std::string_view shortened, std::string_view ext, int digits) {
  std::string key(shortened);
  key += '/';
  key += ext;
  key += '/';
  // A short base is not cut further for a longer number, so without the digit count AB~1 and AB~10
  // would share one mark.
  key += std::to_string(digits);
  return key;
}

// The stem and number of a DOS name that has the form of an alias, such as LONGFI~1.TXT.
struct AliasForm {
  std::string key;
  long long number = 0;
};

// LONGFI~1.TXT gives the key LONGFI/TXT/1 and the number 1. The last "~" is the one that counts,
// as the base may hold others.
std::optional<AliasForm> aliasFormOf(std::string_view dos) {
  const auto dot = dos.find('.');
  const std::string_view base = dos.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : dos.substr(dot + 1);
  const auto tilde = base.rfind('~');
  if (tilde == std::string_view::npos) return std::nullopt;
  const std::string_view digits = base.substr(tilde + 1);
  // Numbers written by aliasName have no leading zero. The limit of nine digits keeps std::stoll
  // within range.
  if (digits.empty() || digits.size() > 9 || digits.front() == '0' ||
      !std::all_of(digits.begin(), digits.end(), isDigit))
    return std::nullopt;
  return AliasForm{stemKey(base.substr(0, tilde), ext, static_cast<int>(digits.size())),
                   std::stoll(std::string(digits))};
}

}  // namespace

char dosUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string dosUpper(std::string_view s) {
  std::string out(s);
  // The lambda picks the overload for one character; the bare name dosUpper would be ambiguous
  // here.
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return dosUpper(c); });
  return out;
}

// Bytes above 127 are left out: on the host they are pieces of UTF-8, not code-page-437 letters.
bool isDosNameChar(char c) {
  if (isLetter(c) || isDigit(c)) return true;
  return c != '\0' && std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

// Nothing is shortened or repaired here: ".profile", "DATA." and "a.tar.gz" all give nothing.
std::optional<std::string> ownDosName(std::string_view host) {
  const auto dot = host.find('.');
  const std::string_view base = host.substr(0, dot);
  if (base.empty() || base.size() > 8 || !allDosNameChars(base)) return std::nullopt;
  if (dot != std::string_view::npos) {
    const std::string_view ext = host.substr(dot + 1);
    if (ext.empty() || ext.size() > 3 || !allDosNameChars(ext)) return std::nullopt;
  }
  return dosUpper(host);
}

std::optional<std::string> askedDosName(std::string_view asked) {
  const auto dot = asked.find('.');
  const std::string_view base = asked.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : asked.substr(dot + 1);
  // The whole name is checked before it is cut, so a refused character past the eighth still
  // refuses the name. "longfilename.text" becomes LONGFILE.TEX.
  if (base.empty() || !allDosNameChars(base) || !allDosNameChars(ext)) return std::nullopt;
  std::string name = dosUpper(base.substr(0, 8));
  if (!ext.empty()) name += "." + dosUpper(ext.substr(0, 3));
  return name;
}

AliasParts aliasParts(std::string_view host) {
  const auto first = host.find_first_not_of('.');
  // Leading dots go first, so that ".bashrc" has the base BASHRC and no extension.
  host = first == std::string_view::npos ? std::string_view{} : host.substr(first);
  const auto dot = host.rfind('.');
  const auto squeeze = [](std::string_view part, std::size_t limit) {
    std::string out;
    for (const char c : part) {
      if (out.size() == limit) break;
      if (c == ' ' || c == '.') continue;
      out += isDosNameChar(c) ? dosUpper(c) : '_';
    }
    return out;
  };
  // "archive.tar.gz" splits at its last dot into ARCHIVET and GZ.
  AliasParts parts{squeeze(host.substr(0, dot), 8),
                   dot == std::string_view::npos ? "" : squeeze(host.substr(dot + 1), 3)};
  if (parts.base.empty()) parts.base = "_";
  return parts;
}

std::string aliasName(const AliasParts& parts, int number) {
  std::string name = parts.base.substr(0, keptFor(digitCount(number)));
  name += "~" + std::to_string(number);
  if (!parts.ext.empty()) name += "." + parts.ext;
  return name;
}

std::optional<std::string> fcbForm(std::string_view name) {
  const auto dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  // Checked for the whole extension, since fill stops looking once a field is full or a "*" is
  // met.
  if (ext.find('.') != std::string_view::npos) return std::nullopt;
  std::string out;
  const auto fill = [&out](std::string_view part, std::size_t width) {
    std::size_t used = 0;
    for (const char c : part) {
      if (used == width) break;
      if (c == '*') {
        // "A*B.C" becomes "A", seven "?", then "C" and two blanks.
        out.append(width - used, '?');
        used = width;
        break;
      }
      if (c != '?' && !isDosNameChar(c)) return false;
      out += dosUpper(c);
      ++used;
    }
    out.append(width - used, ' ');
    return true;
  };
  if (!fill(base, 8) || !fill(ext, 3)) return std::nullopt;
  return out;
}

bool fcbMatch(std::string_view pattern, std::string_view name) {
  if (pattern.size() != name.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------

void DosNameView::add(const std::string& host, const std::string& dos) {
  // Drops the host name's earlier DOS name, which would otherwise stay taken. The caller sees to
  // it that the new one is free, as name does.
  remove(host);
  dosOf_[host] = dos;
  hostOf_[dos] = host;
}

void DosNameView::remove(const std::string& host) {
  const auto it = dosOf_.find(host);
  if (it == dosOf_.end()) return;
  // The number it held is free again: its stem goes on from there next time.
  if (const std::optional<AliasForm> form = aliasFormOf(it->second)) {
    const auto free = firstFree_.find(form->key);
    if (free != firstFree_.end()) free->second = std::min(free->second, form->number);
  }
  // This erase comes first because it reads the DOS name out of the entry that the next one
  // destroys.
  hostOf_.erase(it->second);
  dosOf_.erase(it);
}

void DosNameView::update(const std::vector<std::string>& present) {
  // The names known and the names present are both sorted: one walk over the two finds those
  // gone and those new. A directory listed again mostly has neither.
  std::vector<std::string> gone;
  std::vector<std::string> fresh;
  auto known = dosOf_.begin();
  // With A and C known and B and C present, A is gone, B is new and C is passed over. The order
  // must be that of the map, byte by byte.
  for (const std::string& host : present) {
    int order = 0;
    while (known != dosOf_.end() && (order = known->first.compare(host)) < 0) {
      // Only noted here, since removing the entry now would invalidate the iterator of the walk.
      gone.push_back(known->first);
      ++known;
    }
    if (known != dosOf_.end() && order == 0)
      ++known;
    else
      fresh.push_back(host);
  }
  for (; known != dosOf_.end(); ++known) gone.push_back(known->first);
  // Removal precedes naming so that new files can take the names just freed.
  for (const std::string& host : gone) remove(host);
  if (!fresh.empty()) name(fresh);
}

void DosNameView::name(const std::vector<std::string>& hosts) {
  for (const std::string& host : hosts) {
    if (dosOf_.count(host) != 0) continue;
    const std::optional<std::string> own = ownDosName(host);
    if (own && !taken(*own)) add(host, *own);
  }
  // Aliases wait until every valid name has had its turn. Of README and Readme, in that order, the
  // second finds its own name taken and becomes README~1.
  for (const std::string& host : hosts) {
    if (dosOf_.count(host) != 0) continue;
    add(host, nextAlias(aliasParts(host)));
  }
}

// The lowest number whose alias is free. The numbers of one digit count share a stem; within
// it every number below the stem's mark is known to be taken, so the search starts there.
std::string DosNameView::nextAlias(const AliasParts& parts) {
  // One digit covers 1 to 9, two cover 10 to 99, and so on; after LONGFI~9 comes LONGF~10.
  for (int digits = 1;; ++digits) {
    const long long low = digits == 1 ? 1 : powerOfTen(digits - 1);
    const long long high = powerOfTen(digits);
    const std::string key = stemKey(parts.base.substr(0, keptFor(digits)), parts.ext, digits);
    long long& mark = firstFree_.try_emplace(key, low).first->second;
    long long number = std::max(mark, low);
    while (number < high && taken(aliasName(parts, static_cast<int>(number)))) ++number;
    // Moving past the number returned holds only because name adds that alias at once. A full
    // range leaves the mark at its end, so later searches skip it.
    mark = number < high ? number + 1 : high;
    if (number < high) return aliasName(parts, static_cast<int>(number));
  }
}

std::optional<std::string> DosNameView::dosNameOf(const std::string& host) const {
  const auto it = dosOf_.find(host);
  if (it == dosOf_.end()) return std::nullopt;
  return it->second;
}

// The lookup is exact: names given by name are stored in upper case and must be asked for so.
std::optional<std::string> DosNameView::hostNameOf(const std::string& dos) const {
  const auto it = hostOf_.find(dos);
  if (it == hostOf_.end()) return std::nullopt;
  return it->second;
}

}  // namespace platform

#include "exchange/card_exchange.h"

#include <algorithm>
#include <set>
#include <utility>

#include "cards/card_store.h"
#include "cards/phone_numbers.h"
#include "console/constants.h"
#include "console/primitives.h"
#include "files/address_file.h"

namespace vellobox {

namespace {

constexpr std::size_t kFewestDigits = 7;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsAlnum(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
std::string Digits(std::string_view text) {
  std::string out;
  for (const char c : text)
    if (IsDigit(c)) out += c;
  return out;
}
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// PickNumbers lists a number with an area code a second time without it, right after it.
bool IsLocalCopy(std::string_view previous, std::string_view entry) {
  const std::size_t close = previous.find(')');
  if (close == std::string_view::npos) return false;
  std::string_view rest = previous.substr(close + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return rest == entry;
}

// A number entry as number and note: "(555) 123-4567 [home]" is "(555) 123-4567" and "home".
TelephoneNumber NumberOfEntry(std::string_view entry) {
  TelephoneNumber number;
  std::string_view value = entry;
  if (const std::size_t open = entry.find('['); open != std::string_view::npos) {
    value = entry.substr(0, open);
    std::string_view note = entry.substr(open + 1);
    if (const std::size_t close = note.rfind(']'); close != std::string_view::npos)
      note = note.substr(0, close);
    number.note = std::string(note);
  }
  value = TrimBlanks(value);
  // "(Sales) 555-0100": words in parentheses tell whom the number reaches, not what to dial.
  if (value.starts_with('(')) {
    const std::size_t close = value.find(')');
    if (close != std::string_view::npos && Digits(value.substr(0, close)).empty())
      value = TrimBlanks(value.substr(close + 1));
  }
  number.number = std::string(value);
  return number;
}

bool IsWebStart(std::string_view line, std::size_t at, std::size_t& length) {
  for (const std::string_view scheme : {"https://", "http://", "ftp://", "www."}) {
    if (line.size() - at < scheme.size()) continue;
    if (AsciiLower(line.substr(at, scheme.size())) != scheme) continue;
    if (at > 0 && (IsAlnum(line[at - 1]) || line[at - 1] == '.' || line[at - 1] == '@' ||
                   line[at - 1] == '/'))
      continue;
    // Something must follow the scheme: a letter or digit of the host.
    if (at + scheme.size() >= line.size() || !IsAlnum(line[at + scheme.size()])) continue;
    length = scheme.size();
    return true;
  }
  return false;
}

bool IsWebCharacter(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u > ' ' && u < 127 && c != '<' && c != '>' && c != '"';
}

// The places of the web addresses of a line, as [start, end).
std::vector<std::pair<std::size_t, std::size_t>> WebPlaces(std::string_view line) {
  std::vector<std::pair<std::size_t, std::size_t>> places;
  std::size_t at = 0;
  while (at < line.size()) {
    std::size_t scheme = 0;
    if (!IsWebStart(line, at, scheme)) {
      ++at;
      continue;
    }
    std::size_t end = at + scheme;
    while (end < line.size() && IsWebCharacter(line[end])) ++end;
    // Punctuation that ends a sentence or closes a bracket around the address is not part of it.
    while (end > at + scheme &&
           std::string_view(".,;:!?')]}").find(line[end - 1]) != std::string_view::npos)
      --end;
    places.emplace_back(at, end);
    at = end;
  }
  return places;
}

bool IsLocalCharacter(char c) {
  return IsAlnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}
bool IsDomainCharacter(char c) {
  return IsAlnum(c) || c == '.' || c == '-';
}

bool IsDomain(std::string_view domain) {
  if (domain.empty() || domain.front() == '.' || domain.front() == '-') return false;
  if (domain.find("..") != std::string_view::npos) return false;
  const std::size_t dot = domain.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view top = domain.substr(dot + 1);
  if (top.size() < 2) return false;
  return std::all_of(top.begin(), top.end(), [](char c) { return IsAlnum(c) && !IsDigit(c); });
}

struct LineItems {
  std::vector<TelephoneNumber> numbers;
  std::vector<std::string> emails;
  std::vector<std::string> webs;
};

LineItems ItemsIn(std::string_view line) {
  return {TelephoneNumbersIn(line), EmailAddressesIn(line), WebAddressesIn(line)};
}

std::string NumberKey(const TelephoneNumber& number) {
  const std::string digits = Digits(number.number);
  return digits.empty() ? AsciiLower(number.number) : digits;
}

// Splits text at its line breaks (CR LF, LF or CR alone).
std::vector<std::string> BrokenLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(std::exchange(line, std::string()));
    } else {
      line += text[i];
    }
  }
  lines.push_back(line);
  return lines;
}

// Lines that are not empty: an empty line would end the card. Empty lines at the start and the
// end of a text carry nothing; between others they become a single blank.
std::vector<std::string> CardTextLines(std::string_view utf8, Cp437Counts& counts) {
  std::vector<std::string> lines;
  for (const std::string& line : BrokenLines(utf8)) lines.push_back(Cp437FromUtf8(line, counts));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  auto first = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return !l.empty(); });
  lines.erase(lines.begin(), first);
  for (std::string& line : lines)
    if (line.empty()) line = " ";
  return lines;
}

// A line wrapped into pieces of at most 256 characters, each broken after a blank where one
// is; no character is lost.
void PutWrapped(std::string_view line, std::string& card) {
  while (line.size() > kExchangeLineLength) {
    std::size_t cut = line.substr(0, kExchangeLineLength).rfind(' ');
    cut = cut == std::string_view::npos || cut == 0 ? kExchangeLineLength : cut + 1;
    card.append(line.substr(0, cut));
    card += crLf;
    line.remove_prefix(cut);
  }
  if (line.empty()) return;
  card.append(line);
  card += crLf;
}

}  // namespace

std::vector<TelephoneNumber> TelephoneNumbersIn(std::string_view line) {
  const std::vector<std::string> entries = PickNumbers(line);
  std::vector<TelephoneNumber> numbers;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0 && IsLocalCopy(entries[i - 1], entries[i])) continue;
    TelephoneNumber number = NumberOfEntry(entries[i]);
    if (Digits(number.number).size() >= kFewestDigits) numbers.push_back(std::move(number));
  }
  return numbers;
}

std::vector<std::string> WebAddressesIn(std::string_view line) {
  std::vector<std::string> webs;
  for (const auto& [start, end] : WebPlaces(line))
    webs.emplace_back(line.substr(start, end - start));
  return webs;
}

std::vector<std::string> EmailAddressesIn(std::string_view line) {
  const auto webs = WebPlaces(line);
  const auto inWeb = [&webs](std::size_t at) {
    return std::any_of(webs.begin(), webs.end(),
                       [at](const auto& place) { return at >= place.first && at < place.second; });
  };
  std::vector<std::string> emails;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = line.find('@', from);
    if (at == std::string_view::npos) break;
    from = at + 1;
    if (inWeb(at)) continue;
    std::size_t start = at;
    while (start > 0 && IsLocalCharacter(line[start - 1])) --start;
    while (start < at && line[start] == '.') ++start;
    std::size_t end = at + 1;
    while (end < line.size() && IsDomainCharacter(line[end])) ++end;
    while (end > at + 1 && (line[end - 1] == '.' || line[end - 1] == '-')) --end;
    if (start == at || !IsDomain(line.substr(at + 1, end - at - 1))) continue;
    emails.emplace_back(line.substr(start, end - start));
    from = end;
  }
  return emails;
}

std::string NumberLine(const TelephoneNumber& number) {
  return number.note.empty() ? number.number : number.number + " [" + number.note + "]";
}

std::string Joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string out;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += between;
    out += part;
  }
  return out;
}

std::vector<std::string> CardLines(std::string_view card) {
  std::vector<std::string> lines;
  while (!card.empty()) {
    const std::size_t end = card.find(crLf);
    if (end == std::string_view::npos) {
      lines.emplace_back(card);
      break;
    }
    // The empty line that ends the card.
    if (end == 0) break;
    lines.emplace_back(card.substr(0, end));
    card.remove_prefix(end + 2);
  }
  return lines;
}

CardParts SplitCardParts(std::string_view card, const NumberLineOf& numberLine) {
  const std::vector<std::string> lines = CardLines(card);
  CardParts parts;
  if (lines.empty()) return parts;
  std::vector<LineItems> items;
  for (const std::string& line : lines) items.push_back(ItemsIn(line));

  // Whether another line holds the same item: then the item's line stays in the text, since
  // the import writes no item twice.
  const auto numberElsewhere = [&](std::size_t line, const TelephoneNumber& number) {
    for (std::size_t j = 0; j < lines.size(); ++j) {
      if (j == line) continue;
      for (const TelephoneNumber& other : items[j].numbers)
        if (NumberKey(other) == NumberKey(number)) return true;
    }
    return false;
  };
  const auto textElsewhere = [&](std::size_t line, const std::string& text,
                                 std::vector<std::string> LineItems::*kind) {
    for (std::size_t j = 0; j < lines.size(); ++j) {
      if (j == line) continue;
      for (const std::string& other : items[j].*kind)
        if (AsciiLower(other) == AsciiLower(text)) return true;
    }
    return false;
  };

  // The import writes a card as name, address, numbers, e-mail addresses, web addresses and
  // note, in this order: a line is left to its item only while the lines keep that order.
  enum Phase { kAddress, kNumbers, kEmails, kWebs, kNote };
  Phase phase = kAddress;
  parts.name = lines[0];
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const LineItems& found = items[i];
    Phase itemPhase = kNote;
    if (found.numbers.size() == 1 && numberLine(found.numbers[0]) == line &&
        !numberElsewhere(i, found.numbers[0])) {
      itemPhase = kNumbers;
    } else if (found.emails.size() == 1 && found.emails[0] == line &&
               !textElsewhere(i, line, &LineItems::emails)) {
      itemPhase = kEmails;
    } else if (found.webs.size() == 1 && found.webs[0] == line &&
               !textElsewhere(i, line, &LineItems::webs)) {
      itemPhase = kWebs;
    }
    if (itemPhase != kNote && itemPhase >= phase && phase != kNote) {
      phase = itemPhase;
      continue;
    }
    if (phase == kAddress) {
      parts.address.push_back(line);
    } else {
      phase = kNote;
      parts.notes.push_back(line);
    }
  }

  std::set<std::string> seen;
  for (const LineItems& found : items) {
    for (const TelephoneNumber& number : found.numbers)
      if (seen.insert("n" + NumberKey(number)).second) parts.numbers.push_back(number);
    for (const std::string& email : found.emails)
      if (seen.insert("e" + AsciiLower(email)).second) parts.emails.push_back(email);
    for (const std::string& web : found.webs)
      if (seen.insert("w" + AsciiLower(web)).second) parts.webs.push_back(web);
  }
  return parts;
}

std::string CardOfContact(const Contact& contact, Cp437Counts& counts) {
  std::vector<std::string> name = CardTextLines(contact.name, counts);
  std::vector<std::string> address;
  for (const std::string& text : contact.addresses) {
    std::vector<std::string> lines = CardTextLines(text, counts);
    address.insert(address.end(), lines.begin(), lines.end());
  }
  std::vector<std::string> notes;
  for (const std::string& text : contact.notes) {
    std::vector<std::string> lines = CardTextLines(text, counts);
    notes.insert(notes.end(), lines.begin(), lines.end());
  }

  // What the text lines already hold is not written again.
  std::set<std::string> held;
  const auto hold = [&held](const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      const LineItems found = ItemsIn(line);
      for (const TelephoneNumber& number : found.numbers) held.insert("n" + NumberKey(number));
      for (const std::string& email : found.emails) held.insert("e" + AsciiLower(email));
      for (const std::string& web : found.webs) held.insert("w" + AsciiLower(web));
    }
  };
  std::vector<std::string> items;
  const auto put = [&](std::string key, std::string line) {
    if (line.empty() || !held.insert(std::move(key)).second) return;
    items.push_back(std::move(line));
  };
  std::vector<TelephoneNumber> numbers;
  for (const TelephoneNumber& number : contact.numbers) {
    std::vector<std::string> value = CardTextLines(number.number, counts);
    if (value.empty()) continue;
    std::vector<std::string> note = CardTextLines(number.note, counts);
    numbers.push_back({value[0], note.empty() ? std::string() : note[0]});
  }
  std::vector<std::string> emails;
  for (const std::string& text : contact.emails) {
    std::vector<std::string> lines = CardTextLines(text, counts);
    if (!lines.empty()) emails.push_back(lines[0]);
  }
  std::vector<std::string> webs;
  for (const std::string& text : contact.webs) {
    std::vector<std::string> lines = CardTextLines(text, counts);
    if (!lines.empty()) webs.push_back(lines[0]);
  }
  if (name.empty()) {
    if (!emails.empty()) {
      name.push_back(emails.front());
    } else if (!numbers.empty()) {
      name.push_back(NumberLine(numbers.front()));
    } else if (!webs.empty()) {
      name.push_back(webs.front());
    } else {
      name.push_back("(no name)");
    }
  }
  hold(name);
  hold(address);
  hold(notes);
  for (const TelephoneNumber& number : numbers) put("n" + NumberKey(number), NumberLine(number));
  for (const std::string& email : emails) put("e" + AsciiLower(email), email);
  for (const std::string& web : webs) put("w" + AsciiLower(web), web);

  std::string card;
  for (const auto* group : {&name, &address, &items, &notes})
    for (const std::string& line : *group) PutWrapped(line, card);
  return card + crLf;
}

std::vector<std::string> CardsOfContacts(const std::vector<Contact>& contacts,
                                         Cp437Counts& counts) {
  std::vector<std::string> cards;
  cards.reserve(contacts.size());
  for (const Contact& contact : contacts) cards.push_back(CardOfContact(contact, counts));
  return cards;
}

ImportedFile AddressFileOfContacts(const std::vector<Contact>& contacts, Cp437Counts& counts) {
  ImportedFile file;
  if (contacts.empty()) {
    file.error = "holds no contact";
    return file;
  }
  if (contacts.size() > static_cast<std::size_t>(kMostLoadedCards)) {
    file.error = "holds " + std::to_string(contacts.size()) + " contacts, more than the " +
                 std::to_string(kMostLoadedCards) + " cards an address file can hold";
    return file;
  }
  std::vector<std::string> cards = CardsOfContacts(contacts, counts);
  std::stable_sort(cards.begin(), cards.end(), [](const std::string& a, const std::string& b) {
    return CompareCards(a, b) < 0;
  });
  std::string bytes;
  for (const std::string& card : cards) bytes += card;
  file.cards = static_cast<int>(cards.size());
  file.bytes = std::move(bytes);
  return file;
}

std::optional<std::vector<std::string>> CardsOfAddressFile(std::string_view bytes) {
  if (!IsAddressFileStart(bytes)) return std::nullopt;
  bool given = false;
  LineReader reader([&]() -> std::optional<std::string> {
    if (given) return std::string();
    given = true;
    return std::string(bytes);
  });
  CardBuilder builder;
  std::vector<std::string> cards;
  for (LineReader::Result got = LineReader::Result::kLine; got == LineReader::Result::kLine;)
    if (std::optional<std::string> card = builder.readLine(reader, got))
      cards.push_back(std::move(*card));
  // A last card without its empty line is kept, as Load keeps it.
  if (std::optional<std::string> last = builder.finish()) cards.push_back(std::move(*last));
  return cards;
}

std::string AddressQuery(std::string_view textUtf8, std::string_view fileShown,
                         const std::vector<std::string>& cards) {
  Cp437Counts ignored;
  const std::string wanted = UpperCase(Cp437FromUtf8(textUtf8, ignored));
  std::string found;
  int entries = 0;
  for (const std::string& card : cards) {
    if (UpperCase(card).find(wanted) == std::string::npos) continue;
    const std::string title = Utf8FromCp437(FirstLine(card));
    std::set<std::string> seen;
    for (const std::string& line : CardLines(card)) {
      for (const std::string& email : EmailAddressesIn(line)) {
        if (!seen.insert(AsciiLower(email)).second) continue;
        found += email + "\t" + title + "\n";
        ++entries;
      }
    }
  }
  return "Searching " + std::string(fileShown) + "... " + std::to_string(entries) +
         (entries == 1 ? " entry" : " entries") + " found.\n" + found;
}

}  // namespace vellobox

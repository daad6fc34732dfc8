/*
 * Turns contacts into address cards and cards back into contact parts, and answers address
 * searches over cards. Both directions rest on ItemsIn, which finds web addresses first, then
 * e-mail addresses outside them, then telephone numbers outside both. CardOfContact writes title,
 * address, items and notes, and SplitCardParts reads the lines in that same order, so a change to
 * one needs the same change in the other. Keys prefixed n, e or w decide in both whether two items
 * are the same. Contact text comes in as UTF-8 and is converted to code page 437 before it is
 * searched or wrapped.
 */
#include "exchange/card_exchange.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>

#include "cards/card_store.h"
#include "console/constants.h"
#include "console/primitives.h"
#include "exchange/in_parallel.h"
#include "exchange/number_matcher.h"
#include "files/address_file.h"

namespace vellobox {

namespace {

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

// Whether the text at `at` is `lower` in any letter case.
bool HasLowerAt(std::string_view line, std::size_t at, std::string_view lower) {
  if (line.size() - at < lower.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    char c = line[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool IsWebStart(std::string_view line, std::size_t at, std::size_t& length) {
  const char first = line[at];
  if (first != 'h' && first != 'H' && first != 'f' && first != 'F' && first != 'w' && first != 'W')
    return false;
  for (const std::string_view scheme : {"https://", "http://", "ftp://", "www."}) {
    if (!HasLowerAt(line, at, scheme)) continue;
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

using Places = std::vector<std::pair<std::size_t, std::size_t>>;

bool Inside(const Places& places, std::size_t at) {
  return std::any_of(places.begin(), places.end(),
                     [at](const auto& place) { return at >= place.first && at < place.second; });
}

// The places of the e-mail addresses of a line, outside its web addresses.
Places EmailPlaces(std::string_view line, const Places& webs) {
  Places places;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = line.find('@', from);
    if (at == std::string_view::npos) break;
    from = at + 1;
    if (Inside(webs, at)) continue;
    std::size_t start = at;
    while (start > 0 && IsLocalCharacter(line[start - 1])) --start;
    while (start < at && line[start] == '.') ++start;
    std::size_t end = at + 1;
    while (end < line.size() && IsDomainCharacter(line[end])) ++end;
    while (end > at + 1 && (line[end - 1] == '.' || line[end - 1] == '-')) --end;
    if (start == at || !IsDomain(line.substr(at + 1, end - at - 1))) continue;
    from = end;
    // xmpp:ann@example.org is where to chat with Ann, not where to write to her.
    const bool chat = (start >= 5 && HasLowerAt(line, start - 5, "xmpp:")) ||
                      (start >= 4 && HasLowerAt(line, start - 4, "sip:")) ||
                      (start >= 5 && HasLowerAt(line, start - 5, "sips:"));
    if (!chat) places.emplace_back(start, end);
  }
  return places;
}

std::vector<std::string> TextsAt(std::string_view line, const Places& places) {
  std::vector<std::string> texts;
  texts.reserve(places.size());
  for (const auto& [start, end] : places) texts.emplace_back(line.substr(start, end - start));
  return texts;
}

// The numbers of a line outside its e-mail and web addresses, each with the note in brackets
// right behind it.
std::vector<TelephoneNumber> NumbersOutside(std::string_view line, const Places& webs,
                                            const Places& emails) {
  std::vector<TelephoneNumber> numbers;
  for (const auto& [start, end] : NumberPlaces(line)) {
    if (Inside(webs, start) || Inside(emails, start)) continue;
    TelephoneNumber number{std::string(line.substr(start, end - start)), {}};
    std::size_t at = end;
    while (at < line.size() && line[at] == ' ') ++at;
    if (at < line.size() && line[at] == '[') {
      const std::size_t close = line.find(']', at);
      if (close != std::string_view::npos) number.note = line.substr(at + 1, close - at - 1);
    }
    numbers.push_back(std::move(number));
  }
  return numbers;
}

struct LineItems {
  std::vector<TelephoneNumber> numbers;
  std::vector<std::string> emails;
  std::vector<std::string> webs;
};

LineItems ItemsIn(std::string_view line) {
  const Places webs = WebPlaces(line);
  const Places emails = EmailPlaces(line, webs);
  return {NumbersOutside(line, webs, emails), TextsAt(line, emails), TextsAt(line, webs)};
}

// Two spellings with the same digits are one number: (212) 555-0100 and 212-555-0100 both give
// 2125550100. With +1 in front the key is 12125550100 and so another number. Text without digits
// is compared in lower case.
std::string NumberKey(const TelephoneNumber& number) {
  const std::string digits = Digits(number.number);
  return digits.empty() ? AsciiLower(number.number) : digits;
}

// Splits text at its line breaks (CR LF, LF or CR alone, and CR CR LF, as some telephones
// write one).
std::vector<std::string> BrokenLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // For CR CR LF this steps to the second CR and the next line on to the LF, so the three
      // bytes make one break, not two.
      if (text.substr(i, 3) == "\r\r\n") ++i;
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
    // The blank stays at the end of its piece: with the last one at index 99 the piece is 100
    // characters long. A blank only at index 0 counts as none, as it would make a piece of just
    // that blank, and the line is cut at the full length.
    std::size_t cut = line.substr(0, kExchangeLineLength).rfind(' ');
    cut = cut == std::string_view::npos || cut == 0 ? kExchangeLineLength : cut + 1;
    card.append(line.substr(0, cut));
    card += crLf;
    line.remove_prefix(cut);
  }
  // An empty line written here would end the card early, so nothing is put for it.
  if (line.empty()) return;
  card.append(line);
  card += crLf;
}

}  // namespace

std::vector<TelephoneNumber> TelephoneNumbersIn(std::string_view line) {
  return ItemsIn(line).numbers;
}

std::vector<std::string> WebAddressesIn(std::string_view line) {
  return TextsAt(line, WebPlaces(line));
}

std::vector<std::string> EmailAddressesIn(std::string_view line) {
  return TextsAt(line, EmailPlaces(line, WebPlaces(line)));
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

// The items of all lines are collected into numbers, emails and webs. Apart from that the lines
// are shared out: the first is the name, lines that hold just one item in the expected order are
// dropped from the text, and the rest becomes address or notes. An item may therefore stand in the
// notes and in its list as well; CardOfContact leaves out the second copy through its held set.
CardParts SplitCardParts(std::string_view card, const NumberLineOf& numberLine) {
  const std::vector<std::string> lines = CardLines(card);
  CardParts parts;
  if (lines.empty()) return parts;
  std::vector<LineItems> items;
  for (const std::string& line : lines) items.push_back(ItemsIn(line));

  // Whether another line holds the same item: then the item's line stays in the text, since
  // the import writes no item twice. Each line counts once for each item it holds.
  std::unordered_map<std::string, int> linesHolding;
  for (const LineItems& found : items) {
    std::set<std::string> keys;
    for (const TelephoneNumber& number : found.numbers) keys.insert("n" + NumberKey(number));
    for (const std::string& email : found.emails) keys.insert("e" + AsciiLower(email));
    for (const std::string& web : found.webs) keys.insert("w" + AsciiLower(web));
    for (const std::string& key : keys) ++linesHolding[key];
  }
  // An item alone on its line is held by that line once; any more lines hold it elsewhere.
  const auto elsewhere = [&linesHolding](const std::string& key) { return linesHolding[key] > 1; };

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
        !elsewhere("n" + NumberKey(found.numbers[0]))) {
      itemPhase = kNumbers;
    } else if (found.emails.size() == 1 && found.emails[0] == line &&
               !elsewhere("e" + AsciiLower(line))) {
      itemPhase = kEmails;
    } else if (found.webs.size() == 1 && found.webs[0] == line &&
               !elsewhere("w" + AsciiLower(line))) {
      itemPhase = kWebs;
    }
    // A worked card: Ann Lee, 1 Main St, a number, an e-mail address, Met in May, a web address.
    // The street goes to the address, the number and e-mail lines move the phase on and leave the
    // text, Met in May starts the notes, and the web address stays in the notes because no phase
    // leads back out of them. A number below the e-mail address would start the notes likewise, as
    // its phase is lower.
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

  // The first line takes part here too, so a number behind the name is not lost. The first
  // spelling of an item is the one kept, and the letter in front of the key stops a number from
  // matching an e-mail or web address.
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

namespace {

// Makes Ph.D. and PHD both compare as phd, so the word tables need one spelling each, in lower
// case without dots.
std::string WithoutDots(std::string_view word) {
  std::string out;
  for (const char c : AsciiLower(word))
    if (c != '.') out += c;
  return out;
}

bool IsPrefixWord(std::string_view word) {
  static const std::set<std::string, std::less<>> kPrefixes = {
      "dr", "mr", "mrs", "ms", "miss", "mx", "prof", "rev", "sir", "dame", "fr", "hon"};
  return kPrefixes.count(WithoutDots(word)) > 0;
}

bool IsSuffixWord(std::string_view word) {
  static const std::set<std::string, std::less<>> kSuffixes = {
      "jr", "sr", "ii", "iii", "iv", "phd", "md", "esq", "dds", "mba", "jd"};
  return kSuffixes.count(WithoutDots(word)) > 0;
}

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : std::string(text) + " ") {
    if (c == ' ') {
      if (!word.empty()) words.push_back(std::exchange(word, std::string()));
    } else {
      word += c;
    }
  }
  return words;
}

std::string JoinedWords(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to && i < words.size(); ++i) {
    if (!out.empty()) out += ' ';
    out += words[i];
  }
  return out;
}

// The text without what stands in parentheses.
std::string WithoutParentheses(std::string_view text) {
  std::string out;
  // Nested brackets count, so nothing inside is kept until the outermost closes. A bracket left
  // open drops the rest of the text, and a closing one with no partner is kept as a character.
  int depth = 0;
  for (const char c : text) {
    if (c == '(') {
      ++depth;
    } else if (c == ')' && depth > 0) {
      --depth;
    } else if (depth == 0) {
      out += c;
    }
  }
  return out;
}

std::vector<std::string> CommaPieces(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t comma = std::min(text.find(',', from), text.size());
    const std::string piece(TrimBlanks(text.substr(from, comma - from)));
    if (!piece.empty()) pieces.push_back(piece);
    from = comma + 1;
  }
  return pieces;
}

// A number's value and note as the lines of a card hold them.
std::optional<TelephoneNumber> CardNumber(const TelephoneNumber& number, Cp437Counts& counts) {
  std::vector<std::string> value = CardTextLines(number.number, counts);
  if (value.empty()) return std::nullopt;
  std::vector<std::string> note = CardTextLines(number.note, counts);
  return TelephoneNumber{value[0], note.empty() ? std::string() : note[0]};
}

std::vector<std::string> FirstLines(const std::vector<std::string>& texts, Cp437Counts& counts) {
  std::vector<std::string> lines;
  for (const std::string& text : texts) {
    std::vector<std::string> found = CardTextLines(text, counts);
    if (!found.empty()) lines.push_back(found[0]);
  }
  return lines;
}

}  // namespace

std::string NameOfTitle(std::string_view title) {
  const LineItems found = ItemsIn(title);
  std::size_t end = title.find('[');
  for (const auto& [start, stop] : NumberPlaces(title)) end = std::min(end, start);
  for (const std::string& email : found.emails) end = std::min(end, title.find(email));
  for (const std::string& web : found.webs) end = std::min(end, title.find(web));
  std::string_view name = title.substr(0, std::min(end, title.size()));
  while (!name.empty() && std::string_view(" ,;:-").find(name.back()) != std::string_view::npos)
    name.remove_suffix(1);
  return std::string(TrimBlanks(name));
}

// Once pieces that are only suffixes are taken off, a remaining comma means the family name comes
// first; without one it comes last. "Dr. Chen, Li Wei" gives prefix Dr., family Chen, given Li,
// middle Wei; "Ann Mary Lee PhD" gives given Ann, middle Mary, family Lee, suffix PhD. Text in
// parentheses is ignored, and a name with nothing else gives empty parts.
PersonName PartsOfName(std::string_view name) {
  PersonName parts;
  std::vector<std::string> pieces = CommaPieces(WithoutParentheses(name));
  if (pieces.empty()) return parts;
  // "John Smith, Jr.": what follows the comma is only a suffix.
  const auto allSuffixes = [](const std::string& piece) {
    const std::vector<std::string> words = Words(piece);
    return !words.empty() && std::all_of(words.begin(), words.end(), IsSuffixWord);
  };
  std::vector<std::string> suffixes;
  while (pieces.size() > 1 && allSuffixes(pieces.back())) {
    suffixes.insert(suffixes.begin(), pieces.back());
    pieces.pop_back();
  }
  std::vector<std::string> words = Words(pieces[0]);
  // The last word is never taken as a prefix, so a lone "Dr" stays a name and becomes the family
  // name. The suffix loops below keep one word back for the same reason.
  std::size_t first = 0;
  while (first + 1 < words.size() && IsPrefixWord(words[first])) ++first;
  parts.prefix = JoinedWords(words, 0, first);
  if (pieces.size() > 1) {
    // Family name first: "Dr. Chen, Li Wei", and anything after a further comma a suffix.
    parts.family = JoinedWords(words, first, words.size());
    std::vector<std::string> given = Words(pieces[1]);
    std::size_t at = 0;
    while (at + 1 < given.size() && IsPrefixWord(given[at])) ++at;
    parts.prefix = Joined({parts.prefix, JoinedWords(given, 0, at)}, " ");
    std::size_t last = given.size();
    while (last > at + 1 && IsSuffixWord(given[last - 1])) --last;
    parts.given = at < given.size() ? given[at] : std::string();
    parts.middle = JoinedWords(given, at + 1, last);
    // Suffixes keep their written order: those behind the given names, then further pieces, then
    // the pure suffix pieces taken off at the start. Joined later drops the empty ones.
    std::vector<std::string> rest(pieces.begin() + 2, pieces.end());
    rest.insert(rest.begin(), JoinedWords(given, last, given.size()));
    suffixes.insert(suffixes.begin(), rest.begin(), rest.end());
  } else {
    std::size_t last = words.size();
    while (last > first + 1 && IsSuffixWord(words[last - 1])) --last;
    if (last > first) {
      if (last - first == 1) {
        parts.family = words[first];
      } else {
        parts.given = words[first];
        parts.family = words[last - 1];
        parts.middle = JoinedWords(words, first + 1, last - 1);
      }
    }
    suffixes.insert(suffixes.begin(), JoinedWords(words, last, words.size()));
  }
  parts.suffix = Joined(suffixes, ", ");
  return parts;
}

// Writes the form that PartsOfName reads back: Dr., Li, Wei, Chen and Jr. become "Dr. Chen, Li
// Wei, Jr.". Without a family name the one comma left stands before the suffix, as in "Li, Jr.".
std::string CardName(const PersonName& name) {
  const std::string given = Joined({name.given, name.middle}, " ");
  if (name.family.empty()) return Joined({Joined({name.prefix, given}, " "), name.suffix}, ", ");
  return Joined({Joined({name.prefix, name.family}, " "), given, name.suffix}, ", ");
}

std::string SpokenName(const PersonName& name) {
  return Joined({name.prefix, name.given, name.middle, name.family, name.suffix}, " ");
}

// The parts win when they hold a family name other than blanks, since then it can be put first.
// Otherwise the formatted name is taken as it stands, and the parts again when that is empty.
std::string ContactName(const PersonName& parts, const std::string& formatted) {
  const std::string_view family = TrimBlanks(parts.family);
  if (!family.empty()) return CardName(parts);
  if (!formatted.empty()) return formatted;
  return CardName(parts);
}

// Never returns an empty list, which CardOfContact relies on when it looks at title[0]. A title
// with text is used as it is. Failing that the name is taken, then in turn the first e-mail
// address, the organization, the first number, the first web address and, at last, "(no name)".
std::vector<std::string> TitleLines(const Contact& contact, Cp437Counts& counts) {
  if (std::vector<std::string> title = CardTextLines(contact.title, counts); !title.empty())
    return title;
  std::vector<std::string> lines = CardTextLines(contact.name, counts);
  std::optional<TelephoneNumber> number;
  for (const TelephoneNumber& each : contact.numbers)
    if ((number = CardNumber(each, counts))) break;
  bool named = !lines.empty();
  if (!named) {
    std::vector<std::string> emails = FirstLines(contact.emails, counts);
    std::vector<std::string> organization = CardTextLines(contact.organization, counts);
    std::vector<std::string> webs = FirstLines(contact.webs, counts);
    if (!emails.empty()) {
      lines.push_back(emails.front());
    } else if (!organization.empty()) {
      lines = std::move(organization);
    } else if (number) {
      lines.push_back(NumberLine(*number));
    } else if (!webs.empty()) {
      lines.push_back(webs.front());
    } else {
      lines.push_back("(no name)");
    }
  }
  // The first number, where the first line holds none, stands behind the name.
  if (number && TelephoneNumbersIn(lines[0]).empty()) lines[0] += "  " + NumberLine(*number);
  return lines;
}

// The title, address and notes are built first, because the items they already show have to be in
// held before put runs. The card then holds title, address, items and notes, closed by an empty
// line.
std::string CardOfContact(const Contact& contact, Cp437Counts& counts) {
  std::vector<std::string> title = TitleLines(contact, counts);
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
  // The insert both asks and records: it fails for an item that the text shows or that was put
  // before, so a number given twice is written once.
  const auto put = [&](std::string key, std::string line) {
    if (line.empty() || !held.insert(std::move(key)).second) return;
    items.push_back(std::move(line));
  };
  hold(title);
  hold(address);
  hold(notes);
  // The first number stands on the first line also where it is none the matcher knows
  // ("555-010").
  for (const TelephoneNumber& each : contact.numbers) {
    // ItemsIn finds no number in such a title, so hold has not recorded it and put would write it
    // a second time. Just the first number with text is looked at, as TitleLines adds no other.
    const std::optional<TelephoneNumber> number = CardNumber(each, counts);
    if (!number) continue;
    if (title[0].find(NumberLine(*number)) != std::string::npos)
      held.insert("n" + NumberKey(*number));
    break;
  }
  for (const TelephoneNumber& each : contact.numbers)
    if (const std::optional<TelephoneNumber> number = CardNumber(each, counts))
      put("n" + NumberKey(*number), NumberLine(*number));
  for (const std::string& email : FirstLines(contact.emails, counts))
    put("e" + AsciiLower(email), email);
  for (const std::string& web : FirstLines(contact.webs, counts)) put("w" + AsciiLower(web), web);

  std::string card;
  for (const auto* group : {&title, &address, &items, &notes})
    for (const std::string& line : *group) PutWrapped(line, card);
  return card + crLf;
}

namespace {

// The cards of the first `count` contacts, in their order.
std::vector<std::string> CardsOfFirst(const std::vector<Contact>& contacts, std::size_t count,
                                      Cp437Counts& counts) {
  // Each contact has a result slot and counts of its own, so the parallel calls write to no common
  // element; the sums are made afterwards in one loop. count must not exceed the number of
  // contacts.
  std::vector<std::string> cards(count);
  std::vector<Cp437Counts> each(count);
  InParallel(count, [&](std::size_t i) { cards[i] = CardOfContact(contacts[i], each[i]); });
  for (const Cp437Counts& one : each) {
    counts.replaced += one.replaced;
    counts.approximated += one.approximated;
  }
  return cards;
}

}  // namespace

std::vector<std::string> CardsOfContacts(const std::vector<Contact>& contacts,
                                         Cp437Counts& counts) {
  return CardsOfFirst(contacts, contacts.size(), counts);
}

ImportedFile AddressFileOfContacts(const std::vector<Contact>& contacts, Cp437Counts& counts) {
  ImportedFile file;
  if (contacts.empty()) {
    file.error = "holds no contact";
    return file;
  }
  const auto most = static_cast<std::size_t>(kMostLoadedCards);
  // The limit is applied before the sort, so the contacts that come first in the input stay, not
  // those first in card order. Cards that compare equal keep the order of their contacts, and each
  // card brings its own closing empty line, so the bytes are just appended.
  std::vector<std::string> cards = CardsOfFirst(contacts, std::min(contacts.size(), most), counts);
  file.leftOut = contacts.size() - cards.size();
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
  // The text is already in memory: the first call hands all of it over and any later call gives an
  // empty string. The lambda holds given and bytes by reference, so it must not outlive this
  // function.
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

// A card matches when the text occurs anywhere in it, compared in upper case, and then all its
// e-mail addresses are listed. Empty text matches every card. Cards are in code page 437, so the
// text is converted to that before the comparison and the title back to UTF-8 for the answer.
std::string AddressQuery(std::string_view textUtf8, std::string_view fileShown,
                         const std::vector<std::string>& cards) {
  Cp437Counts ignored;
  const std::string wanted = UpperCase(Cp437FromUtf8(textUtf8, ignored));
  std::string found;
  int entries = 0;
  for (const std::string& card : cards) {
    if (UpperCase(card).find(wanted) == std::string::npos) continue;
    const std::string title = Utf8FromCp437(FirstLine(card));
    // Made anew for each card, so an address that stands in two cards gives two entries, each with
    // its own card's title.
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

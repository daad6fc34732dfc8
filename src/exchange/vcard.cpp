#include "exchange/vcard.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <utility>

#include "cards/card_store.h"
#include "exchange/in_parallel.h"
#include "exchange/name_uuid.h"
#include "exchange/number_matcher.h"
#include "platform/host/dos_names.h"

namespace vellobox {

namespace {

constexpr std::size_t kFoldAt = 75;

bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// The kinds of telephone a vCard names, with the word a card's note uses for each.
struct PhoneKind {
  std::string_view type;
  std::string_view word;
};
constexpr PhoneKind kPhoneKinds[] = {
    {"HOME", "home"},   {"WORK", "work"},   {"CELL", "cell"},
    {"FAX", "fax"},     {"PAGER", "pager"}, {"CAR", "car"},
    {"VIDEO", "video"}, {"TEXT", "text"},   {"TEXTPHONE", "textphone"},
};

std::vector<std::string> TypesOfNote(std::string_view note) {
  std::vector<std::string> types;
  std::string word;
  const auto take = [&]() {
    const std::string lower = AsciiLower(word);
    word.clear();
    for (const PhoneKind& kind : kPhoneKinds)
      if (lower == kind.word) types.emplace_back(kind.type);
  };
  for (const char c : note) {
    if (c == ' ' || c == ',') {
      take();
    } else {
      word += c;
    }
  }
  take();
  return types;
}

std::string NoteOfTypes(const std::vector<std::string>& types) {
  std::vector<std::string> words;
  for (const std::string& type : types) {
    const std::string upper = platform::dosUpper(type);
    for (const PhoneKind& kind : kPhoneKinds)
      if (upper == kind.type) words.emplace_back(kind.word);
    if (upper == "MOBILE" || upper == "IPHONE") words.emplace_back("cell");
  }
  return Joined(words, " ");
}

// ----- Reading -----------------------------------------------------------------------------

struct Property {
  std::string name;  // upper case, without its group
  std::vector<std::string> types;
  std::string encoding;  // upper case
  std::string charset;
  std::string_view value;  // in the line, or where lines that went on it were added
};

// A property line: NAME, then ;PARAM or ;PARAM=VALUE (a value may be in double quotes), then
// a colon and the value. A 2.1 parameter without a name is a type or an encoding.
bool ParseProperty(std::string_view line, Property& property) {
  std::size_t i = 0;
  while (i < line.size() && line[i] != ';' && line[i] != ':') ++i;
  if (i == line.size() || i == 0) return false;
  std::string_view name = line.substr(0, i);
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos)
    name.remove_prefix(dot + 1);
  property.name = platform::dosUpper(name);
  while (i < line.size() && line[i] == ';') {
    ++i;
    std::string key;
    while (i < line.size() && line[i] != '=' && line[i] != ';' && line[i] != ':') key += line[i++];
    std::vector<std::string> values;
    if (i < line.size() && line[i] == '=') {
      ++i;
      std::string value;
      bool quoted = false;
      while (i < line.size() && (quoted || (line[i] != ';' && line[i] != ':'))) {
        if (line[i] == '"') {
          quoted = !quoted;
        } else if (line[i] == ',' && !quoted) {
          values.push_back(std::exchange(value, std::string()));
        } else {
          value += line[i];
        }
        ++i;
      }
      values.push_back(value);
    }
    const std::string upperKey = platform::dosUpper(key);
    if (values.empty()) {
      // 2.1: TEL;HOME;VOICE and NOTE;QUOTED-PRINTABLE.
      if (upperKey == "QUOTED-PRINTABLE" || upperKey == "BASE64" || upperKey == "8BIT" ||
          upperKey == "7BIT")
        property.encoding = upperKey;
      else
        property.types.push_back(upperKey);
    } else if (upperKey == "TYPE") {
      for (const std::string& value : values) {
        // A quoted list ("work,voice") arrives whole.
        std::string part;
        for (const char c : value + ",") {
          if (c == ',') {
            if (!part.empty()) property.types.push_back(platform::dosUpper(part));
            part.clear();
          } else {
            part += c;
          }
        }
      }
    } else if (upperKey == "ENCODING") {
      property.encoding = platform::dosUpper(values.front());
    } else if (upperKey == "CHARSET") {
      property.charset = values.front();
    }
  }
  if (i >= line.size() || line[i] != ':') return false;
  property.value = line.substr(i + 1);
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string QuotedPrintable(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    // A soft line break left at the very end carries nothing.
    if (text[i] == '=' && i + 1 == text.size()) break;
    out += text[i];
  }
  return out;
}

// The parts of a value between unescaped separators, escapes still in them.
std::vector<std::string> SplitValue(std::string_view value, char separator) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      parts.back() += value[i];
      parts.back() += value[++i];
    } else if (value[i] == separator) {
      parts.emplace_back();
    } else {
      parts.back() += value[i];
    }
  }
  return parts;
}

std::string Unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    if (next == 'n' || next == 'N') {
      out += '\n';
    } else if (next == '\\' || next == ',' || next == ';' || next == ':') {
      out += next;
    } else {
      out += '\\';
      out += next;
    }
  }
  return out;
}

// The components of a structured value, each one text (a component's list joined by joiner).
std::vector<std::string> Components(std::string_view value, std::string_view joiner) {
  std::vector<std::string> components;
  for (const std::string& part : SplitValue(value, ';')) {
    std::vector<std::string> items;
    for (const std::string& item : SplitValue(part, ',')) items.push_back(Unescaped(item));
    components.push_back(Joined(items, joiner));
  }
  return components;
}

std::string Component(const std::vector<std::string>& components, std::size_t at) {
  return at < components.size() ? components[at] : std::string();
}

// An ADR as the lines of an address: post office box, extended address, street, then
// "locality, region postal-code", then the country.
std::string AddressText(const std::vector<std::string>& c) {
  std::string place = Joined({Component(c, 3), Component(c, 4)}, ", ");
  place = Joined({place, Component(c, 5)}, " ");
  return Joined({Component(c, 0), Component(c, 1), Component(c, 2), place, Component(c, 6)}, "\n");
}

PersonName NameOfN(const std::vector<std::string>& c) {
  return {Component(c, 3), Component(c, 1), Component(c, 2), Component(c, 0), Component(c, 4)};
}

// The property that keeps a card's first line where the name and first number would not make
// it again.
constexpr std::string_view kTitleProperty = "X-VELLOBOX-TITLE";

// A contact being read, with what decides its name and addresses at its end.
struct ContactReading {
  Contact contact;
  std::string fn;
  PersonName n;
  std::string nickname;
  std::vector<std::string> labels;
};

// The line of a card's note that a property of a person's details becomes
// ("Organization: Acme"); nothing for other properties and for empty values. `value` is in
// UTF-8, decoded but not yet unescaped.
std::optional<std::string> DetailLine(const std::string& name, const std::string& value) {
  struct Detail {
    std::string_view property;
    std::string_view label;
    bool list;  // its value is a list: "Work, Science" from "Work,Science"
  };
  static constexpr Detail kDetails[] = {
      {"ORG", "Organization: ", true},      {"NICKNAME", "Nickname: ", true},
      {"TITLE", "Title: ", false},          {"ROLE", "Role: ", false},
      {"BDAY", "Birthday: ", false},        {"ANNIVERSARY", "Anniversary: ", false},
      {"CATEGORIES", "Categories: ", true}, {"IMPP", "Chat: ", false},
  };
  for (const Detail& detail : kDetails) {
    if (name != detail.property) continue;
    const std::string text = detail.list ? Joined(Components(value, ", "), ", ") : Unescaped(value);
    if (text.empty()) return std::nullopt;
    return std::string(detail.label) + text;
  }
  return std::nullopt;
}

void TakeProperty(const Property& property, ContactReading& reading) {
  if (property.encoding == "BASE64" || property.encoding == "B") return;  // pictures, keys
  std::string raw(property.value);
  if (property.encoding == "QUOTED-PRINTABLE") raw = QuotedPrintable(raw);
  const std::string value = Utf8FromCharset(raw, property.charset);
  const std::string& name = property.name;
  Contact& contact = reading.contact;
  if (const std::optional<std::string> line = DetailLine(name, value)) {
    contact.notes.push_back(*line);
    if (name == "ORG" && contact.organization.empty())
      contact.organization = Joined(Components(value, ", "), ", ");
    if (name == "NICKNAME" && reading.nickname.empty())
      reading.nickname = Joined(Components(value, ", "), ", ");
    return;
  }
  if (name == "FN") {
    if (reading.fn.empty()) reading.fn = Unescaped(value);
  } else if (name == "N") {
    reading.n = NameOfN(Components(value, " "));
  } else if (name == kTitleProperty) {
    contact.title = Unescaped(value);
  } else if (name == "ADR") {
    const std::string text = AddressText(Components(value, ", "));
    if (!text.empty()) contact.addresses.push_back(text);
  } else if (name == "LABEL") {
    reading.labels.push_back(Unescaped(value));
  } else if (name == "TEL") {
    std::string number = Unescaped(value);
    if (AsciiLower(number.substr(0, 4)) == "tel:") number.erase(0, 4);
    if (const std::size_t ext = AsciiLower(number).find(";ext="); ext != std::string::npos)
      number.replace(ext, 5, " ext ");
    if (!number.empty()) contact.numbers.push_back({number, NoteOfTypes(property.types)});
    // The card's first line will hold the number: the library is set up while the rest is read.
    SetUpNumbersAhead(number);
  } else if (name == "EMAIL") {
    std::string email = Unescaped(value);
    if (AsciiLower(email.substr(0, 7)) == "mailto:") email.erase(0, 7);
    if (!email.empty()) contact.emails.push_back(email);
  } else if (name == "URL") {
    const std::string web = Unescaped(value);
    if (!web.empty()) contact.webs.push_back(web);
  } else if (name == "NOTE") {
    const std::string note = Unescaped(value);
    if (!note.empty()) contact.notes.push_back(note);
  }
}

Contact FinishedContact(ContactReading&& reading) {
  Contact contact = std::move(reading.contact);
  // A card's title may be a blank, which its FN keeps; the names made of parts must say more.
  contact.name = ContactName(reading.n, reading.fn);
  if (IsBlank(contact.name) && reading.fn.empty()) contact.name = reading.nickname;
  // A formatted name that says more than the parts ("Mom" for Mary Baker) stays on the card.
  const PersonName& n = reading.n;
  if (!IsBlank(n.family) && !reading.fn.empty() && reading.fn != SpokenName(n) &&
      reading.fn != CardName(n))
    contact.notes.push_back("Full name: " + reading.fn);
  // A LABEL is the printed form of an ADR: it counts only where the contact has no ADR.
  if (contact.addresses.empty()) contact.addresses = std::move(reading.labels);
  return contact;
}

struct LogicalLine {
  std::string_view text;   // in the file, or among the folded lines put together
  std::size_t number = 0;  // the physical line it begins on, from 1
};

bool HeadHas(std::string_view line, std::string_view word) {
  return platform::dosUpper(line.substr(0, line.find(':'))).find(word) != std::string::npos;
}

// Whether a property is BEGIN:VCARD or END:VCARD (`mark` the name), in any letter case and
// with blanks after it.
bool IsVcardMark(const Property& property, std::string_view mark) {
  if (property.name != mark) return false;
  std::string value = platform::dosUpper(property.value);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
  return value == "VCARD";
}

// Physical lines joined into logical ones: a line that begins with a blank or a tab continues
// the one before it (folding); a quoted-printable value ending in "=" goes on on the next line;
// a 2.1 base64 value goes on over the lines without a colon that follow it.
std::vector<LogicalLine> Unfolded(std::string_view bytes, std::deque<std::string>& folded) {
  std::vector<LogicalLine> lines;
  std::size_t number = 0;
  bool open = false;      // the last logical line may still go on
  bool inFolded = false;  // the last logical line is the last of `folded`
  // Only a line that goes on over several is copied: the others stay where the file has them.
  const auto extend = [&](bool dropLast, std::string_view more) {
    LogicalLine& last = lines.back();
    if (!inFolded) folded.emplace_back(last.text);
    inFolded = true;
    std::string& text = folded.back();
    if (dropLast) text.pop_back();
    text.append(more);
    last.text = text;
  };
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view physical = bytes.substr(at, end - at);
    at = end + 1;
    // CR LF ends a line, and so does CR CR LF, as some telephones write it.
    if (bytes.substr(end, 3) == "\r\r\n") ++at;
    if (at < bytes.size() && bytes[at - 1] == '\r' && bytes[at] == '\n') ++at;
    ++number;
    if (physical.empty()) {
      open = false;
      continue;
    }
    if (open) {
      const std::string_view last = lines.back().text;
      if (last.back() == '=' && HeadHas(last, "QUOTED-PRINTABLE")) {
        extend(true, physical);
        continue;
      }
      if (physical.front() == ' ' || physical.front() == '\t') {
        extend(false, physical.substr(1));
        continue;
      }
      // Asked first, the colon spares most lines a look at the encoding of the line before.
      if (physical.find(':') == std::string_view::npos &&
          (HeadHas(last, "BASE64") || HeadHas(last, "ENCODING=B"))) {
        extend(false, physical);
        continue;
      }
    }
    lines.push_back({physical, number});
    inFolded = false;
    open = true;
  }
  return lines;
}

// The escapes of a text value: backslash, line break, comma and semicolon.
std::string Escaped(std::string_view text, bool commas = true) {
  std::string out;
  for (const char c : text) {
    if (c == '\\' || c == ';' || (c == ',' && commas)) {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// A content line folded at 75 bytes, never inside a UTF-8 character.
void PutFolded(std::string_view line, std::string& out) {
  std::size_t room = kFoldAt;
  while (line.size() > room) {
    std::size_t cut = room;
    while (cut > 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out.append(line.substr(0, cut));
    out += "\r\n ";
    line.remove_prefix(cut);
    room = kFoldAt - 1;
  }
  out.append(line);
  out += "\r\n";
}

std::string Utf8Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out += '\n';
    out += Utf8FromCp437(line);
  }
  return out;
}

}  // namespace

std::string VcardNumberLine(const TelephoneNumber& number) {
  return NumberLine({number.number, NoteOfTypes(TypesOfNote(number.note))});
}

ContactsRead ReadVcards(std::string_view file) {
  ContactsRead read;
  const std::optional<std::string> utf16 = Utf8OfUtf16(file);
  std::string_view bytes = utf16 ? std::string_view(*utf16) : file;
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (bytes.find('\0') != std::string_view::npos) {
    read.error = "is not a vCard file: it holds binary data";
    return read;
  }
  // A line that is no property continues the property before it (a note whose line breaks a
  // telephone wrote without the fold's blank); one outside the vCards is left out. Both are
  // counted, and the first of them is the message when the file holds no vCard at all.
  std::string firstProblem;
  int continued = 0;
  int leftOut = 0;
  // The texts of the folded lines, and of the properties that lines went on: the lines and the
  // values of properties are views of the file but for these.
  std::deque<std::string> folded;
  std::deque<std::string> continuedValues;
  std::size_t continuedOf = std::string_view::npos;  // the property of the last of them
  const std::vector<LogicalLine> lines = Unfolded(bytes, folded);
  // Each line is a property or none on its own, and each vCard is a contact on its own: both
  // are taken apart on several threads; which lines go on the ones before and which make up a
  // vCard is told in the file's order.
  std::vector<Property> parsed(lines.size());
  std::vector<char> isProperty(lines.size());
  InParallel(lines.size(),
             [&](std::size_t i) { isProperty[i] = ParseProperty(lines[i].text, parsed[i]); });
  std::vector<std::size_t> properties;  // the lines kept as properties
  bool inside = false;
  int depth = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LogicalLine& line = lines[i];
    if (!isProperty[i]) {
      if (firstProblem.empty())
        firstProblem = "line " + std::to_string(line.number) + " is not a vCard property";
      const bool continuable = inside && !properties.empty() &&
                               parsed[properties.back()].name != "BEGIN" &&
                               parsed[properties.back()].name != "VERSION";
      if (continuable) {
        Property& before = parsed[properties.back()];
        if (continuedOf != properties.back()) continuedValues.emplace_back(before.value);
        continuedOf = properties.back();
        std::string& value = continuedValues.back();
        value.append("\\n").append(line.text);
        before.value = value;
        ++continued;
      } else {
        ++leftOut;
      }
      continue;
    }
    const bool begins = IsVcardMark(parsed[i], "BEGIN");
    const bool ends = IsVcardMark(parsed[i], "END");
    if (!inside && !begins) {
      if (firstProblem.empty())
        firstProblem =
            "line " + std::to_string(line.number) +
            (ends ? " ends a vCard that never began" : " stands outside BEGIN:VCARD and END:VCARD");
      ++leftOut;
      continue;
    }
    if (begins) {
      ++depth;
      inside = true;
    } else if (ends && --depth == 0) {
      inside = false;
    }
    properties.push_back(i);
  }

  // The properties of each contact, as [first, end) of `properties`: those between its
  // BEGIN:VCARD and its END:VCARD.
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  bool reading = false;
  std::size_t begunOn = 0;
  int nested = 0;
  for (std::size_t k = 0; k < properties.size(); ++k) {
    const Property& property = parsed[properties[k]];
    if (IsVcardMark(property, "BEGIN")) {
      if (reading) {
        ++nested;  // a vCard inside another (a 2.1 AGENT) is not a contact of its own
      } else {
        reading = true;
        begunOn = lines[properties[k]].number;
        spans.emplace_back(k + 1, k + 1);
      }
    } else if (IsVcardMark(property, "END")) {
      if (nested > 0) {
        --nested;
      } else {
        spans.back().second = k;
        reading = false;
      }
    }
  }
  if (reading) {
    read.error = "is cut short: the vCard that begins on line " + std::to_string(begunOn) +
                 " has no END:VCARD";
    return read;
  }
  read.contacts.resize(spans.size());
  InParallel(spans.size(), [&](std::size_t c) {
    ContactReading contact;
    int inner = 0;
    for (std::size_t k = spans[c].first; k < spans[c].second; ++k) {
      const Property& property = parsed[properties[k]];
      if (IsVcardMark(property, "BEGIN")) {
        ++inner;
      } else if (IsVcardMark(property, "END")) {
        --inner;
      } else if (inner == 0) {
        TakeProperty(property, contact);
      }
    }
    read.contacts[c] = FinishedContact(std::move(contact));
  });
  if (read.contacts.empty()) {
    read.error = firstProblem.empty() ? "holds no vCard" : "is not a vCard file: " + firstProblem;
    return read;
  }
  const auto lines_ = [](int n) { return std::to_string(n) + (n == 1 ? " line" : " lines"); };
  if (continued > 0)
    read.warnings.push_back(lines_(continued) + (continued == 1 ? " that is" : " that are") +
                            " no vCard property went on the property before");
  if (leftOut > 0)
    read.warnings.push_back(lines_(leftOut) + " outside the vCards or no vCard property " +
                            (leftOut == 1 ? "was" : "were") + " left out");
  return read;
}

namespace {

bool IsDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A date as BDAY takes it: 1981-02-14, 19810214, --02-14 or --0214.
bool IsDate(std::string_view text) {
  if (text.size() == 10 && text[4] == '-' && text[7] == '-')
    return IsDigits(text.substr(0, 4)) && IsDigits(text.substr(5, 2)) && IsDigits(text.substr(8));
  if (text.size() == 8) return IsDigits(text);
  if (text.starts_with("--")) {
    text.remove_prefix(2);
    if (text.size() == 5 && text[2] == '-')
      return IsDigits(text.substr(0, 2)) && IsDigits(text.substr(3));
    return text.size() == 4 && IsDigits(text);
  }
  return false;
}

// A list as a vCard writes it: "Work, Science" is Work,Science.
std::string EscapedList(std::string_view text) {
  std::string out;
  while (true) {
    const std::size_t at = text.find(", ");
    out += Escaped(text.substr(0, at));
    if (at == std::string_view::npos) break;
    out += ',';
    text.remove_prefix(at + 2);
  }
  return out;
}

// The property a line of the card's note is, where the import makes that very line of it:
// "Organization: Acme" is ORG:Acme.
std::optional<std::string> DetailProperty(std::string_view line) {
  struct Detail {
    std::string_view label;
    std::string_view property;
  };
  static constexpr Detail kDetails[] = {
      {"Organization: ", "ORG"}, {"Nickname: ", "NICKNAME"}, {"Title: ", "TITLE"},
      {"Role: ", "ROLE"},        {"Birthday: ", "BDAY"},     {"Categories: ", "CATEGORIES"},
      {"Chat: ", "IMPP"},
  };
  const std::string utf8 = Utf8FromCp437(line);
  for (const Detail& detail : kDetails) {
    if (!line.starts_with(detail.label)) continue;
    const std::string_view text = std::string_view(utf8).substr(detail.label.size());
    std::string value;
    if (detail.property == "NICKNAME" || detail.property == "CATEGORIES") {
      value = EscapedList(text);
    } else if (detail.property == "IMPP") {
      value = std::string(text);
    } else if (detail.property == "BDAY") {
      if (!IsDate(text)) return std::nullopt;
      value = std::string(text);
    } else {
      value = Escaped(text);
    }
    if (DetailLine(std::string(detail.property), value) != utf8) return std::nullopt;
    return std::string(detail.property) + ":" + value;
  }
  return std::nullopt;
}

}  // namespace

std::string VcardOfCard(std::string_view card, int rank) {
  const CardParts parts = SplitCardParts(card, VcardNumberLine);
  // Only a card without lines has no name.
  if (parts.name.empty()) return {};
  const std::string& title = parts.name;
  const std::string name = NameOfTitle(title);
  const PersonName person = PartsOfName(name);
  const std::string spoken = !IsBlank(person.family) ? SpokenName(person)
                             : !name.empty()         ? name
                                                     : title;

  std::string out;
  PutFolded("BEGIN:VCARD", out);
  PutFolded("VERSION:3.0", out);
  PutFolded("UID:" + NameBasedUuid(kCardNamespace,
                                   Utf8FromCp437(title) +
                                       (rank > 0 ? "\n" + std::to_string(rank) : std::string())),
            out);
  const auto component = [](const std::string& text) { return Escaped(Utf8FromCp437(text)); };
  PutFolded("N:" + component(person.family) + ";" + component(person.given) + ";" +
                component(person.middle) + ";" + component(person.prefix) + ";" +
                component(person.suffix),
            out);
  PutFolded("FN:" + component(spoken), out);

  // The first line as the import makes it of the name and the first number: where that is not
  // the card's, the card's goes along.
  Contact imported;
  imported.name = Utf8FromCp437(ContactName(person, spoken));
  if (!parts.numbers.empty()) {
    const TelephoneNumber& first = parts.numbers.front();
    imported.numbers.push_back({Utf8FromCp437(first.number), NoteOfTypes(TypesOfNote(first.note))});
  }
  Cp437Counts ignored;
  if (TitleLines(imported, ignored) != std::vector<std::string>{title})
    PutFolded(std::string(kTitleProperty) + ":" + component(title), out);

  if (!parts.address.empty()) PutFolded("ADR:;;" + Escaped(Utf8Lines(parts.address)) + ";;;;", out);
  for (const TelephoneNumber& number : parts.numbers) {
    const std::vector<std::string> types = TypesOfNote(number.note);
    PutFolded("TEL;TYPE=" + (types.empty() ? std::string("VOICE") : Joined(types, ",")) + ":" +
                  Escaped(Utf8FromCp437(number.number), false),
              out);
  }
  for (const std::string& email : parts.emails)
    PutFolded("EMAIL;TYPE=INTERNET:" + Escaped(Utf8FromCp437(email)), out);
  for (const std::string& web : parts.webs) PutFolded("URL:" + Utf8FromCp437(web), out);
  // The details the import wrote as lines of the note go back as their properties, as long as
  // they come before the note's own text: the import puts them back in the order they come.
  std::size_t note = 0;
  for (; note < parts.notes.size(); ++note) {
    const std::optional<std::string> property = DetailProperty(parts.notes[note]);
    if (!property) break;
    PutFolded(*property, out);
  }
  const std::vector<std::string> text(parts.notes.begin() + static_cast<std::ptrdiff_t>(note),
                                      parts.notes.end());
  if (!text.empty()) PutFolded("NOTE:" + Escaped(Utf8Lines(text)), out);
  PutFolded("END:VCARD", out);
  return out;
}

std::string VcardsOfCards(const std::vector<std::string>& cards) {
  // Cards of the same first line are told apart by their rank among them.
  std::map<std::string, int> seen;
  std::vector<int> ranks;
  ranks.reserve(cards.size());
  for (const std::string& card : cards) ranks.push_back(seen[FirstLine(card)]++);
  std::vector<std::string> vcards(cards.size());
  InParallel(cards.size(), [&](std::size_t i) { vcards[i] = VcardOfCard(cards[i], ranks[i]); });
  std::string out;
  for (const std::string& vcard : vcards) out += vcard;
  return out;
}

}  // namespace vellobox

#include "exchange/csv_cards.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace vellobox {

namespace {

std::string Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}
std::vector<std::string> Words(std::string_view header) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : AsciiLower(header) + " ") {
    if (c == ' ' || c == '-' || c == '/' || c == '_' || c == ':') {
      if (!word.empty()) words.push_back(std::exchange(word, std::string()));
    } else {
      word += c;
    }
  }
  return words;
}
bool Has(const std::vector<std::string>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}
bool HasPart(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}
bool IsNumber(std::string_view word) {
  return !word.empty() &&
         std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ----- Writing -----------------------------------------------------------------------------

void PutField(std::string_view field, std::string& out) {
  const bool quote = field.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!field.empty() && (field.front() == ' ' || field.back() == ' '));
  if (!quote) {
    out.append(field);
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void PutRow(const std::vector<std::string>& fields, std::string& out) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    PutField(fields[i], out);
  }
  out += "\r\n";
}

std::string Utf8Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\r\n";
    out += Utf8FromCp437(lines[i]);
  }
  return out;
}

// ----- Reading -----------------------------------------------------------------------------

struct Records {
  std::vector<std::vector<std::string>> rows;
  std::string error;
};

char SeparatorOf(std::string_view text) {
  const std::string_view header = text.substr(0, text.find_first_of("\r\n"));
  char best = ',';
  std::size_t most = 0;
  for (const char c : {',', ';', '\t'}) {
    const auto count = static_cast<std::size_t>(std::count(header.begin(), header.end(), c));
    if (count > most) {
      most = count;
      best = c;
    }
  }
  return best;
}

Records ParseRecords(std::string_view text, char separator) {
  Records records;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;    // inside a quoted field
  bool anything = false;  // the row has begun
  std::size_t line = 1;
  std::size_t quoteLine = 0;
  const auto endRow = [&]() {
    row.push_back(std::exchange(field, std::string()));
    const bool empty = row.size() == 1 && row[0].empty();
    if (!empty || anything) records.rows.push_back(std::move(row));
    row.clear();
    anything = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
        continue;
      }
      if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
      field += c;
      continue;
    }
    if (c == '"' && field.empty()) {
      quoted = true;
      anything = true;
      quoteLine = line;
    } else if (c == separator) {
      row.push_back(std::exchange(field, std::string()));
      anything = true;
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++line;
      endRow();
    } else {
      field += c;
    }
  }
  if (quoted) {
    records.error = "is cut short: the quoted field that begins on line " +
                    std::to_string(quoteLine) + " never ends";
    return records;
  }
  if (!field.empty() || !row.empty() || anything) endRow();
  return records;
}

enum class Role {
  kName,
  kGiven,
  kMiddle,
  kFamily,
  kPhone,
  kType,
  kEmail,
  kWeb,
  kAddress,
  kNotes,
  kOther
};
enum class Part { kStreet, kCity, kRegion, kCode, kCountry, kFormatted };

struct Column {
  std::string header;
  Role role = Role::kOther;
  std::string key;   // phones and their type columns meet by it; address parts group by it
  std::string note;  // the kind of telephone a phone column's header names
  Part part = Part::kStreet;
  std::optional<std::size_t> type;  // the column holding this phone column's types
};

// The header's words without "type" and "value": the name that pairs a phone column with
// the column of its kinds, as in "Phone 1 - Value" and "Phone 1 - Type".
std::string PairKey(const std::vector<std::string>& words) {
  std::vector<std::string> kept;
  for (const std::string& word : words)
    if (word != "type" && word != "value") kept.push_back(word);
  return Joined(kept, " ");
}

std::string PhoneNote(const std::vector<std::string>& words) {
  std::vector<std::string> note;
  if (Has(words, "home")) note.emplace_back("home");
  if (Has(words, "work") || Has(words, "business") || Has(words, "office"))
    note.emplace_back("work");
  if (Has(words, "mobile") || Has(words, "cell") || Has(words, "cellular"))
    note.emplace_back("mobile");
  if (Has(words, "fax")) note.emplace_back("fax");
  if (Has(words, "pager")) note.emplace_back("pager");
  return Joined(note, " ");
}

bool AddressPart(const std::vector<std::string>& words, Column& column) {
  static const std::vector<std::string_view> kStreet = {"address", "street", "po",
                                                        "box",     "pobox",  "extended"};
  static const std::vector<std::string_view> kPlace = {
      "city",    "town",   "locality", "state",    "region",  "province",  "county", "zip",
      "zipcode", "postal", "code",     "postcode", "country", "formatted", "label"};
  bool any = false;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const bool street = std::find(kStreet.begin(), kStreet.end(), word) != kStreet.end();
    const bool place = std::find(kPlace.begin(), kPlace.end(), word) != kPlace.end();
    if (street || place) {
      any = true;
      continue;
    }
    // "Home Address 2" and "Business Street 3" go on the address they continue.
    if (IsNumber(word) && i + 1 == words.size() && i > 0 &&
        std::find(kStreet.begin(), kStreet.end(), words[i - 1]) != kStreet.end())
      continue;
    rest.push_back(word);
  }
  if (!any) return false;
  column.key = Joined(rest, " ");
  if (Has(words, "formatted") || Has(words, "label")) {
    column.part = Part::kFormatted;
  } else if (Has(words, "country")) {
    column.part = Part::kCountry;
  } else if (Has(words, "city") || Has(words, "town") || Has(words, "locality")) {
    column.part = Part::kCity;
  } else if (Has(words, "state") || Has(words, "region") || Has(words, "province") ||
             Has(words, "county")) {
    column.part = Part::kRegion;
  } else if (Has(words, "zip") || Has(words, "zipcode") || Has(words, "postal") ||
             Has(words, "postcode")) {
    column.part = Part::kCode;
  } else {
    column.part = Part::kStreet;
  }
  return true;
}

Column Classify(const std::string& header) {
  Column column;
  column.header = header;
  const std::string lower = Trimmed(AsciiLower(header));
  const std::vector<std::string> words = Words(lower);
  const auto is = [&lower](std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), lower) != names.end();
  };
  if (Has(words, "type")) {
    column.role = Role::kType;
    column.key = PairKey(words);
  } else if (is({"name", "full name", "display name", "formatted name", "fn", "contact name"})) {
    column.role = Role::kName;
  } else if (is({"first name", "given name", "first", "given"})) {
    column.role = Role::kGiven;
  } else if (is({"middle name", "additional name", "middle", "additional names"})) {
    column.role = Role::kMiddle;
  } else if (is({"last name", "family name", "surname", "last"})) {
    column.role = Role::kFamily;
  } else if (HasPart(lower, "mail") && !Has(words, "name") && !Has(words, "display")) {
    column.role = Role::kEmail;
  } else if (HasPart(lower, "phone") || Has(words, "mobile") || Has(words, "fax") ||
             Has(words, "pager") || Has(words, "tel") || Has(words, "cell")) {
    column.role = Role::kPhone;
    column.key = PairKey(words);
    column.note = PhoneNote(words);
  } else if (HasPart(lower, "web") || Has(words, "url") || HasPart(lower, "homepage") ||
             lower == "home page") {
    column.role = Role::kWeb;
  } else if (is({"notes", "note", "comments", "comment"})) {
    column.role = Role::kNotes;
  } else if (AddressPart(words, column)) {
    column.role = Role::kAddress;
  }
  return column;
}

// The several values some address books put into one field, between " ::: ".
std::vector<std::string> Values(std::string_view field) {
  std::vector<std::string> values;
  while (true) {
    const std::size_t at = field.find(" ::: ");
    const std::string value = Trimmed(field.substr(0, at));
    if (!value.empty()) values.push_back(value);
    if (at == std::string_view::npos) break;
    field.remove_prefix(at + 5);
  }
  return values;
}

Contact ContactOfRow(const std::vector<Column>& columns, const std::vector<std::string>& row) {
  Contact contact;
  const auto field = [&row](std::size_t i) { return i < row.size() ? row[i] : std::string(); };
  std::string given;
  std::string middle;
  std::string family;
  struct Address {
    std::string key;
    std::vector<std::string> streets;
    std::string city, region, code, country, formatted;
  };
  std::vector<Address> addresses;
  std::vector<std::string> others;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Column& column = columns[i];
    const std::string value = field(i);
    // A blank name, address line or note is a line of a card; other blank fields say nothing.
    const bool text = column.role == Role::kName || column.role == Role::kNotes ||
                      (column.role == Role::kAddress && column.part == Part::kStreet);
    if (value.empty() || (!text && Trimmed(value).empty())) continue;
    switch (column.role) {
      case Role::kName:
        if (contact.name.empty()) contact.name = value;
        break;
      case Role::kGiven:
        given = Trimmed(value);
        break;
      case Role::kMiddle:
        middle = Trimmed(value);
        break;
      case Role::kFamily:
        family = Trimmed(value);
        break;
      case Role::kPhone: {
        const std::string note = column.type ? Trimmed(field(*column.type)) : column.note;
        for (const std::string& number : Values(value))
          contact.numbers.push_back({number, note.empty() ? column.note : note});
        break;
      }
      case Role::kType:
        break;
      case Role::kEmail:
        for (const std::string& email : Values(value)) contact.emails.push_back(email);
        break;
      case Role::kWeb:
        for (const std::string& web : Values(value)) contact.webs.push_back(web);
        break;
      case Role::kNotes:
        contact.notes.push_back(value);
        break;
      case Role::kAddress: {
        auto it = std::find_if(addresses.begin(), addresses.end(),
                               [&column](const Address& a) { return a.key == column.key; });
        if (it == addresses.end()) {
          addresses.push_back({column.key, {}, {}, {}, {}, {}, {}});
          it = std::prev(addresses.end());
        }
        switch (column.part) {
          case Part::kStreet:
            it->streets.push_back(value);
            break;
          case Part::kCity:
            it->city = Trimmed(value);
            break;
          case Part::kRegion:
            it->region = Trimmed(value);
            break;
          case Part::kCode:
            it->code = Trimmed(value);
            break;
          case Part::kCountry:
            it->country = Trimmed(value);
            break;
          case Part::kFormatted:
            it->formatted = value;
            break;
        }
        break;
      }
      case Role::kOther:
        others.push_back(Trimmed(column.header) + ": " + value);
        break;
    }
  }
  for (std::size_t i = columns.size(); i < row.size(); ++i)
    if (!Trimmed(row[i]).empty()) others.push_back(row[i]);
  if (contact.name.empty()) {
    const std::string first = Joined({given, middle}, " ");
    contact.name = Joined({family, first}, ", ");
  }
  for (const Address& address : addresses) {
    if (!address.formatted.empty()) {
      contact.addresses.push_back(address.formatted);
      continue;
    }
    const std::string place =
        Joined({Joined({address.city, address.region}, ", "), address.code}, " ");
    contact.addresses.push_back(
        Joined({Joined(address.streets, "\n"), place, address.country}, "\n"));
  }
  contact.notes.insert(contact.notes.end(), others.begin(), others.end());
  return contact;
}

}  // namespace

std::string CsvOfCards(const std::vector<std::string>& cards) {
  std::vector<CardParts> all;
  std::size_t numbers = 1;
  std::size_t emails = 1;
  std::size_t webs = 1;
  for (const std::string& card : cards) {
    CardParts parts = SplitCardParts(card, NumberLine);
    // Only a card without lines has no name.
    if (parts.name.empty()) continue;
    all.push_back(std::move(parts));
    numbers = std::max(numbers, all.back().numbers.size());
    emails = std::max(emails, all.back().emails.size());
    webs = std::max(webs, all.back().webs.size());
  }
  std::vector<std::string> header = {"Name"};
  for (std::size_t i = 1; i <= numbers; ++i) {
    header.push_back("Telephone " + std::to_string(i));
    header.push_back("Telephone " + std::to_string(i) + " type");
  }
  for (std::size_t i = 1; i <= emails; ++i) header.push_back("E-mail " + std::to_string(i));
  for (std::size_t i = 1; i <= webs; ++i) header.push_back("Web " + std::to_string(i));
  header.emplace_back("Address");
  header.emplace_back("Notes");
  std::string out;
  PutRow(header, out);
  for (const CardParts& parts : all) {
    std::vector<std::string> row = {Utf8FromCp437(parts.name)};
    for (std::size_t i = 0; i < numbers; ++i) {
      const bool has = i < parts.numbers.size();
      row.push_back(has ? Utf8FromCp437(parts.numbers[i].number) : std::string());
      row.push_back(has ? Utf8FromCp437(parts.numbers[i].note) : std::string());
    }
    const auto putColumns = [&row](const std::vector<std::string>& texts, std::size_t columns) {
      for (std::size_t i = 0; i < columns; ++i)
        row.push_back(i < texts.size() ? Utf8FromCp437(texts[i]) : std::string());
    };
    putColumns(parts.emails, emails);
    putColumns(parts.webs, webs);
    row.push_back(Utf8Lines(parts.address));
    row.push_back(Utf8Lines(parts.notes));
    PutRow(row, out);
  }
  return out;
}

ContactsRead ReadCsvContacts(std::string_view bytes) {
  ContactsRead read;
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (bytes.find('\0') != std::string_view::npos) {
    read.error = "is not a CSV file: it holds binary data";
    return read;
  }
  const std::string text = Utf8FromCharset(bytes, "");
  Records records = ParseRecords(text, SeparatorOf(text));
  if (!records.error.empty()) {
    read.error = records.error;
    return read;
  }
  if (records.rows.empty()) {
    read.error = "is empty: a CSV file begins with a header row";
    return read;
  }
  std::vector<Column> columns;
  for (const std::string& header : records.rows.front()) columns.push_back(Classify(header));
  const bool named = std::any_of(columns.begin(), columns.end(), [](const Column& c) {
    return c.role == Role::kName || c.role == Role::kGiven || c.role == Role::kFamily;
  });
  if (!named) {
    read.error = "has no name column: its header row names none of Name, First Name and Last Name";
    return read;
  }
  for (Column& column : columns) {
    if (column.role != Role::kPhone) continue;
    for (std::size_t j = 0; j < columns.size(); ++j)
      if (columns[j].role == Role::kType && columns[j].key == column.key) column.type = j;
  }
  for (std::size_t r = 1; r < records.rows.size(); ++r) {
    const std::vector<std::string>& row = records.rows[r];
    const bool empty =
        std::all_of(row.begin(), row.end(), [](const std::string& f) { return f.empty(); });
    if (!empty) read.contacts.push_back(ContactOfRow(columns, row));
  }
  return read;
}

}  // namespace vellobox

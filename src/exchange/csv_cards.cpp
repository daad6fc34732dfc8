/*
 * Writes cards as a CSV file and reads contacts from CSV files, those written here as well as
 * those of other address books. Writing takes two passes: cards are first taken apart on several
 * threads, and once the largest number of phones, e-mail and web addresses on a card is known, the
 * header and equally wide rows are made. Reading turns the bytes into UTF-8, picks the separator,
 * cuts the text into rows and gives each header a role, by which ContactOfRow then sorts the
 * fields of a row by position. The two directions must stay in step: header texts, the quote
 * before formulas and the test for the title column rest on how the reading side treats them.
 */
#include "exchange/csv_cards.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "exchange/in_parallel.h"
#include "exchange/number_matcher.h"

namespace vellobox {

namespace {

// The column that keeps a card's first line where the name columns and the first number would
// not make it again.
constexpr std::string_view kTitleColumn = "VELLOBOX Title";

// Takes off blanks and tabs but leaves line breaks, so a field of several lines keeps its shape.
// The result is a copy and does not depend on the text passed in.
std::string Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}
// Cuts a header into lower-case words at blanks and at - / _ and :, so that "Phone 1 - Value"
// gives "phone", "1", "value". Runs of these characters make no empty words.
std::vector<std::string> Words(std::string_view header) {
  std::vector<std::string> words;
  std::string word;
  // The blank added at the end closes the last word, which would otherwise never be pushed.
  for (const char c : AsciiLower(header) + " ") {
    if (c == ' ' || c == '-' || c == '/' || c == '_' || c == ':') {
      if (!word.empty()) words.push_back(std::exchange(word, std::string()));
    } else {
      word += c;
    }
  }
  return words;
}
// Compares whole words, so "tel" is not found in a header such as "Hotel"; HasPart looks inside
// words, which finds "phone" in "Telephone".
bool Has(const std::vector<std::string>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}
bool HasPart(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}
// The test for an empty word is needed because all_of is true for an empty range.
bool IsNumber(std::string_view word) {
  return !word.empty() &&
         std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ----- Writing -----------------------------------------------------------------------------

// Whether a field begins as a spreadsheet's formula does, after any number of the quotes
// that make one text: =, +, - or @.
bool LooksLikeFormula(std::string_view field) {
  while (!field.empty() && field.front() == '\'') field.remove_prefix(1);
  // Quotes are skipped so that a text which itself begins with '= also gets a further quote: '=x
  // is written as ''=x and read back as '=x. A text such as 'tis is no formula, so neither side
  // touches its quote.
  return !field.empty() && std::string_view("=+-@").find(field.front()) != std::string_view::npos;
}

// Appends one field. The formula quote is put on first, so it ends up inside the CSV quotes: +44
// 20 7946 0958 becomes '+44 20 7946 0958, and Baker, Tom "TJ" becomes "Baker, Tom ""TJ""".
void PutField(std::string_view text, std::string& out) {
  // A quote before it keeps a spreadsheet from running the field as a formula; the import
  // takes the quote off again.
  const std::string guarded = LooksLikeFormula(text) ? "'" + std::string(text) : std::string(text);
  const std::string_view field = guarded;
  // A comma, quote or line break would otherwise end or garble the field. Blanks at either end are
  // quoted too, as some CSV readers drop them from a bare field.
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

// Makes one field of several lines. The line breaks in it cause PutField to quote it, so
// ParseRecords keeps them as part of the field instead of ending the row.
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
  // The first row is the header. Rows keep the length they have in the file, so a row may be
  // shorter or longer than the header.
  std::vector<std::vector<std::string>> rows;
  std::string error;
};

// Counts the candidates in the first line only, since notes further down may hold many commas.
// "Name;Phone;Notes" has two semicolons and no comma, so the semicolon is taken. On a tie the
// earlier candidate stays, and a header with a single column gives the comma.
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

// Goes through the text byte by byte in two states, inside and outside quotes. This works on UTF-8
// because the bytes of a longer character never equal a quote, separator or line end.
Records ParseRecords(std::string_view text, char separator) {
  Records records;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;    // inside a quoted field
  bool anything = false;  // the row has begun
  std::size_t line = 1;
  // Kept apart from the running line count so that the message names the line where the open quote
  // stands, not the end of the text.
  std::size_t quoteLine = 0;
  const auto endRow = [&]() {
    row.push_back(std::exchange(field, std::string()));
    // A blank line leaves one empty field and nothing begun, and is dropped. A line holding just
    // "" or a separator has set `anything` and stays a row.
    const bool empty = row.size() == 1 && row[0].empty();
    if (!empty || anything) records.rows.push_back(std::move(row));
    row.clear();
    anything = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        // Two quotes inside a quoted field stand for one; the second is skipped so that it does
        // not close the field.
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
        continue;
      }
      // Counts \r\n once, at its \n, and a \r by itself as a line of its own.
      if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
      field += c;
      continue;
    }
    // A quote opens a quoted field only at its beginning; in 5" pipe it is an ordinary character.
    // After the closing quote, further characters up to the separator are added to the same field.
    if (c == '"' && field.empty()) {
      quoted = true;
      anything = true;
      quoteLine = line;
    } else if (c == separator) {
      row.push_back(std::exchange(field, std::string()));
      anything = true;
    } else if (c == '\r' || c == '\n') {
      // Takes \r\r\n as one line end: this step moves to the second \r and the next one to the \n,
      // so a single row is ended.
      if (text.substr(i, 3) == "\r\r\n") ++i;
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++line;
      endRow();
    } else {
      field += c;
    }
  }
  // Without this check, everything after a missing closing quote would be taken for one long
  // field. The caller gives up on the error and does not use the rows gathered so far.
  if (quoted) {
    records.error = "is cut short: the quoted field that begins on line " +
                    std::to_string(quoteLine) + " never ends";
    return records;
  }
  // Ends a last row that has no line end. After a final line end all three tests are false, so no
  // extra row is made.
  if (!field.empty() || !row.empty() || anything) endRow();
  return records;
}

// What a column holds, decided once per header by Classify. A type column is read through the
// phone column it belongs to, and kOther columns become notes.
enum class Role {
  kTitle,
  kName,
  kPrefix,
  kGiven,
  kMiddle,
  kFamily,
  kSuffix,
  kPhone,
  kType,
  kEmail,
  kWeb,
  kAddress,
  kNotes,
  kOther
};
// Which piece of an address a column holds. ContactOfRow puts the pieces with the same key
// together in a fixed order, whatever the order of the columns.
enum class Part { kStreet, kCity, kRegion, kCode, kCountry, kFormatted };

// One header and what was found out about it. Its place in the list of columns is also the place
// of its field in each row, so the list must not be sorted or thinned out.
struct Column {
  std::string header;
  Role role = Role::kOther;
  std::string key;   // phones and their type columns meet by it; address parts group by it
  std::string note;  // the kind of telephone a phone column's header names
  Part part = Part::kStreet;
  // Set by ReadCsvContacts after all headers are classified; it stays empty where no type column
  // has the same key.
  std::optional<std::size_t> type;  // the column holding this phone column's types
};

// The header's words without "type" and "value": the name that pairs a phone column with
// the column of its kinds, as in "Phone 1 - Value" and "Phone 1 - Type".
std::string PairKey(const std::vector<std::string>& words) {
  std::vector<std::string> kept;
  for (const std::string& word : words)
    if (word != "type" && word != "label" && word != "value") kept.push_back(word);
  return Joined(kept, " ");
}

// Puts the kinds in a fixed order, whatever their order in the header: "Business Fax" gives "work
// fax" and "Fax (home)" would need its words free of parentheses to match. Empty when no kind is
// named.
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

// Tells whether a header belongs to an address and, if so, sets the key and part; otherwise the
// column is left as it was. The key is what remains without the address words: "Home Street",
// "Home City" and "Home Address 2" all give "home", while "Address 1 - City" gives "1", and so
// each address is gathered under its own key.
bool AddressPart(const std::vector<std::string>& words, Column& column) {
  static const std::vector<std::string_view> kStreet = {"address", "street", "po",
                                                        "box",     "pobox",  "extended"};
  static const std::vector<std::string_view> kPlace = {
      "city", "town",    "locality", "state", "region",   "province", "county",
      "zip",  "zipcode", "postal",   "code",  "postcode", "country",  "formatted"};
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
  // The order decides for headers with several of these words: "Address 1 - Formatted" also holds
  // "address" but is a whole address, and "Country Code" counts as the country.
  if (Has(words, "formatted")) {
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

// Gives a header its role; the first test that matches wins, so their order matters. "Phone 1 -
// Type" has to be caught as a type before the phone test sees "phone", and "E-mail Address" and
// "Web Address" before AddressPart sees "address".
Column Classify(const std::string& header) {
  Column column;
  column.header = header;
  const std::string lower = Trimmed(AsciiLower(header));
  const std::vector<std::string> words = Words(lower);
  // Compares the whole header, not its words, so "Company Name" is not taken for the name of a
  // person.
  const auto is = [&lower](std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), lower) != names.end();
  };
  // "Phone 1 - Type" as older files name it, "Phone 1 - Label" as newer ones do.
  if (Has(words, "type") || Has(words, "label")) {
    column.role = Role::kType;
    column.key = PairKey(words);
  } else if (lower == AsciiLower(kTitleColumn)) {
    column.role = Role::kTitle;
  } else if (is({"name", "full name", "display name", "formatted name", "fn", "contact name"})) {
    column.role = Role::kName;
  } else if (is({"name prefix", "prefix", "honorific prefix"})) {
    column.role = Role::kPrefix;
  } else if (is({"name suffix", "suffix", "honorific suffix"})) {
    column.role = Role::kSuffix;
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

// Such a column keeps the role kOther, so its value is written as a note as well as being kept to
// name the contact.
bool IsOrganizationColumn(std::string_view header) {
  const std::string lower = Trimmed(AsciiLower(header));
  for (const std::string_view name : {"company", "company name", "organization", "organisation",
                                      "organization name", "organization 1 - name"})
    if (lower == name) return true;
  return false;
}

// The several values some address books put into one field, between " ::: ".
std::vector<std::string> Values(std::string_view field) {
  // Cuts at each separator, trims the pieces and drops empty ones: "555-0199 ::: 555-0142" gives
  // two values. The step of 5 is the length of the separator with its blanks.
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

// Builds a contact from one row. Name parts and addresses are gathered over all columns first and
// put together after the loop, because their columns may stand in any order and far apart.
Contact ContactOfRow(const std::vector<Column>& columns, const std::vector<std::string>& row) {
  Contact contact;
  // A row shorter than the header gives empty fields for the missing columns instead of reading
  // past its end.
  const auto field = [&row](std::size_t i) { return i < row.size() ? row[i] : std::string(); };
  PersonName person;
  std::string name;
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
                      column.role == Role::kTitle ||
                      (column.role == Role::kAddress &&
                       (column.part == Part::kStreet || column.part == Part::kFormatted));
    if (value.empty() || (!text && Trimmed(value).empty())) continue;
    switch (column.role) {
      case Role::kTitle:
        contact.title = value;
        break;
      case Role::kName:
        // Of several name columns the first filled one counts, while for the title and the name
        // parts a later filled column replaces an earlier one.
        if (name.empty()) name = value;
        break;
      case Role::kPrefix:
        person.prefix = Trimmed(value);
        break;
      case Role::kGiven:
        person.given = Trimmed(value);
        break;
      case Role::kMiddle:
        person.middle = Trimmed(value);
        break;
      case Role::kFamily:
        person.family = Trimmed(value);
        break;
      case Role::kSuffix:
        person.suffix = Trimmed(value);
        break;
      case Role::kPhone: {
        // "* Mobile": the star marks the first choice among the numbers.
        std::string note = column.type ? Trimmed(field(*column.type)) : column.note;
        if (note.starts_with("* ")) note = Trimmed(std::string_view(note).substr(2));
        for (const std::string& number : Values(value)) {
          // The type column's value in this row goes before the kind in the header; where it is
          // blank, the header's kind is used. A type column holding "* Mobile" gives the note
          // "Mobile".
          contact.numbers.push_back({number, note.empty() ? column.note : note});
          SetUpNumbersAhead(number);  // the card's first line will hold the number
        }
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
          // Adding an address may move the whole vector, so the iterator has to be taken anew.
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
        // The header goes in front of the value because a note has no column to explain it:
        // "Birthday: 4 May".
        others.push_back(Trimmed(column.header) + ": " + value);
        if (contact.organization.empty() && IsOrganizationColumn(column.header))
          contact.organization = Trimmed(value);
        break;
    }
  }
  // Fields beyond the last header have no role, so they are kept as notes without a label.
  for (std::size_t i = columns.size(); i < row.size(); ++i)
    if (!Trimmed(row[i]).empty()) others.push_back(row[i]);
  contact.name = ContactName(person, name);
  for (const Address& address : addresses) {
    // A formatted address is taken whole and the single parts under the same key are left out,
    // since writing both would give the address twice.
    if (!address.formatted.empty()) {
      contact.addresses.push_back(address.formatted);
      continue;
    }
    // Joined leaves out empty parts, so no stray comma or blank appears: Springfield, IL and 62701
    // give "Springfield, IL 62701", and without the region "Springfield 62701".
    const std::string place =
        Joined({Joined({address.city, address.region}, ", "), address.code}, " ");
    contact.addresses.push_back(
        Joined({Joined(address.streets, "\n"), place, address.country}, "\n"));
  }
  // Values from unknown columns follow the real notes, wherever their columns stood.
  contact.notes.insert(contact.notes.end(), others.begin(), others.end());
  return contact;
}

}  // namespace

std::string CsvOfCards(const std::vector<std::string>& cards) {
  struct Row {
    CardParts parts;
    PersonName person;
    std::string name;
    bool titled = false;  // the first line goes in a column of its own
  };
  std::vector<Row> made(cards.size());
  // Each call writes to its own element of `made`, which has its full size beforehand, so the
  // threads share nothing that changes.
  InParallel(cards.size(), [&](std::size_t i) {
    Row& row = made[i];
    row.parts = SplitCardParts(cards[i], NumberLine);
    // Only a card without lines has no name.
    if (row.parts.name.empty()) return;
    const std::string& title = row.parts.name;
    const std::string name = NameOfTitle(title);
    row.person = PartsOfName(name);
    // With a family name the Name column gets the spoken form: "Baker, Tom" is written as "Tom
    // Baker", with Baker and Tom in their own columns. A first line with nothing but a number has
    // no name, so the line itself goes in the column.
    row.name = !row.person.family.empty() ? SpokenName(row.person) : !name.empty() ? name : title;
    // The first line as the import makes it of the name columns and the first number.
    Contact imported;
    // Goes through the same ContactName and TitleLines as an import. For "Baker, Tom  555-0199"
    // the result is the same line and no title is needed; any difference, even in the blanks, sets
    // `titled`. A change to how names are imported must be matched here.
    imported.name = Utf8FromCp437(ContactName(row.person, row.name));
    if (!row.parts.numbers.empty())
      imported.numbers.push_back({Utf8FromCp437(row.parts.numbers.front().number),
                                  Utf8FromCp437(row.parts.numbers.front().note)});
    // This conversion is only a trial, so its counts are not passed on.
    Cp437Counts ignored;
    row.titled = TitleLines(imported, ignored) != std::vector<std::string>{title};
  });
  std::vector<Row> rows;
  // Starting at one gives the header a column of each kind even where no card fills it.
  std::size_t numbers = 1;
  std::size_t emails = 1;
  std::size_t webs = 1;
  bool titles = false;
  for (Row& row : made) {
    if (row.parts.name.empty()) continue;
    titles = titles || row.titled;
    numbers = std::max(numbers, row.parts.numbers.size());
    emails = std::max(emails, row.parts.emails.size());
    webs = std::max(webs, row.parts.webs.size());
    // Moves the row out of `made`, which is not read again.
    rows.push_back(std::move(row));
  }
  // The columns of a web address book's export, which mail programs and address books import
  // without being told which column is what.
  std::vector<std::string> header = {"Name",        "Given Name",  "Additional Name",
                                     "Family Name", "Name Prefix", "Name Suffix"};
  if (titles) header.emplace_back(kTitleColumn);
  for (std::size_t i = 1; i <= emails; ++i)
    header.push_back("E-mail " + std::to_string(i) + " - Value");
  for (std::size_t i = 1; i <= numbers; ++i) {
    header.push_back("Phone " + std::to_string(i) + " - Type");
    header.push_back("Phone " + std::to_string(i) + " - Value");
  }
  header.emplace_back("Address 1 - Formatted");
  for (std::size_t i = 1; i <= webs; ++i)
    header.push_back("Website " + std::to_string(i) + " - Value");
  header.emplace_back("Notes");
  // The rows are written on several threads too, each into a text of its own, and joined in
  // the cards' order.
  std::vector<std::string> written(rows.size());
  InParallel(rows.size(), [&](std::size_t r) {
    const Row& row = rows[r];
    const CardParts& parts = row.parts;
    // The fields must follow the header's order exactly: six name columns, the title if there is
    // one, e-mails, pairs of type and number, address, web addresses, notes. A field more or less
    // would shift the rest of the row under wrong headers.
    std::vector<std::string> fields = {
        Utf8FromCp437(row.name),          Utf8FromCp437(row.person.given),
        Utf8FromCp437(row.person.middle), Utf8FromCp437(row.person.family),
        Utf8FromCp437(row.person.prefix), Utf8FromCp437(row.person.suffix)};
    // Once one card needs the title column, the other rows carry an empty field there, which the
    // import passes over.
    if (titles) fields.push_back(row.titled ? Utf8FromCp437(parts.name) : std::string());
    const auto putColumns = [&fields](const std::vector<std::string>& texts, std::size_t columns) {
      for (std::size_t i = 0; i < columns; ++i)
        fields.push_back(i < texts.size() ? Utf8FromCp437(texts[i]) : std::string());
    };
    putColumns(parts.emails, emails);
    for (std::size_t i = 0; i < numbers; ++i) {
      const bool has = i < parts.numbers.size();
      fields.push_back(has ? Utf8FromCp437(parts.numbers[i].note) : std::string());
      fields.push_back(has ? Utf8FromCp437(parts.numbers[i].number) : std::string());
    }
    // The address goes out as one field of lines, which ContactOfRow takes as it stands, so its
    // lines need not be sorted into street, city and code.
    fields.push_back(Utf8Lines(parts.address));
    putColumns(parts.webs, webs);
    fields.push_back(Utf8Lines(parts.notes));
    PutRow(fields, written[r]);
  });
  std::string out;
  PutRow(header, out);
  for (const std::string& row : written) out += row;
  return out;
}

ContactsRead ReadCsvContacts(std::string_view file) {
  ContactsRead read;
  // UTF-16 has to be converted before the search for zero bytes, as plain Latin text in it is full
  // of them. `utf16` owns the text that `bytes` then points into.
  const std::optional<std::string> utf16 = Utf8OfUtf16(file);
  std::string_view bytes = utf16 ? std::string_view(*utf16) : file;
  // A byte order mark left in place would become part of the first header, and "Name" would no
  // longer be recognised.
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
  // Reached for a file of no bytes and also for one of blank lines, which ParseRecords drops.
  if (records.rows.empty()) {
    read.error = "is empty: a CSV file begins with a header row";
    return read;
  }
  std::vector<Column> columns;
  for (const std::string& header : records.rows.front()) columns.push_back(Classify(header));
  // A list of addresses that names no one is a list of contacts named by their addresses.
  const bool named = std::any_of(columns.begin(), columns.end(), [](const Column& c) {
    return c.role == Role::kName || c.role == Role::kGiven || c.role == Role::kFamily ||
           c.role == Role::kTitle || c.role == Role::kEmail;
  });
  if (!named) {
    read.error =
        "has no name column: its header row names none of Name, First Name, Last Name and "
        "E-mail";
    return read;
  }
  // Runs after all headers are classified because a type column may stand on either side of its
  // phone column. "Phone 1 - Type" and "Phone 1 - Value" both have the key "phone 1"; if several
  // type columns share a key, the last is used.
  for (Column& column : columns) {
    if (column.role != Role::kPhone) continue;
    for (std::size_t j = 0; j < columns.size(); ++j)
      if (columns[j].role == Role::kType && columns[j].key == column.key) column.type = j;
  }
  for (std::size_t r = 1; r < records.rows.size(); ++r) {
    std::vector<std::string>& row = records.rows[r];
    // Takes off the one quote PutField adds, before any field is looked at, so that a number is
    // seen as +44 20 7946 0958. Other leading quotes stay.
    for (std::string& field : row)
      if (field.starts_with('\'') && LooksLikeFormula(field)) field.erase(0, 1);
    // A row of separators alone, as spreadsheets write below their data, makes no contact.
    const bool empty =
        std::all_of(row.begin(), row.end(), [](const std::string& f) { return f.empty(); });
    if (!empty) read.contacts.push_back(ContactOfRow(columns, row));
  }
  return read;
}

}  // namespace vellobox

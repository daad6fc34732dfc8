// Cards as other address books see them: a name, addresses, telephone numbers, e-mail and web
// addresses and notes. A card taken apart this way for export keeps every line, and a contact
// read from another address book becomes one card of lines the program loads.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/text_encoding.h"

namespace vellobox {

// The longest line a card takes from another address book: the card editor's line length.
// Longer text goes on further lines.
constexpr std::size_t kExchangeLineLength = 256;

// A telephone number and its note ("home" for "(555) 123-4567 [home]").
struct TelephoneNumber {
  std::string number;
  std::string note;
};

// The telephone numbers in a line, as written there ("+44 20 7946 0958"), each with the note
// in square brackets right behind it (exchange/number_matcher.h finds them): no date, post
// code or house number is taken for one.
std::vector<TelephoneNumber> TelephoneNumbersIn(std::string_view line);
// E-mail addresses; the address of a chat (xmpp:ann@example.org, sip:...) is none.
std::vector<std::string> EmailAddressesIn(std::string_view line);
// Addresses that begin with http://, https://, ftp:// or www.
std::vector<std::string> WebAddressesIn(std::string_view line);
// A number with its note as a card line: "(555) 123-4567 [home]".
std::string NumberLine(const TelephoneNumber& number);

// A card taken apart, its texts in code page 437. The name is the first line. The telephone
// numbers, e-mail and web addresses are every one found in any line. The lines below the name
// that stand before the first line holding only a number or an address are the address; the
// lines after it are the note, but for the lines that hold only a number, an e-mail or a web
// address that the import writes back as that same line, which these items carry.
struct CardParts {
  std::string name;
  std::vector<std::string> address;
  std::vector<TelephoneNumber> numbers;
  std::vector<std::string> emails;
  std::vector<std::string> webs;
  std::vector<std::string> notes;
};
// `numberLine` is the line a format's import makes of a number, so that a line is left to its
// number only where the import gives it back unchanged.
using NumberLineOf = std::function<std::string(const TelephoneNumber&)>;
CardParts SplitCardParts(std::string_view card, const NumberLineOf& numberLine);
// The lines of a card text, without their line ends.
std::vector<std::string> CardLines(std::string_view card);
// The parts that are not empty, with the text between each two.
std::string Joined(const std::vector<std::string>& parts, std::string_view between);

// A person's name in its parts, as vCard's N and the name columns of CSV files hold it.
struct PersonName {
  std::string prefix;  // "Dr."
  std::string given;
  std::string middle;
  std::string family;
  std::string suffix;  // "Jr.", "III"
};
// The name of a card: its first line without the numbers, notes, e-mail and web addresses
// that the cards put there ("Baker, Tom  555-0199" is "Baker, Tom"); empty when nothing else
// is left.
std::string NameOfTitle(std::string_view title);
// A name in its parts: "Baker, Tom" and "Tom Baker" are Tom Baker, "Dr. Chen, Li" is Dr. Li
// Chen, "John Smith Jr." has the suffix Jr.; text in parentheses belongs to no part.
PersonName PartsOfName(std::string_view name);
// The name as cards write it, family name first: "Dr. Chen, Li", "Smith, John, Jr.".
std::string CardName(const PersonName& name);
// The name as it is spoken: "Dr. Li Chen", "John Smith Jr.".
std::string SpokenName(const PersonName& name);
// The name a contact's card is titled by: the family name first where the parts have one (the
// cards sort by it), else the formatted name, else the parts as they are.
std::string ContactName(const PersonName& parts, const std::string& formatted);

// A contact read from another address book, its texts in UTF-8; any text may hold line breaks.
struct Contact {
  std::string title{};  // the card's whole first line, where the file keeps it
  std::string name{};
  std::string organization{};  // names a contact without a name or an e-mail address
  std::vector<std::string> addresses{};
  std::vector<TelephoneNumber> numbers{};
  std::vector<std::string> emails{};
  std::vector<std::string> webs{};
  std::vector<std::string> notes{};
};

// The contacts of another address book's file; a message instead when the file is not one.
// The warnings say what of a file that was read was taken in another way or left out.
struct ContactsRead {
  std::vector<Contact> contacts;
  std::string error;
  std::vector<std::string> warnings;
};

// The first line of a contact's card, as the cards of the program have it: the name (else
// the first e-mail address, the organisation, the first number), two blanks and the first
// number with its note ("Baker, Tom  555-0199"), so that the list shows it and C dials it;
// the title where the contact has one. More than one line where the name holds line breaks.
std::vector<std::string> TitleLines(const Contact& contact, Cp437Counts& counts);
// The card of a contact: the title, then its addresses, numbers, e-mail addresses, web
// addresses and notes, one line each, lines longer than 256 characters wrapped at a blank
// where there is one. A number or address the title, addresses or notes already hold is not
// written again. Blank lines inside a text become a single blank, as the card editor stores
// them; no line is empty.
std::string CardOfContact(const Contact& contact, Cp437Counts& counts);
// The cards of contacts, in the contacts' order.
std::vector<std::string> CardsOfContacts(const std::vector<Contact>& contacts, Cp437Counts& counts);

// The address file of contacts: one card each, in sort order; of more contacts than a file
// holds (kMostLoadedCards), the first ones, and how many were left out. Nothing, with a
// message, when there are none.
struct ImportedFile {
  std::optional<std::string> bytes;
  int cards = 0;
  std::size_t leftOut = 0;
  std::string error;
};
ImportedFile AddressFileOfContacts(const std::vector<Contact>& contacts, Cp437Counts& counts);

// The cards of an address file as Load reads them; nothing when the file is not one.
std::optional<std::vector<std::string>> CardsOfAddressFile(std::string_view bytes);

// The answer to an address query as mail programs read it: "Searching NAME... 3 entries
// found." and one line per e-mail address of the cards that hold the text (letter case
// ignored, as Find compares), the address, a tab and the card's first line, in UTF-8.
std::string AddressQuery(std::string_view textUtf8, std::string_view fileShown,
                         const std::vector<std::string>& cards);

}  // namespace vellobox

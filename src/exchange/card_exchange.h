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

// The telephone numbers that number extraction finds in a line, each once (not again without
// its area code), with their notes. A number has at least seven digits, so that house numbers,
// post codes and extensions are not taken for one; text in parentheses with no digit in it
// ("(Sales)") is not part of the number.
std::vector<TelephoneNumber> TelephoneNumbersIn(std::string_view line);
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

// A contact read from another address book, its texts in UTF-8; any text may hold line breaks.
struct Contact {
  std::string name;
  std::vector<std::string> addresses;
  std::vector<TelephoneNumber> numbers;
  std::vector<std::string> emails;
  std::vector<std::string> webs;
  std::vector<std::string> notes;
};

// The contacts of another address book's file; a message instead when the file is not one.
struct ContactsRead {
  std::vector<Contact> contacts;
  std::string error;
};

// The card of a contact: the name (the first e-mail address or number when it has none), then
// its addresses, numbers, e-mail addresses, web addresses and notes, one line each, lines
// longer than 256 characters wrapped at a blank where there is one. A number or address the
// name, addresses or notes already hold is not written again. Blank lines inside a text become
// a single blank, as the card editor stores them; no line is empty.
std::string CardOfContact(const Contact& contact, Cp437Counts& counts);
// The cards of contacts, in the contacts' order.
std::vector<std::string> CardsOfContacts(const std::vector<Contact>& contacts, Cp437Counts& counts);

// The address file of contacts: one card each, in sort order. Nothing, with a message, when
// there are none or more than a file holds (kMostLoadedCards).
struct ImportedFile {
  std::optional<std::string> bytes;
  int cards = 0;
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

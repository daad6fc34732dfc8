/*
 * Checks the way between address book CSV and card texts in both directions. Going in, a CSV text
 * is read into contacts, and these become cards: text in code page 437 with CR LF line ends,
 * closed by an empty line. Going out, cards become one CSV table, whose exact bytes are compared
 * and which is then read back to see that the cards return unchanged. Wrong input is judged by the
 * error text of the read, where an empty text means success.
 */
#include "exchange/csv_cards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellobox {
namespace {

// A read error is recorded with EXPECT, so the conversion still runs and the caller's own
// comparison can add the name of its case. The counts of letters changed for code page 437 are
// dropped here.
std::vector<std::string> CardsOf(const std::string& csv) {
  const ContactsRead read = ReadCsvContacts(csv);
  EXPECT_EQ(read.error, "");
  Cp437Counts counts;
  return CardsOfContacts(read.contacts, counts);
}

// A card's first line takes the name and the first number, if there is one; the other details
// follow below it. A column without a place of its own becomes a note under its header, as
// "Birthday: 1980-04-01" does, while "Calle Mayor 1", given both in the formatted address and as
// the street, appears once. The empty row makes no card, and Tom Baker, whose display name is
// empty, is named from his first and last name.
TEST(CsvCardsTest, RowsAsMailProgramsAndWebAddressBooksWriteThemBecomeCards) {
  struct Case {
    const char* name;
    // The UTF-16 case holds zero bytes, so its length is given: 23 characters of two bytes make
    // 46. Without it the string would end after its first letter.
    std::string csv;
    // These are code page 437 bytes, so a letter differs from its form in the input: \xC3\xA9 goes
    // in as UTF-8 and comes out as \x82, the Windows-1252 \xFC comes out as \x81.
    std::vector<std::string> cards;
  } cases[] = {
      {"a mail program's columns, quotes, doubled quotes and a line break in a field",
       "First Name,Last Name,Display Name,Nickname,Primary Email,Work Phone,Mobile Number,"
       "Home Address,Home Address 2,Home City,Home State,Home ZipCode,Home Country,Notes\r\n"
       "Anna,Miller,\"Miller, Anna\",,anna@example.com,555-123-4567,(555) 765-7890,"
       "12 Elm Street,Apt 3,Springfield,IL,62701,USA,\"Said \"\"hi\"\",\r\nthen left.\"\r\n"
       "\r\n"
       "Tom,Baker,,,,,,,,,,,,\r\n",
       {"Miller, Anna  555-123-4567 [work]\r\n12 Elm Street\r\nApt 3\r\nSpringfield, IL 62701\r\n"
        "USA\r\n(555) 765-7890 [mobile]\r\nanna@example.com\r\n"
        "Said \"hi\",\r\nthen left.\r\n\r\n",
        "Baker, Tom\r\n\r\n"}},
      {"a web address book's value and type columns, several values in one field, a column "
       "of its own kept as a note",
       "Name,Given Name,Family Name,Birthday,E-mail 1 - Type,E-mail 1 - Value,Phone 1 - Type,"
       "Phone 1 - Value,Address 1 - Formatted,Address 1 - Street\n"
       "Jos\xC3\xA9 Garc\xC3\xAD"
       "a,Jos\xC3\xA9,Garc\xC3\xAD"
       "a,1980-04-01,* Home,"
       "jose@example.es ::: jg@example.es,Mobile,+34 600 000 001 ::: +34 600 000 002,"
       "\"Calle Mayor 1\nMadrid\",Calle Mayor 1\n",
       {"Garc\xA1"
        "a, Jos\x82  +34 600 000 001 [Mobile]\r\nCalle Mayor 1\r\nMadrid\r\n"
        "+34 600 000 002 [Mobile]\r\njose@example.es\r\njg@example.es\r\n"
        "Birthday: 1980-04-01\r\n\r\n"}},
      {"semicolons between the fields, Windows-1252 text",
       "Name;Telephone;E-mail\r\nM\xFCller, J\xFCrgen;030 1234567;j@example.de\r\n",
       {"M\x81ller, J\x81rgen  030 1234567\r\nj@example.de\r\n\r\n"}},
      {"the current layout of a web address book: labels instead of types, a star on the first",
       "First Name,Middle Name,Last Name,Name Prefix,Organization Name,Labels,E-mail 1 - Label,"
       "E-mail 1 - Value,Phone 1 - Label,Phone 1 - Value,Phone 2 - Label,Phone 2 - Value,"
       "Website 1 - Label,Website 1 - Value\r\n"
       "Kim,,Park,Dr.,Harbour Cafe,* myContacts,* Home,kim@example.com,* Mobile,555-0101,Work,"
       "+1 555 010 4000,Profile,https://kim.example.com\r\n",
       {"Dr. Park, Kim  555-0101 [Mobile]\r\n+1 555 010 4000 [Work]\r\nkim@example.com\r\n"
        "https://kim.example.com\r\nOrganization Name: Harbour Cafe\r\nLabels: * myContacts\r\n"
        "\r\n"}},
      {"a list of addresses without names, a company without a name",
       "Email,Company,Phone\r\nann@example.com,,\r\n,Acme,555-0101\r\n",
       {"ann@example.com\r\n\r\n", "Acme  555-0101\r\nCompany: Acme\r\n\r\n"}},
      {"UTF-16 without its mark, tab between the fields",
       std::string("N\0a\0m\0e\0\t\0P\0h\0o\0n\0e\0\n\0\xD8\0y\0\t\0"
                   "5\0\x35\0\x35\0-\0\x30\0\x31\0\x30\0\x31\0\n\0",
                   46),
       {"Oy  555-0101\r\n\r\n"}},
  };
  for (const Case& c : cases) EXPECT_EQ(CardsOf(c.csv), c.cards) << c.name;
}

TEST(CsvCardsTest, BadInputIsRefusedWithWhatIsWrong) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"no name column", "Phone,Notes\r\n555-1234567,a friend\r\n",
       "has no name column: its header row names none of Name, First Name, Last Name and "
       "E-mail"},
      {"a quoted field that never ends", "Name,Notes\r\nAnna,\"first line\r\nsecond\r\n",
       "is cut short: the quoted field that begins on line 2 never ends"},
      {"binary", std::string("PK\x03\x04\0\0\x08\0", 8), "is not a CSV file: it holds binary data"},
      {"empty", "", "is empty: a CSV file begins with a header row"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadCsvContacts(c.bytes).error, c.error) << c.name;
}

TEST(CsvCardsTest, CardsAreWrittenInTheColumnsMailProgramsImport) {
  const std::vector<std::string> cards = {
      "Miller, Anna  (555) 123-4567 [home]\r\n12 Elm Street\r\nSpringfield\r\n"
      "anna@example.com\r\nSays \"hello\"\r\n\r\n",
      "Smith\r\n555-1234567\r\n555-7654321 [cell]\r\n\r\n",
      "\r\n",
  };
  // The table gets as many phone columns as its fullest card needs: Smith's two numbers bring in
  // Phone 2, which stays empty in Anna's row. The third card, a lone line end, makes no row.
  EXPECT_EQ(CsvOfCards(cards),
            "Name,Given Name,Additional Name,Family Name,Name Prefix,Name Suffix,VELLOBOX Title,"
            "E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 - Value,"
            "Address 1 - Formatted,Website 1 - Value,Notes\r\n"
            "Anna Miller,Anna,,Miller,,,,anna@example.com,home,(555) 123-4567,,,"
            "\"12 Elm Street\r\nSpringfield\",,\"Says \"\"hello\"\"\"\r\n"
            // The import would put the first number on the first line: the title goes along.
            "Smith,,,Smith,,,Smith,,,555-1234567,cell,555-7654321,,,\r\n");
  // The blank card is left out, as it has no row to come back from.
  for (const std::string& card : {cards[0], cards[1]})
    EXPECT_EQ(CardsOf(CsvOfCards({card})), std::vector<std::string>{card});
}

// A field that begins as a formula would run in a spreadsheet that opens the file: it goes out
// behind a quote, which the import takes off again.
TEST(CsvCardsTest, NoFieldRunsAsAFormula) {
  const std::string card =
      "=HYPERLINK(\"http://x.example\")\r\n+1 555 010 2000 [work]\r\n@SUM(A1:A9)\r\n"
      "-2 degrees\r\n'=already quoted\r\n'plain quote\r\n\r\n";
  // The name ends before the bracket, so the title column carries the whole first line. The quote
  // goes before a telephone number's plus as well.
  EXPECT_EQ(CsvOfCards({card}),
            "Name,Given Name,Additional Name,Family Name,Name Prefix,Name Suffix,VELLOBOX Title,"
            "E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value,Address 1 - Formatted,"
            "Website 1 - Value,Notes\r\n"
            "'=HYPERLINK,,,'=HYPERLINK,,,\"'=HYPERLINK(\"\"http://x.example\"\")\",,work,"
            "'+1 555 010 2000,,http://x.example,"
            // Only a field's start counts: what stands after a line break inside it is text.
            "\"'@SUM(A1:A9)\r\n-2 degrees\r\n'=already quoted\r\n'plain quote\"\r\n");
  const std::string csv = CsvOfCards({card});
  // The last two lines of the card keep their own quotes, because they stand inside the notes
  // field and not at its start.
  EXPECT_EQ(CardsOf(csv), std::vector<std::string>{card});
}

}  // namespace
}  // namespace vellobox

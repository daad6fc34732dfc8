#include "exchange/csv_cards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellobox {
namespace {

std::vector<std::string> CardsOf(const std::string& csv) {
  const ContactsRead read = ReadCsvContacts(csv);
  EXPECT_EQ(read.error, "");
  Cp437Counts counts;
  return CardsOfContacts(read.contacts, counts);
}

TEST(CsvCardsTest, RowsAsMailProgramsAndWebAddressBooksWriteThemBecomeCards) {
  struct Case {
    const char* name;
    std::string csv;
    std::vector<std::string> cards;
  } cases[] = {
      {"a mail program's columns, quotes, doubled quotes and a line break in a field",
       "First Name,Last Name,Display Name,Nickname,Primary Email,Work Phone,Mobile Number,"
       "Home Address,Home Address 2,Home City,Home State,Home ZipCode,Home Country,Notes\r\n"
       "Anna,Miller,\"Miller, Anna\",,anna@example.com,555-123-4567,(555) 765-7890,"
       "12 Elm Street,Apt 3,Springfield,IL,62701,USA,\"Said \"\"hi\"\",\r\nthen left.\"\r\n"
       "\r\n"
       "Tom,Baker,,,,,,,,,,,,\r\n",
       {"Miller, Anna\r\n12 Elm Street\r\nApt 3\r\nSpringfield, IL 62701\r\nUSA\r\n"
        "555-123-4567 [work]\r\n(555) 765-7890 [mobile]\r\nanna@example.com\r\n"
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
       {"Jos\x82 Garc\xA1"
        "a\r\nCalle Mayor 1\r\nMadrid\r\n+34 600 000 001 [Mobile]\r\n"
        "+34 600 000 002 [Mobile]\r\njose@example.es\r\njg@example.es\r\n"
        "Birthday: 1980-04-01\r\n\r\n"}},
      {"semicolons between the fields, Windows-1252 text",
       "Name;Telephone;E-mail\r\nM\xFCller, J\xFCrgen;030 1234567;j@example.de\r\n",
       {"M\x81ller, J\x81rgen\r\n030 1234567\r\nj@example.de\r\n\r\n"}},
  };
  for (const Case& c : cases) EXPECT_EQ(CardsOf(c.csv), c.cards) << c.name;
}

TEST(CsvCardsTest, BadInputIsRefusedWithWhatIsWrong) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"no name column", "Phone,Email\r\n555-1234567,a@example.com\r\n",
       "has no name column: its header row names none of Name, First Name and Last Name"},
      {"a quoted field that never ends", "Name,Notes\r\nAnna,\"first line\r\nsecond\r\n",
       "is cut short: the quoted field that begins on line 2 never ends"},
      {"binary", std::string("PK\x03\x04\0\0\x08\0", 8), "is not a CSV file: it holds binary data"},
      {"empty", "", "is empty: a CSV file begins with a header row"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadCsvContacts(c.bytes).error, c.error) << c.name;
}

TEST(CsvCardsTest, CardsAreWrittenWithAHeaderRowAndQuotedFields) {
  const std::vector<std::string> cards = {
      "Miller, Anna  (555) 123-4567 [home]\r\n12 Elm Street\r\nSpringfield\r\n"
      "anna@example.com\r\nSays \"hello\"\r\n\r\n",
      "Smith\r\n555-1234567\r\n555-7654321 [cell]\r\n\r\n",
      "\r\n",
  };
  EXPECT_EQ(CsvOfCards(cards),
            "Name,Telephone 1,Telephone 1 type,Telephone 2,Telephone 2 type,E-mail 1,Web 1,"
            "Address,Notes\r\n"
            "\"Miller, Anna  (555) 123-4567 [home]\",(555) 123-4567,home,,,anna@example.com,,"
            "\"12 Elm Street\r\nSpringfield\",\"Says \"\"hello\"\"\"\r\n"
            "Smith,555-1234567,,555-7654321,cell,,,,\r\n");
}

}  // namespace
}  // namespace vellobox

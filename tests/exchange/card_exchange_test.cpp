#include "exchange/card_exchange.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "exchange/csv_cards.h"
#include "exchange/vcard.h"

namespace vellobox {
namespace {

std::string SampleFile() {
  std::ifstream in(VELLOBOX_SAMPLE_PATH, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Cards whose lines stand in every order the import has to give back: numbers, e-mail and web
// addresses on lines of their own and inside other lines, before and after notes, twice, with
// notes the vCard cannot carry as a kind, blank lines and letters of code page 437.
const std::vector<std::string> kMixedCards = {
    "Zeta, Z\x82 (555) 222-3333\r\nz@zeta.example\r\n \r\nhttp://zeta.example\r\n"
    "note after the web address\r\n555-444-5555 [cell]\r\n\r\n",
    "Adams, Ann\r\n1 High St.\r\n555-100-2000 [home]\r\n555-100-2001 [mobile]\r\n"
    "555-100-2002 [Ann's desk]\r\nann@example.com\r\nANN@EXAMPLE.COM\r\nwww.adams.example\r\n"
    "Call after 6; fax 555-100-2003\r\n\r\n",
    "Brown\r\nbrown@example.com (office), see http://example.com/b?x=1,2\r\n\r\n",
    "Chen, Li  555-300-4000\r\n555-300-4000\r\n\x84\x94\x81 \xE1\r\n\r\n",
    "Only a title\r\n\r\n",
    " \r\n \r\nbelow a blank title\r\n\r\n",
    " \r\n \r\n\r\n",
};

TEST(CardExchangeTest, ExportThenImportKeepsEveryLineOfEveryCard) {
  const std::optional<std::vector<std::string>> sample = CardsOfAddressFile(SampleFile());
  ASSERT_TRUE(sample);
  ASSERT_EQ(sample->size(), 5u);
  for (const std::vector<std::string>* cards : {&*sample, &kMixedCards}) {
    std::string vcards;
    for (const std::string& card : *cards) vcards += VcardOfCard(card);
    const ContactsRead fromVcards = ReadVcards(vcards);
    const ContactsRead fromCsv = ReadCsvContacts(CsvOfCards(*cards));
    ASSERT_EQ(fromVcards.error, "");
    ASSERT_EQ(fromCsv.error, "");
    ASSERT_EQ(fromVcards.contacts.size(), cards->size());
    ASSERT_EQ(fromCsv.contacts.size(), cards->size());
    for (std::size_t i = 0; i < cards->size(); ++i) {
      Cp437Counts counts;
      EXPECT_EQ(CardOfContact(fromVcards.contacts[i], counts), (*cards)[i]) << "vCard " << i;
      EXPECT_EQ(CardOfContact(fromCsv.contacts[i], counts), (*cards)[i]) << "CSV " << i;
      EXPECT_EQ(counts.replaced + counts.approximated, 0) << i;
    }
  }
  // The sample, imported again, is the very file it was.
  std::string vcards;
  for (const std::string& card : *sample) vcards += VcardOfCard(card);
  Cp437Counts counts;
  EXPECT_EQ(AddressFileOfContacts(ReadVcards(vcards).contacts, counts).bytes, SampleFile());
}

TEST(CardExchangeTest, ACardIsTakenApartIntoNameAddressItemsAndNote) {
  const CardParts parts = SplitCardParts(kMixedCards[1], VcardNumberLine);
  EXPECT_EQ(parts.name, "Adams, Ann");
  EXPECT_EQ(parts.address, std::vector<std::string>{"1 High St."});
  // [mobile] is no kind a vCard names, so its line stays in the note, and so do the lines
  // after it; an address written twice stays in the text both times.
  EXPECT_EQ(parts.notes,
            (std::vector<std::string>{"555-100-2001 [mobile]", "555-100-2002 [Ann's desk]",
                                      "ann@example.com", "ANN@EXAMPLE.COM", "www.adams.example",
                                      "Call after 6; fax 555-100-2003"}));
  ASSERT_EQ(parts.numbers.size(), 4u);
  EXPECT_EQ(parts.numbers[0].number, "555-100-2000");
  EXPECT_EQ(parts.numbers[0].note, "home");
  EXPECT_EQ(parts.numbers[3].number, "555-100-2003");
  EXPECT_EQ(parts.emails, std::vector<std::string>{"ann@example.com"});
  EXPECT_EQ(parts.webs, std::vector<std::string>{"www.adams.example"});
}

TEST(CardExchangeTest, NumbersAndAddressesAreFoundInFreeText) {
  struct Case {
    const char* line;
    std::vector<std::string> numbers;  // number and note as a line
    std::vector<std::string> emails;
    std::vector<std::string> webs;
  } cases[] = {
      {"Miller, Anna  (555) 123-4567 [home]", {"(555) 123-4567 [home]"}, {}, {}},
      {"Acme Hardware (Sales) 555-0100", {"555-0100"}, {}, {}},
      {"Office 1-800-555-0199, ext 12", {"1-800-555-0199"}, {}, {}},
      {"12 Elm Street, Springfield 62701", {}, {}, {}},
      {"mail <anna.m+cards@mail.example.co.uk>.", {}, {"anna.m+cards@mail.example.co.uk"}, {}},
      {"See https://example.com/path?q=1). Or www.example.org,",
       {},
       {},
       {"https://example.com/path?q=1", "www.example.org"}},
      {"ftp://user@files.example.com/x and a@b", {}, {}, {"ftp://user@files.example.com/x"}},
      {"no.address@here and @example.com", {}, {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> numbers;
    for (const TelephoneNumber& number : TelephoneNumbersIn(c.line))
      numbers.push_back(NumberLine(number));
    EXPECT_EQ(numbers, c.numbers) << c.line;
    EXPECT_EQ(EmailAddressesIn(c.line), c.emails) << c.line;
    EXPECT_EQ(WebAddressesIn(c.line), c.webs) << c.line;
  }
}

TEST(CardExchangeTest, AContactBecomesLinesTheProgramLoads) {
  Contact contact;
  contact.name = std::string(300, 'n');
  const std::string words = std::string(250, 'a') + " " + std::string(20, 'b');
  contact.addresses = {"\n\nfirst\n\n\nsecond\r\n\r\n", ""};
  contact.numbers = {{"555 123 4567", "home"}, {"555-123-4567", "work"}, {"  ", ""}};
  contact.emails = {"ann@example.com"};
  contact.notes = {words, "Reach ANN@example.com after six", "tab\there \x1A end"};
  Cp437Counts counts;
  const std::string card = CardOfContact(contact, counts);
  EXPECT_EQ(card, std::string(256, 'n') + "\r\n" + std::string(44, 'n') +
                      "\r\nfirst\r\n \r\n \r\nsecond\r\n555 123 4567 [home]\r\n  \r\n" +
                      std::string(250, 'a') + " \r\n" + std::string(20, 'b') +
                      "\r\nReach ANN@example.com after six\r\ntab here ? end\r\n\r\n");
  EXPECT_EQ(counts.replaced, 1);      // byte 26 would end the file
  EXPECT_EQ(counts.approximated, 1);  // the tab
  // Every line but the card's last is a line of the card: the reader gives the same card.
  const std::optional<std::vector<std::string>> read = CardsOfAddressFile(card);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, std::vector<std::string>{card});
}

TEST(CardExchangeTest, TheFileIsSortedAndHoldsAtMost999Cards) {
  std::vector<Contact> contacts(3);
  contacts[0].name = "smith";
  contacts[1].name = "Adams";
  contacts[2].name = "_under";
  Cp437Counts counts;
  const ImportedFile file = AddressFileOfContacts(contacts, counts);
  EXPECT_EQ(file.bytes, "Adams\r\n\r\nsmith\r\n\r\n_under\r\n\r\n");
  EXPECT_EQ(file.cards, 3);

  std::vector<Contact> many(999);
  for (std::size_t i = 0; i < many.size(); ++i) many[i].name = "Card " + std::to_string(i);
  EXPECT_TRUE(AddressFileOfContacts(many, counts).bytes);
  many.emplace_back();
  const ImportedFile tooMany = AddressFileOfContacts(many, counts);
  EXPECT_FALSE(tooMany.bytes);
  EXPECT_EQ(tooMany.error, "holds 1000 contacts, more than the 999 cards an address file can hold");
  EXPECT_EQ(AddressFileOfContacts({}, counts).error, "holds no contact");
}

TEST(CardExchangeTest, CharactersOutsideCodePage437TakeACloseFormOrAQuestionMark) {
  struct Case {
    const char* utf8;
    const char* cp437;
    int replaced;
    int approximated;
  } cases[] = {
      {"\xC3\xA9t\xC3\xA9 \xC3\x9F \xC2\xA3", "\x82t\x82 \xE1 \x9C", 0, 0},
      {"e\xCC\x81", "\x82", 0, 0},  // e and a combining acute accent
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA \xC5\x93",
       "L\xA2"
       "dz oe",
       0, 3},
      {"\xE2\x80\x9CHi\xE2\x80\x9D \xE2\x80\x93 \xE2\x82\xAC"
       "5\xE2\x80\xA6",
       "\"Hi\" - EUR5...", 0, 5},
      {"\xE6\x9D\x8E \xF0\x9F\x98\x80 \xFF", "? ? ?", 3, 0},
      {"\xE2\x86\x92 \xE2\x99\xAA", "-> ?", 1, 1},  // the glyphs of bytes 26 and 13
      {"\xE2\x99\xA5\xE2\x95\x90", "\x03\xCD", 0, 0},
  };
  for (const Case& c : cases) {
    Cp437Counts counts;
    EXPECT_EQ(Cp437FromUtf8(c.utf8, counts), c.cp437) << c.utf8;
    EXPECT_EQ(counts.replaced, c.replaced) << c.utf8;
    EXPECT_EQ(counts.approximated, c.approximated) << c.utf8;
  }
  EXPECT_EQ(Utf8FromCp437("\x82\xE1\x03\xCD"), "\xC3\xA9\xC3\x9F\xE2\x99\xA5\xE2\x95\x90");
  EXPECT_EQ(Utf8FromCharset("caf\xE9 \x80", ""), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(Utf8FromCharset("caf\xC3\xA9", ""), "caf\xC3\xA9");
  EXPECT_EQ(Utf8FromCharset("\xA4", "ISO-8859-15"), "\xE2\x82\xAC");
}

TEST(CardExchangeTest, AQueryListsTheAddressesOfTheCardsThatHoldTheText) {
  const std::vector<std::string> cards = {
      "Miller, Anna\r\nanna@example.com\r\nwork: a.miller@work.example\r\n\r\n",
      "M\x81ller, J\x81rgen\r\njm@example.de\r\nJM@example.de\r\n\r\n",
      "Smith, John\r\nno address\r\n\r\n",
  };
  EXPECT_EQ(AddressQuery("MILLER", "FRIENDS.VLX", cards),
            "Searching FRIENDS.VLX... 2 entries found.\n"
            "anna@example.com\tMiller, Anna\n"
            "a.miller@work.example\tMiller, Anna\n");
  // Letters of code page 437 match without regard to case too, as Find matches them.
  EXPECT_EQ(AddressQuery("m\xC3\xBCller", "F.VLX", cards),
            "Searching F.VLX... 1 entry found.\njm@example.de\tM\xC3\xBCller, J\xC3\xBCrgen\n");
  EXPECT_EQ(AddressQuery("smith", "F.VLX", cards), "Searching F.VLX... 0 entries found.\n");
}

}  // namespace
}  // namespace vellobox

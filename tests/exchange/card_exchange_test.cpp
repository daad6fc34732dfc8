#include "exchange/card_exchange.h"

#include <gtest/gtest.h>
#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "exchange/csv_cards.h"
#include "exchange/name_uuid.h"
#include "exchange/number_matcher.h"
#include "exchange/vcard.h"
#include "platform/host/telephone_region.h"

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
      {"Office 1-800-555-0199, ext 12", {"1-800-555-0199, ext 12"}, {}, {}},
      // Numbers as other countries write them, kept as written, the country code and the
      // trunk prefix in parentheses too.
      {"+44 20 7946 0958", {"+44 20 7946 0958"}, {}, {}},
      {"Berlin +49 (0)30 1234567", {"+49 (0)30 1234567"}, {}, {}},
      {"+1 555 010 2000 [work]", {"+1 555 010 2000 [work]"}, {}, {}},
      {"+1-919-676-9515 [work], +1-919-676-9564 [fax]",
       {"+1-919-676-9515 [work]", "+1-919-676-9564 [fax]"},
       {},
       {}},
      // Dates, post codes and house numbers are none.
      {"Birthday: 1981-02-14", {}, {}, {}},
      {"Raleigh, NC 27613-3502", {}, {}, {}},
      {"12 Elm Street, Springfield 62701", {}, {}, {}},
      {"mail <anna.m+cards@mail.example.co.uk>.", {}, {"anna.m+cards@mail.example.co.uk"}, {}},
      {"See https://example.com/path?q=1). Or www.example.org,",
       {},
       {},
       {"https://example.com/path?q=1", "www.example.org"}},
      {"ftp://user@files.example.com/x and a@b", {}, {}, {"ftp://user@files.example.com/x"}},
      {"no.address@here and @example.com", {}, {}, {}},
      // Where to chat is no address to write to.
      {"Chat: xmpp:ann@jabber.example, sip:ann@voip.example", {}, {}, {}},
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

TEST(CardExchangeTest, NumbersWithoutACountryCodeAreReadAsTheUsersRegionWritesThem) {
  struct Case {
    const char* locale;
    const char* region;
  } locales[] = {
      {"en_GB.UTF-8", "GB"},
      {"de_DE@euro", "DE"},
      {"sr_RS.UTF-8@latin", "RS"},
      {"C.UTF-8", "US"},
      {"POSIX", "US"},
      {"es_419.UTF-8", "US"},
      {"", "US"},
  };
  for (const Case& c : locales) EXPECT_EQ(platform::regionOfLocale(c.locale), c.region) << c.locale;

  // A London number as written in Britain is a number there, and none in the US.
  SetTelephoneRegion("GB");
  EXPECT_EQ(NumberPlaces("Office 020 7946 0958"), (decltype(NumberPlaces("")){{7, 20}}));
  SetTelephoneRegion("US");
  EXPECT_TRUE(NumberPlaces("Office 020 7946 0958").empty());
  // A region without numbers of its own reads them as the US does.
  SetTelephoneRegion("ZZ");
  EXPECT_EQ(NumberPlaces("(555) 123-4567").size(), 1u);
  SetTelephoneRegion("US");
}

// The lines the export does not hand to the matcher, for want of digits, are lines in which
// the matcher finds nothing: the library asked on its own finds the same numbers in every line,
// short numbers of regions that have them and numbers dialled out without "+" among them.
TEST(CardExchangeTest, LinesLeftUnmatchedHoldNoNumberTheLibraryFinds) {
  const char* lines[] = {
      "12 Elm St",
      "Raleigh, NC 27613-3502",
      "Birthday: 1981-02-14",
      "Room 12 34",
      "+49 30 12",
      "+4930",
      "+1 555 010 2000 [work]",
      "030 1234567",
      "0049 30 1234567",
      "011 44 20 7946 0958",
      "Dial 00 49 55",
      "555-0199",
      "Tel 12",
      "person1@mail.example",
      "Flat 3, 22 Oak Rd",
      "+44 20 7946 0958",
      "Code 1234",
  };
  // Switzerland's local numbers are longer than the shortest number dialled out of it.
  for (const char* region : {"US", "DE", "GB", "AT", "NU", "CH"}) {
    SetTelephoneRegion(region);
    for (const char* line : lines) {
      std::vector<std::pair<std::size_t, std::size_t>> direct;
      i18n::phonenumbers::PhoneNumberMatcher matcher(
          *i18n::phonenumbers::PhoneNumberUtil::GetInstance(), line, region,
          i18n::phonenumbers::PhoneNumberMatcher::POSSIBLE, 1000);
      i18n::phonenumbers::PhoneNumberMatch match;
      while (matcher.HasNext() && matcher.Next(&match))
        direct.emplace_back(match.start(), match.start() + match.length());
      EXPECT_EQ(NumberPlaces(line), direct) << region << ": " << line;
      // Asked again, the line gives the same.
      EXPECT_EQ(NumberPlaces(line), direct) << region << ": " << line;
    }
  }
  SetTelephoneRegion("US");
}

TEST(CardExchangeTest, TheNameOfTheFirstLineIsTakenApart) {
  struct Case {
    const char* title;
    const char* name;
    PersonName parts;
    const char* spoken;
    const char* card;
  } cases[] = {
      {"Baker, Tom  555-0199",
       "Baker, Tom",
       {"", "Tom", "", "Baker", ""},
       "Tom Baker",
       "Baker, Tom"},
      {"Frank Dawson",
       "Frank Dawson",
       {"", "Frank", "", "Dawson", ""},
       "Frank Dawson",
       "Dawson, Frank"},
      {"Dr. Chen, Li  (555) 765-7890 [work]",
       "Dr. Chen, Li",
       {"Dr.", "Li", "", "Chen", ""},
       "Dr. Li Chen",
       "Dr. Chen, Li"},
      {"John Paul Smith III",
       "John Paul Smith III",
       {"", "John", "Paul", "Smith", "III"},
       "John Paul Smith III",
       "Smith, John Paul, III"},
      {"Smith, John, Jr. john@example.com",
       "Smith, John, Jr.",
       {"", "John", "", "Smith", "Jr."},
       "John Smith Jr.",
       "Smith, John, Jr."},
      {"Ms. Ann Lee, PhD",
       "Ms. Ann Lee, PhD",
       {"Ms.", "Ann", "", "Lee", "PhD"},
       "Ms. Ann Lee PhD",
       "Ms. Lee, Ann, PhD"},
      {"Acme Hardware (Sales) 555-0100",
       "Acme Hardware (Sales)",
       {"", "Acme", "", "Hardware", ""},
       "Acme Hardware",
       "Hardware, Acme"},
      {"Madonna", "Madonna", {"", "", "", "Madonna", ""}, "Madonna", "Madonna"},
      {"555-0199 [cell]", "", {}, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameOfTitle(c.title), c.name) << c.title;
    const PersonName parts = PartsOfName(c.name);
    EXPECT_EQ(parts.prefix, c.parts.prefix) << c.title;
    EXPECT_EQ(parts.given, c.parts.given) << c.title;
    EXPECT_EQ(parts.middle, c.parts.middle) << c.title;
    EXPECT_EQ(parts.family, c.parts.family) << c.title;
    EXPECT_EQ(parts.suffix, c.parts.suffix) << c.title;
    EXPECT_EQ(SpokenName(parts), c.spoken) << c.title;
    EXPECT_EQ(CardName(parts), c.card) << c.title;
  }
}

TEST(CardExchangeTest, TheFirstLineOfAContactsCardCarriesItsFirstNumber) {
  struct Case {
    const char* what;
    Contact contact;
    std::vector<std::string> title;
  } cases[] = {
      {"a name and numbers",
       {.name = "Baker, Tom", .numbers = {{"555-0199", "cell"}, {"1", ""}}},
       {"Baker, Tom  555-0199 [cell]"}},
      {"a name that holds its number",
       {.name = "Tom 555-0199", .numbers = {{"555-0100", ""}}},
       {"Tom 555-0199"}},
      {"no name: the first e-mail address",
       {.organization = "Acme", .numbers = {{"555-0101", "work"}}, .emails = {"desk@example.com"}},
       {"desk@example.com  555-0101 [work]"}},
      {"no name nor e-mail: the organisation",
       {.organization = "Acme", .numbers = {{"555-0101", ""}}},
       {"Acme  555-0101"}},
      {"only a number", {.numbers = {{"555-0101", "work"}}}, {"555-0101 [work]"}},
      {"the title the file kept",
       {.title = "Acme  (Sales)", .name = "Acme", .numbers = {{"555-0101", ""}}},
       {"Acme  (Sales)"}},
      {"nothing at all", {}, {"(no name)"}},
  };
  for (const Case& c : cases) {
    Cp437Counts counts;
    EXPECT_EQ(TitleLines(c.contact, counts), c.title) << c.what;
  }
  // The number on the first line is not written again below it; the dialler finds it there.
  Cp437Counts counts;
  EXPECT_EQ(
      CardOfContact({.name = "Baker, Tom", .numbers = {{"555-0199", "cell"}, {"555-0100", ""}}},
                    counts),
      "Baker, Tom  555-0199 [cell]\r\n555-0100\r\n\r\n");
}

TEST(CardExchangeTest, NameBasedUuidsAreThoseOfTheStandard) {
  // The namespace of domain names and its example, as the standard and Python's uuid.uuid5 give
  // them.
  constexpr UuidBytes kDns = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                              0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
  EXPECT_EQ(NameBasedUuid(kDns, "www.example.com"), "2ed6657d-e927-568b-95e1-2665a8aea6a2");
  EXPECT_EQ(NameBasedUuid(kDns, ""), "4ebd0208-8328-5d69-8c44-ec50939c0967");
  // Longer than one block of the hash.
  EXPECT_EQ(NameBasedUuid(kDns, std::string(100, 'a')), "56596f37-716c-57a9-a735-2561f8608390");
}

TEST(CardExchangeTest, MessagesShowControlBytesAsTheScreenDoes) {
  EXPECT_EQ(ShownText("caf\xC3\xA9.vcf"), "caf\xC3\xA9.vcf");
  // Esc, a line break and a byte that is no UTF-8, as the glyphs of code page 437.
  EXPECT_EQ(ShownText("a\x1B[2Jb\nc\xE9"),
            "a\xE2\x86\x90[2Jb\xE2\x97\x99"
            "c\xCE\x98");
  // A C1 control in UTF-8 is no character to show either.
  EXPECT_EQ(ShownText("\xC2\x9B"), "\xE2\x94\xAC\xC2\xA2");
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
                      "  555 123 4567 [home]\r\nfirst\r\n \r\n \r\nsecond\r\n  \r\n" +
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
  const ImportedFile full = AddressFileOfContacts(many, counts);
  EXPECT_EQ(full.cards, 999);
  EXPECT_EQ(full.leftOut, 0u);
  // Of more, the first 999 are written and the rest counted.
  for (int i = 0; i < 3; ++i) many.push_back({.name = "Later " + std::to_string(i)});
  const ImportedFile tooMany = AddressFileOfContacts(many, counts);
  ASSERT_TRUE(tooMany.bytes);
  EXPECT_EQ(tooMany.cards, 999);
  EXPECT_EQ(tooMany.leftOut, 3u);
  EXPECT_EQ(tooMany.bytes, full.bytes);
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

#include "exchange/in_parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "exchange/card_exchange.h"
#include "exchange/csv_cards.h"
#include "exchange/vcard.h"

namespace vellobox {
namespace {

// Cards enough for every thread, each of another name, with numbers, addresses, notes and
// letters of code page 437.
std::vector<std::string> ManyCards() {
  std::vector<std::string> cards;
  for (int i = 0; i < 600; ++i) {
    const std::string n = std::to_string(i);
    std::string card = "M\x81ller " + n + ", Anna  (555) 010-" + std::to_string(1000 + i) +
                       " [work]\r\n" + n + " High St.\r\n";
    if (i % 3 == 0) card += "+44 20 7946 " + std::to_string(1000 + i) + " [home]\r\n";
    if (i % 4 == 0) card += "anna" + n + "@mail.example\r\n";
    if (i % 5 == 0) card += "www.example.com/" + n + "\r\n";
    if (i % 7 == 0) card += "Birthday: 1981-02-14\r\n";
    card += "Met in " + std::to_string(1980 + i % 40) + ", call 555-" + std::to_string(2000 + i) +
            "\r\n\r\n";
    cards.push_back(card);
  }
  return cards;
}

// An export of many cards, taken apart on several threads, is the export of each card alone in
// the cards' order, and the import of it gives every card back byte for byte.
TEST(InParallelTest, ManyCardsGoOutAsEachAloneAndComeBackWhole) {
  const std::vector<std::string> cards = ManyCards();
  std::string alone;
  for (const std::string& card : cards) alone += VcardsOfCards({card});
  const std::string vcards = VcardsOfCards(cards);
  EXPECT_EQ(vcards, alone);
  const ContactsRead fromVcards = ReadVcards(vcards);
  const ContactsRead fromCsv = ReadCsvContacts(CsvOfCards(cards));
  ASSERT_EQ(fromVcards.contacts.size(), cards.size());
  ASSERT_EQ(fromCsv.contacts.size(), cards.size());
  Cp437Counts counts;
  EXPECT_EQ(CardsOfContacts(fromVcards.contacts, counts), cards);
  EXPECT_EQ(CardsOfContacts(fromCsv.contacts, counts), cards);
  EXPECT_EQ(counts.replaced + counts.approximated, 0);
}

// The rows of a CSV export of many cards of one shape, written on several threads, are the rows
// of each card exported alone, in the cards' order, under the same header.
TEST(InParallelTest, ManyCardsGoOutAsTheCsvRowsOfEachAlone) {
  std::vector<std::string> cards;
  for (int i = 0; i < 300; ++i) {
    const std::string n = std::to_string(i);
    cards.push_back("Baker " + n + ", Tom  (555) 010-" + std::to_string(1000 + i) + " [work]\r\n" +
                    n + " Elm St.\r\n+44 20 7946 " + std::to_string(1000 + i) + " [home]\r\ntom" +
                    n + "@mail.example\r\n=a note, \"quoted\"\r\n\r\n");
  }
  const std::string csv = CsvOfCards(cards);
  const std::string header = csv.substr(0, csv.find("\r\n") + 2);
  std::string alone = header;
  for (const std::string& card : cards) {
    const std::string one = CsvOfCards({card});
    ASSERT_TRUE(one.starts_with(header)) << one;
    alone += one.substr(header.size());
  }
  EXPECT_EQ(csv, alone);
}

// Every text of a contact, each with what it is.
std::vector<std::string> TextsOf(const Contact& contact) {
  std::vector<std::string> texts = {"title " + contact.title, "name " + contact.name,
                                    "organization " + contact.organization};
  for (const std::string& text : contact.addresses) texts.push_back("address " + text);
  for (const TelephoneNumber& number : contact.numbers)
    texts.push_back("number " + number.number + " [" + number.note + "]");
  for (const std::string& text : contact.emails) texts.push_back("email " + text);
  for (const std::string& text : contact.webs) texts.push_back("web " + text);
  for (const std::string& text : contact.notes) texts.push_back("note " + text);
  return texts;
}

// The counts the warnings begin with ("3 lines ... left out"), added up by their kind (left out
// or not) into `counts`.
void AddCounts(const std::vector<std::string>& warnings, std::map<bool, int>& counts) {
  for (const std::string& warning : warnings)
    counts[warning.ends_with("left out")] += std::stoi(warning);
}

// A file of many vCards of every kind, read on several threads, gives the contacts and the
// warnings of each vCard read alone: folded and quoted-printable lines, notes that go on
// without the fold's blank, a vCard inside another, lines between the vCards, marks in small
// letters and with blanks behind them. One cut short at the end is named by its own line.
TEST(InParallelTest, ManyVcardsAreReadAsEachAlone) {
  std::vector<std::string> pieces;
  for (int i = 0; i < 400; ++i) {
    const std::string n = std::to_string(i);
    std::string piece = i % 6 == 0 ? "begin:vcard\r\n" : "BEGIN:VCARD\r\n";
    if (i % 5 == 0) {
      piece += "VERSION:2.1\r\nN:M=C3=BCller;Anna " + n +
               "\r\nNOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:caf=C3=A9 =\r\nat " + n +
               "\r\nTEL;HOME;VOICE:555-01" + std::to_string(10 + i % 90) + "\r\n";
    } else {
      piece += "VERSION:3.0\r\nFN:Anna Baker " + n + "\r\nN:Baker;Anna " + n +
               ";;;\r\nTEL;TYPE=work,voice:+44 20 7946 " + std::to_string(1000 + i) +
               "\r\nEMAIL:anna" + n + "@mail.example\r\nADR:;;" + n +
               " High St.;Springfield;;12345;\r\nNOTE:a note folded \r\n over two lines\r\n";
    }
    if (i % 7 == 0) piece += "NOTE:first line\r\nsecond line without a blank\r\n";
    if (i % 11 == 0)
      piece += "AGENT:\r\nBEGIN:VCARD\r\nFN:Agent " + n + "\r\nTEL:555-0100\r\nEND:VCARD\r\n";
    if (i % 13 == 0) piece += "URL:https://example.com/" + n + "\r\n";
    piece += i % 4 == 0 ? "End:VCard  \r\n" : "END:VCARD\r\n";
    if (i % 9 == 0) piece += "a line between two vCards\r\n";
    pieces.push_back(piece);
  }
  std::string file;
  std::vector<std::vector<std::string>> alone;
  std::map<bool, int> counted;
  for (const std::string& piece : pieces) {
    file += piece;
    const ContactsRead read = ReadVcards(piece);
    ASSERT_EQ(read.error, "") << piece;
    for (const Contact& contact : read.contacts) alone.push_back(TextsOf(contact));
    AddCounts(read.warnings, counted);
  }
  const ContactsRead together = ReadVcards(file);
  EXPECT_EQ(together.error, "");
  std::vector<std::vector<std::string>> read;
  for (const Contact& contact : together.contacts) read.push_back(TextsOf(contact));
  EXPECT_EQ(read, alone);
  // The vCards inside others are no contacts, and give their own ones nothing.
  ASSERT_EQ(together.contacts.size(), pieces.size());
  for (const Contact& contact : together.contacts)
    for (const TelephoneNumber& number : contact.numbers) EXPECT_NE(number.number, "555-0100");
  std::map<bool, int> warned;
  AddCounts(together.warnings, warned);
  EXPECT_EQ(warned, counted);
  EXPECT_EQ(counted.size(), 2u);  // both kinds of warning were given

  const auto lines = static_cast<int>(std::count(file.begin(), file.end(), '\n'));
  EXPECT_EQ(ReadVcards(file + "BEGIN:VCARD\r\nFN:Cut Short\r\n").error,
            "is cut short: the vCard that begins on line " + std::to_string(lines + 1) +
                " has no END:VCARD");
}

// The characters without a form of their own, counted on every thread, add up to the counts of
// the contacts taken one by one.
TEST(InParallelTest, TheCountsOfManyContactsAreTheirSum) {
  std::vector<Contact> contacts;
  for (int i = 0; i < 500; ++i) {
    Contact contact;
    contact.name = "Wa\xC5\x82\xC4\x99sa " + std::to_string(i);  // two letters in a close form
    if (i % 2 == 0) contact.notes.push_back("\xE4\xB8\xAD " + std::to_string(i));  // none
    contact.numbers.push_back({"555-01" + std::to_string(10 + i % 90), "work"});
    contacts.push_back(contact);
  }
  Cp437Counts each;
  std::vector<std::string> alone;
  for (const Contact& contact : contacts) alone.push_back(CardOfContact(contact, each));
  Cp437Counts together;
  EXPECT_EQ(CardsOfContacts(contacts, together), alone);
  EXPECT_EQ(together.approximated, each.approximated);
  EXPECT_EQ(together.replaced, each.replaced);
  EXPECT_EQ(each.approximated, 1000);
  EXPECT_EQ(each.replaced, 250);
}

// Every item is worked on once; what one throws comes to the caller after all have ended.
TEST(InParallelTest, EachItemRunsOnceAndWhatOneThrowsComesBack) {
  std::vector<std::atomic<int>> runs(5000);
  InParallel(runs.size(), [&runs](std::size_t i) { ++runs[i]; });
  for (const std::atomic<int>& count : runs) EXPECT_EQ(count, 1);
  std::atomic<int> started{0};
  EXPECT_THROW(InParallel(5000,
                          [&started](std::size_t i) {
                            ++started;
                            if (i == 1234) throw std::runtime_error("item 1234");
                          }),
               std::runtime_error);
  EXPECT_GT(started, 0);
  InParallel(0, [](std::size_t) { FAIL() << "no item to work on"; });
}

}  // namespace
}  // namespace vellobox

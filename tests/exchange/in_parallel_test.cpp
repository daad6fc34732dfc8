#include "exchange/in_parallel.h"

#include <gtest/gtest.h>

#include <atomic>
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

// Files as other programs write them (tests/exchange/fixtures: vCard 2.1, 3.0 and 4.0 of
// telephones and mail programs, CSV of web address books and mail programs, UTF-16 with and
// without its mark, a telephone's CR CR LF): every contact is imported, every number goes out
// again exactly as the file had it, and the cards come back byte for byte through vCard and CSV.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "exchange/card_exchange.h"
#include "exchange/csv_cards.h"
#include "exchange/vcard.h"

namespace vellobox {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

ContactsRead ReadFile(const std::filesystem::path& path) {
  const std::string bytes = ReadAll(path);
  return path.extension() == ".csv" ? ReadCsvContacts(bytes) : ReadVcards(bytes);
}

// How many of a contact's numbers another contact holds exactly as they were.
std::size_t NumbersKept(const Contact& from, const Contact& to) {
  std::size_t kept = 0;
  for (const TelephoneNumber& number : from.numbers)
    for (const TelephoneNumber& out : to.numbers)
      if (out.number == number.number) {
        ++kept;
        break;
      }
  return kept;
}

TEST(FixturesTest, EveryContactIsImportedAndEveryNumberGoesOutAsItCame) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(VELLOBOX_FIXTURES_PATH))
    files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 12u);
  std::size_t allNumbers = 0, allVcard = 0, allCsv = 0;
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const ContactsRead read = ReadFile(file);
    ASSERT_EQ(read.error, "");
    ASSERT_FALSE(read.contacts.empty());
    Cp437Counts counts;
    const std::vector<std::string> cards = CardsOfContacts(read.contacts, counts);

    // Each card out as a vCard and as a row of CSV, and read again.
    const ContactsRead vcards = ReadVcards(VcardsOfCards(cards));
    const ContactsRead rows = ReadCsvContacts(CsvOfCards(cards));
    ASSERT_EQ(vcards.contacts.size(), cards.size());
    ASSERT_EQ(rows.contacts.size(), cards.size());
    std::size_t numbers = 0, byVcard = 0, byCsv = 0;
    for (std::size_t i = 0; i < cards.size(); ++i) {
      numbers += read.contacts[i].numbers.size();
      byVcard += NumbersKept(read.contacts[i], vcards.contacts[i]);
      byCsv += NumbersKept(read.contacts[i], rows.contacts[i]);
      Cp437Counts again;
      EXPECT_EQ(CardOfContact(vcards.contacts[i], again), cards[i]) << "vCard";
      EXPECT_EQ(CardOfContact(rows.contacts[i], again), cards[i]) << "CSV";
    }
    std::cout << "  " << file.filename().string() << ": " << read.contacts.size()
              << " contacts, numbers exported exactly " << byVcard << " of " << numbers
              << " as vCard, " << byCsv << " of " << numbers << " as CSV\n";
    EXPECT_EQ(byVcard, numbers);
    EXPECT_EQ(byCsv, numbers);
    allNumbers += numbers, allVcard += byVcard, allCsv += byCsv;
  }
  std::cout << "  all: numbers exported exactly " << allVcard << " of " << allNumbers
            << " as vCard, " << allCsv << " of " << allNumbers << " as CSV\n";
}

}  // namespace
}  // namespace vellobox

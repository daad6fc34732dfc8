// The cards of the benchmark: those it types through the card editor, and the address file of
// 999 cards it makes, sorted as the program sorts them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver.h"

namespace bench {

// The cards of the address file, a full store but two.
constexpr int kFileCards = 999;

// The collating comparison of the program's sort: a to z count as A to Z, every other byte as
// itself, and a text that is the start of another comes first.
bool sortsBefore(std::string_view a, std::string_view b);

std::string firstLine(const std::string& card);

std::vector<std::string> titlesOf(const std::vector<std::string>& cards);

// `count` cards of an address book, each its lines with CR LF after every one and one more CR
// LF: a name, a street, a town, numbers, an address and a note, about 200 bytes a card. Every
// name is different, so the sorted order is the only order; the cards are returned sorted, as
// the program saves them.
std::vector<std::string> makeCards(int count);

// Adds one-line cards with the given titles through the card editor: A opens a new card, its
// first line is typed, Esc stores it. The store held `before` cards.
bool addCards(Child& child, MiniTerminal& terminal, const std::vector<std::string>& titles,
              int before);

}  // namespace bench

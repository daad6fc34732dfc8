/*
 * Makes repeatable test address cards, and types card titles into the running program through its
 * terminal. Generated cards come out in the order of the comparison defined here, and reducing
 * them to their first lines keeps that order, so entry i of the titles belongs to card i. Typing
 * works in lockstep with the screen: each step is sent only after the terminal shows the effect of
 * the one before, and the first wait that gives up ends the run.
 */
#include "cards.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>

namespace bench {

// Compares byte by byte with a to z folded to capitals, so "abc" and "ABC" are equal and neither
// sorts before the other. When one text begins the other, the shorter comes first; equal texts
// give false, as std::sort requires.
bool sortsBefore(std::string_view a, std::string_view b) {
  const auto collate = [](char c) {
    // Through unsigned char, bytes from 0x80 up sort after the ASCII letters; as a signed char
    // they would be negative and sort before them.
    const auto u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? u - 32 : static_cast<int>(u);
  };
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i)
    if (collate(a[i]) != collate(b[i])) return collate(a[i]) < collate(b[i]);
  return a.size() < b.size();
}

// Without a CR LF, find gives npos and substr returns the whole card.
std::string firstLine(const std::string& card) {
  return card.substr(0, card.find("\r\n"));
}

std::vector<std::string> titlesOf(const std::vector<std::string>& cards) {
  std::vector<std::string> titles;
  for (const std::string& card : cards) titles.push_back(firstLine(card));
  return titles;
}

// `count` must not exceed the 70 x 40 = 2800 pairs of surname and first name, since no pair is
// used twice and the loop runs until it has enough cards.
std::vector<std::string> makeCards(int count) {
  static constexpr const char* kSurnames[] = {
      "Abbott",    "Adler",    "Baker",     "Barrett",  "Becker",    "Bishop",  "Brandt",
      "Carter",    "Castillo", "Chen",      "Clarke",   "Dawson",    "Delgado", "Dunn",
      "Eastwood",  "Ellis",    "Engel",     "Fischer",  "Fleming",   "Foster",  "Garcia",
      "Gibson",    "Graham",   "Hartmann",  "Hayes",    "Hoffmann",  "Hughes",  "Ingram",
      "Jensen",    "Johnson",  "Kaiser",    "Keller",   "Klein",     "Lambert", "Larsen",
      "Lindqvist", "Marsh",    "Meyer",     "Morgan",   "Murphy",    "Nash",    "Neumann",
      "Novak",     "O'Brien",  "Olsen",     "Owens",    "Palmer",    "Parker",  "Peters",
      "Quinn",     "Ramirez",  "Reed",      "Richter",  "Russo",     "Schmidt", "Schneider",
      "Shaw",      "Sullivan", "Taylor",    "Thornton", "Underwood", "Vogel",   "Wagner",
      "Walsh",     "Weber",    "Whitfield", "Wright",   "Young",     "Zeller",  "Zimmermann"};
  static constexpr const char* kFirstNames[] = {
      "Alice",  "Anna",  "Ben",    "Bernd",  "Carla", "Clara", "David",  "Elena",
      "Emil",   "Fiona", "Frank",  "George", "Greta", "Hans",  "Heidi",  "Irene",
      "Ivan",   "Jack",  "Julia",  "Karin",  "Klaus", "Lena",  "Leo",    "Maria",
      "Martin", "Nils",  "Nora",   "Olga",   "Oscar", "Paul",  "Petra",  "Rita",
      "Robert", "Sam",   "Sophie", "Tanja",  "Uwe",   "Vera",  "Walter", "Yvonne"};
  static constexpr const char* kStreets[] = {"Elm",    "Oak",    "Maple",  "Station", "Church",
                                             "Mill",   "High",   "Park",   "Lake",    "Bridge",
                                             "Garden", "Market", "King's", "Queen's", "Meadow"};
  static constexpr const char* kStreetKinds[] = {"Street", "Road", "Lane",
                                                 "Avenue", "Way",  "Close"};
  static constexpr const char* kTowns[] = {"Springfield", "Riverton", "Lakewood", "Fairview",
                                           "Greenville",  "Kingston", "Milton",   "Ashford",
                                           "Bradley",     "Clifton",  "Dover",    "Easton"};
  static constexpr const char* kDomains[] = {"mail.example", "post.example", "web.example"};
  static constexpr const char* kCompanies[] = {"Hartley & Sons Ltd.", "Northern Freight Co.",
                                               "City Library",        "Riverside Dental Practice",
                                               "Baker Street Garage", "Greenfield Primary School"};
  static constexpr const char* kNotes[] = {
      "Birthday 14 March, send a card", "Met at the trade fair in 1991",
      "Prefers calls after 6 pm",       "Christmas card list",
      "Owes me a book: The Long Walk",  "Spare key for the allotment shed"};
  constexpr int kSurnameCount = static_cast<int>(std::size(kSurnames));
  constexpr int kFirstNameCount = static_cast<int>(std::size(kFirstNames));
  // The seed is fixed and local, so each call starts the same sequence again.
  std::uint32_t seed = 20240611;
  const auto next = [&seed](int below) {
    // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. The low 8 bits are
    // dropped because they repeat after short periods. The result lies in 0 to below - 1, so
    // `below` must be positive.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(below));
  };
  const auto digits = [&next](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += static_cast<char>('0' + next(10));
    return text;
  };
  std::vector<bool> used(static_cast<std::size_t>(kSurnameCount * kFirstNameCount), false);
  std::vector<std::string> cards;
  while (static_cast<int>(cards.size()) < count) {
    // One number picks both names: 85 gives surname 85 / 40 = 2, Baker, and first name 85 % 40 =
    // 5, Clara.
    const int pair = next(kSurnameCount * kFirstNameCount);
    if (used[static_cast<std::size_t>(pair)]) continue;
    used[static_cast<std::size_t>(pair)] = true;
    const std::string surname = kSurnames[pair / kFirstNameCount];
    const std::string firstName = kFirstNames[pair % kFirstNameCount];
    // The apostrophe is left out of the mail name: Vera O'Brien becomes vera.obrien.
    std::string mailName;
    for (const char c : firstName + "." + surname)
      if (c != '\'') mailName += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The entries in braces are evaluated from top to bottom and share one generator, so adding,
    // removing or moving a line that draws numbers changes the cards that follow too.
    std::vector<std::string> lines = {
        surname + ", " + firstName,
        std::to_string(1 + next(199)) + " " + kStreets[next(std::size(kStreets))] + " " +
            kStreetKinds[next(std::size(kStreetKinds))],
        digits(5) + " " + kTowns[next(std::size(kTowns))],
        "Tel. (0" + digits(3) + ") " + digits(3) + "-" + digits(4),
        "Mobile 07" + digits(3) + " " + digits(6),
        mailName + "@" + kDomains[next(std::size(kDomains))],
        "Fax (0" + digits(3) + ") " + digits(3) + "-" + digits(4),
        std::string("Works at ") + kCompanies[next(std::size(kCompanies))],
        kNotes[next(std::size(kNotes))]};
    std::string card;
    for (const std::string& line : lines) card += line + "\r\n";
    // Each line already ends in CR LF; the extra one leaves an empty line to close the card.
    cards.push_back(card + "\r\n");
  }
  // Whole cards are compared, yet the first lines decide, since no two are equal. CR sorts below
  // the letters, so a first line that begins another still comes first.
  std::sort(cards.begin(), cards.end(), sortsBefore);
  return cards;
}

// `before` is the number of cards the program already holds. With 0 and 30 titles the CARDS field
// must show 1, then 2, up to 30. On false, the cards stored so far stay in the program.
bool addCards(Child& child, MiniTerminal& terminal, const std::vector<std::string>& titles,
              int before) {
  int count = before;
  for (const std::string& title : titles) {
    type(child, "a");
    if (!waitFor(child, terminal, 5000,
                 "the card editor (\"<Alt> line menu\" on row 16) for " + title,
                 [&] { return contains(terminal.row(16), U"<Alt> line menu"); }))
      return false;
    type(child, title);
    // The comparison takes one column for each byte of the title, starting at column 14.
    if (!waitFor(child, terminal, 5000, "\"" + title + "\" on the editor's first line",
                 [&] { return terminal.row(6).substr(14, title.size()) == ascii(title); }))
      return false;
    type(child, "\x1b");
    // The count goes up here, before the wait, so the message below names the new number too.
    const std::u32string expected = ascii(std::to_string(++count));
    if (!waitFor(child, terminal, 5000,
                 "CARDS: " + std::to_string(count) + " after storing " + title,
                 [&] { return cardsField(terminal) == expected; }))
      return false;
  }
  return true;
}

}  // namespace bench

// The address file of 999 cards (PEOPLE.VLX, made in the program's directory) and what is done
// with it: the starts with it, its load and save per card, Find over its cards, Esc in the card
// editor to the sorted list in a store of 1001 cards, and the print of a card of 60 lines; the
// session of the file also measures its peak memory, its Down keys and the bytes of a Load.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cards.h"
#include "figures.h"
#include "physical_save.h"

namespace bench {

namespace {

constexpr const char* kFileName = "PEOPLE.VLX";
// Down keys on the list of the file: 7 moving the pointer, 40 scrolling.
constexpr int kFileListKeys = 47;
// Many, and a multiple of three: the three saves of a round take each place equally often.
constexpr int kSaves = 15;
constexpr double kSaveToFloorTarget = 1.2;
constexpr double kEditSortTargetMs = 5.0;
constexpr double kFindTargetMs = 5.0;
constexpr int kFinds = 5;
constexpr double kPrintTargetMs = 5.0;
constexpr int kPrints = 5;
constexpr int kPrintLines = 60;
constexpr const char* kPrintFileName = "PRINTED.VLX";

// The window the program shows after placing the list on card `index` of `count`: the card on
// the fifth row where the store allows, the window stopping at the last card.
void placeOnCard(int index, int count, int& top, int& row) {
  if (index <= 7) {
    top = 0;
    row = index;
    return;
  }
  row = 4;
  top = index - 4;
  while (top > count - kListRows) {
    --top;
    ++row;
  }
}

// Esc in the card editor to the sorted list drawn: the first card of the store is edited again
// and again, an "M" put before its first line (it sorts among the M's) and taken away again (it
// sorts back to the start), and the time from Esc until the list shows the card in its place is
// taken for each edit. `cards` is the store in sorted order.
bool measureEditSort(Child& child, MiniTerminal& terminal, std::vector<std::string> cards,
                     int edits, bool& allMet) {
  const int count = static_cast<int>(cards.size());
  type(child, "\x1b[H");
  if (!waitFor(child, terminal, 2000, "Home to show cards 1 to 8 with the pointer on card 1",
               [&] { return cardListShows(terminal, titlesOf(cards), 0, 0); }))
    return false;
  drain(child, terminal, 5, 200);
  std::vector<double> times;
  int selected = 0;
  for (int edit = 0; edit < edits; ++edit) {
    const bool marking = edit % 2 == 0;
    const std::string title = firstLine(cards[static_cast<std::size_t>(selected)]);
    type(child, "e");
    std::string shown = title;
    shown.resize(40, ' ');
    if (!waitFor(child, terminal, 2000, "the card editor on \"" + title + "\"", [&] {
          return contains(terminal.row(16), U"<Alt> line menu") && terminal.at(7, 14) == U'═' &&
                 terminal.row(6).substr(14, 40) == ascii(shown);
        }))
      return false;
    const std::string changed = marking ? "M" + title : title.substr(1);
    // An M typed at the start of the line is put in; Del takes it out again.
    type(child, marking ? "M" : "\x1b[3~");
    shown = changed;
    shown.resize(40, ' ');
    if (!waitFor(child, terminal, 2000, "\"" + changed + "\" on the editor's first line",
                 [&] { return terminal.row(6).substr(14, 40) == ascii(shown); }))
      return false;
    drain(child, terminal, 5, 200);

    std::string card = cards[static_cast<std::size_t>(selected)];
    card.replace(0, title.size(), changed);
    cards.erase(cards.begin() + selected);
    const auto place = std::upper_bound(cards.begin(), cards.end(), card, sortsBefore);
    selected = static_cast<int>(place - cards.begin());
    cards.insert(place, card);
    int top = 0, row = 0;
    placeOnCard(selected, count, top, row);
    const std::vector<std::string> titles = titlesOf(cards);

    // Esc as the terminals that report keys unambiguously send it: a lone ESC byte becomes a
    // key only once no sequence follows it, 50 ms later, which would hide the program's work.
    const auto start = Clock::now();
    type(child, "\x1b[27u");
    char what[160];
    std::snprintf(what, sizeof what,
                  "the list to show \"%s\" as card %d, cards %d to %d with the pointer on row %d",
                  changed.c_str(), selected + 1, top + 1, top + kListRows, row);
    if (!waitFor(child, terminal, 2000, what,
                 [&] { return cardListShows(terminal, titles, top, row); }))
      return false;
    times.push_back(msSince(start));
    drain(child, terminal, 5, 200);
  }
  const double ms = median(times);
  std::printf("%-27s%8.2f ms   target: under %.0f ms (%d cards, median of %d edits)",
              "Esc to the sorted list", ms, kEditSortTargetMs, count, edits);
  verdict(allMet, ms < kEditSortTargetMs);
  return true;
}

// The physical floor of a save in the benchmark's own process: the time it took in ms, or
// nothing on a failure.
std::optional<double> floorSave(const std::filesystem::path& directory,
                                const std::string& contents) {
  const auto start = Clock::now();
  if (!PhysicalSave(contents, directory / "floor-save.dat")) return std::nullopt;
  return msSince(start);
}

// The floor's save of the bytes it holds, asked by a key as the program's is and timed until its
// screen says it is done; nothing on a failure.
std::optional<double> terminalFloorSave(Child& floor, MiniTerminal& terminal) {
  const int before = terminal.stringsEnded();
  const auto start = Clock::now();
  type(floor, "s");
  if (!waitFor(floor, terminal, 10'000, "the floor's save",
               [&] { return terminal.stringsEnded() > before; }))
    return std::nullopt;
  const double ms = msSince(start);
  if (contains(terminal.row(0), U"failed")) return std::nullopt;
  return ms;
}

// Saves the store over the file it came from, `saves` times, each beside a save of the same
// bytes at the physical floor, the two in turns: S opens the file box, Down keys take the
// pointer to the file, Enter asks whether to overwrite it and Enter answers yes. The time runs
// from that answer until the file box has its frame back in place of the title, the file
// written. The floor is a program in a terminal of the same kind (bench/save_floor.cpp), asked
// by a key and timed until its screen says it is done, so that the terminal's carrying of the
// key and of the answer weighs on both alike; the same floor in the benchmark's own process,
// without a key or a screen, is shown beside it. The medians are printed, and beside the target
// the median of the rounds' ratios of the program's save to the floor's: the two of a round
// find the disk alike, where the disk's own pace drifts over the rounds. Then the program's
// time per card of `cards`.
bool measureSave(Child& child, MiniTerminal& terminal, const std::filesystem::path& directory,
                 const std::string& file, int cards, int saves, bool& allMet) {
  const std::u32string name = ascii(file);
  const std::filesystem::path source = directory / "floor-source.dat";
  MiniTerminal floorTerminal;
  Child floor = launchIn(directory, VELLOBOX_SAVE_FLOOR_PATH, {source.string(), "floor-save.dat"});
  const auto floorDone = [&] {
    stop(floor, floorTerminal);
    std::filesystem::remove(source);
    std::filesystem::remove(directory / "floor-save.dat");
  };
  if (!waitFor(floor, floorTerminal, 10'000, "the save floor's start",
               [&] { return floorTerminal.stringsEnded() > 0; })) {
    floorDone();
    return false;
  }
  std::vector<double> times, floorTimes, ownTimes, ratios;
  std::string saved;
  const auto floorSaves = [&] {
    const std::optional<double> ms = terminalFloorSave(floor, floorTerminal);
    if (!ms) std::fprintf(stderr, "the floor's save in %s failed\n", directory.c_str());
    if (ms) floorTimes.push_back(*ms);
    return ms.has_value();
  };
  for (int save = 0; save < saves; ++save) {
    type(child, "s");
    if (!waitFor(child, terminal, 2000, "\"SAVE FILE\" on row 5",
                 [&] { return terminal.row(5).substr(60, 9) == U"SAVE FILE"; }))
      return floorDone(), false;
    drain(child, terminal, 5, 200);
    const auto onFile = [&] {
      for (int r = 6; r <= 13; ++r)
        if (terminal.at(r, 56) == U'►' && contains(terminal.row(r).substr(58, 14), name))
          return true;
      return false;
    };
    for (int key = 0; key < 12 && !onFile(); ++key) {
      type(child, "\x1b[B");
      drain(child, terminal, 20, 300);
    }
    if (!onFile()) {
      std::fprintf(stderr, "the file box's pointer did not reach %s\n", file.c_str());
      return floorDone(), false;
    }
    type(child, "\r");
    if (!waitFor(child, terminal, 2000, "the question whether to overwrite " + file,
                 [&] { return contains(terminal.row(22), U"Overwrite"); }))
      return floorDone(), false;
    drain(child, terminal, 5, 200);
    // The three saves take each place in turn, the program's first in the first round, so that
    // none always finds the disk as another left it. The floors' bytes are those of the
    // program's save, from the first save on.
    static constexpr std::string_view kOrders[] = {"PTB", "TBP", "BPT"};
    const std::size_t floorsBefore = floorTimes.size();
    for (const char step : kOrders[save % 3]) {
      if (step == 'T' && !floorSaves()) return floorDone(), false;
      if (step == 'B') {
        const std::optional<double> own = floorSave(directory, saved);
        if (!own) return floorDone(), false;
        ownTimes.push_back(*own);
      }
      if (step != 'P') continue;
      const auto start = Clock::now();
      type(child, "\r");
      if (!waitFor(child, terminal, 10'000, "the file box's frame back after saving " + file, [&] {
            return terminal.at(5, 60) == U'─' && !contains(terminal.row(22), U"Saving");
          }))
        return floorDone(), false;
      times.push_back(msSince(start));
      drain(child, terminal, 20, 300);
      if (saved.empty()) {
        std::ifstream in(directory / file, std::ios::binary);
        saved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::ofstream(source, std::ios::binary) << saved;
        const int before = floorTerminal.stringsEnded();
        type(floor, "r");
        if (!waitFor(floor, floorTerminal, 10'000, "the save floor to read the bytes saved",
                     [&] { return floorTerminal.stringsEnded() > before; }))
          return floorDone(), false;
      }
    }
    if (floorTimes.size() > floorsBefore) ratios.push_back(times.back() / floorTimes.back());
  }
  floorDone();
  const double ms = median(times);
  const double floorMs = median(floorTimes);
  const double ratio = median(ratios);
  std::printf(
      "%-27s%8.2f ms  floor %.2f ms  ratio %.2f   target: at most %.2f (%d cards, %zu "
      "bytes, medians of %d saves in turns, each from its key to its screen; the ratio the "
      "median of the rounds', that of the medians %.2f)",
      "save", ms, floorMs, ratio, kSaveToFloorTarget, cards, saved.size(), saves, ms / floorMs);
  verdict(allMet, ratio <= kSaveToFloorTarget);
  std::printf(
      "%-27s%8.2f ms   ratio %.2f   the floor's save in the benchmark's own process, "
      "without a key or a screen, in the same turns\n",
      "save floor, bare", median(ownTimes), ms / median(ownTimes));
  std::printf("%-27s%8.1f us   a card\n", "save, time per card", ms * 1000.0 / cards);
  return true;
}

// Find in Amount mode over the whole store, for a text no card holds: F, the text, Enter, then
// A for the mode; the time runs from that A until the count is on the message row (median of
// `finds`). A key then takes the count away.
bool measureFind(Child& child, MiniTerminal& terminal, int cards, int finds, bool& allMet) {
  std::vector<double> times;
  for (int find = 0; find < finds; ++find) {
    type(child, "f");
    if (!waitFor(child, terminal, 2000, "\"Enter String:\" on row 22",
                 [&] { return contains(terminal.row(22), U"Enter String:"); }))
      return false;
    type(child, "nobody by this name\r");
    if (!waitFor(child, terminal, 2000, "the question of the mode on row 22",
                 [&] { return contains(terminal.row(22), U"<A>mount"); }))
      return false;
    drain(child, terminal, 5, 200);
    // The one-letter field ends at the letter.
    const auto start = Clock::now();
    type(child, "a");
    if (!waitFor(child, terminal, 30'000, "\"0 matches found.\" on row 22",
                 [&] { return contains(terminal.row(22), U"0 matches found."); }))
      return false;
    times.push_back(msSince(start));
    type(child, " ");
    if (!waitFor(child, terminal, 2000, "the message row cleared after the count",
                 [&] { return !contains(terminal.row(22), U"matches"); }))
      return false;
    drain(child, terminal, 5, 200);
  }
  const double ms = median(times);
  std::printf("%-27s%8.2f ms   target: under %.0f ms (%d cards, Amount, median of %d finds)",
              "Find over the store", ms, kFindTargetMs, cards, finds);
  verdict(allMet, ms < kFindTargetMs);
  return true;
}

// A card of `lines` lines printed from the card editor to a printer port that is a file: Alt+P
// (as CSI u, which no timer holds back) until the file holds the whole printout, each line after
// five blanks and a blank line after the card (median of `prints`).
bool measurePrint(const std::filesystem::path& directory, int lines, int prints, bool& allMet) {
  std::string card;
  std::size_t printout = 2;
  for (int line = 1; line <= lines; ++line) {
    char text[48];
    std::snprintf(text, sizeof text, "Printed card, line %02d of %d", line, lines);
    card += std::string(text) + "\r\n";
    printout += 5 + std::strlen(text) + 2;
  }
  card += "\r\n";
  std::ofstream(directory / kPrintFileName, std::ios::binary) << card;
  const std::filesystem::path printer = directory / "LPT1.OUT";
  std::filesystem::remove(printer);
  MiniTerminal terminal;
  Child child = launch(directory, {kPrintFileName}, {{"VELLOBOX_LPT1", printer.string()}});
  const std::vector<std::string> titles = {"Printed card, line 01 of " + std::to_string(lines)};
  bool ok = waitFor(child, terminal, 10'000, "the first screen with the card to print",
                    [&] { return loadedScreen(terminal, titles); });
  ok = ok && (type(child, "e"), waitFor(child, terminal, 2000, "the card editor", [&] {
                return contains(terminal.row(16), U"<Alt> line menu");
              }));
  std::vector<double> times;
  for (int print = 0; ok && print < prints; ++print) {
    drain(child, terminal, 20, 500);
    std::filesystem::remove(printer);
    const auto start = Clock::now();
    type(child, "\x1b[112;3u");
    const auto until = start + std::chrono::seconds(30);
    std::error_code error;
    while (std::filesystem::file_size(printer, error) < printout || error) {
      if (Clock::now() > until) {
        std::fprintf(stderr, "gave up after 30 s waiting for the printout of %zu bytes\n",
                     printout);
        ok = false;
        break;
      }
      pump(child, terminal, Clock::now() + std::chrono::milliseconds(1), [] { return false; });
    }
    if (ok) times.push_back(msSince(start));
    // The line menu closes once Alt counts as released.
    ok = ok && waitFor(child, terminal, 2000, "the card editor's title back after the print",
                       [&] { return contains(terminal.row(16), U"<Alt> line menu"); });
  }
  stop(child, terminal);
  removeRescueFiles(directory);
  if (!ok) return false;
  const double ms = median(times);
  std::printf("%-27s%8.2f ms   target: under %.0f ms (%d lines to a file, median of %d prints)",
              "print of a card", ms, kPrintTargetMs, lines, prints);
  verdict(allMet, ms < kPrintTargetMs);
  return true;
}

}  // namespace

// The figures of a start with the file of 999 cards: the first screen against a start
// without it and against the bare ncurses program, load and save per card, peak memory, bytes
// per Down key and Esc in the editor to the sorted list in a store of 1001 cards.
bool measureAddressFile(const std::filesystem::path& directory, const Options& options,
                        bool& allMet, Traffic& traffic) {
  const std::vector<std::string> cards = makeCards(kFileCards);
  std::string contents;
  for (const std::string& card : cards) contents += card;
  std::ofstream(directory / kFileName, std::ios::binary) << contents;
  std::printf("%s: %d cards, %zu bytes\n", kFileName, kFileCards, contents.size());
  std::vector<std::string> titles = titlesOf(cards);
  StartFigures starts;
  if (!measureLoadedStart(directory, kFileName, titles, options.starts, allMet, starts))
    return false;
  std::printf("%-27s%8.1f us   a card (the first screen's extra time with the file)\n",
              "load, time per card", (starts.loadedMs - starts.bareMs) * 1000.0 / kFileCards);

  MiniTerminal terminal;
  Child child = launch(directory, {kFileName});
  if (!waitFor(child, terminal, 10'000,
               "the first screen with " + std::to_string(kFileCards) + " cards of " + kFileName,
               [&] { return loadedScreen(terminal, titles); })) {
    stop(child, terminal);
    return false;
  }
  drain(child, terminal, 20, 500);
  reportFilePeak(child, allMet);

  bool ok = reportDownBytes(child, terminal, titles, kFileListKeys, "999 cards,", options.listKeys,
                            allMet, traffic.fileWalk);
  ok = ok && measureFind(child, terminal, kFileCards, kFinds, allMet);
  // Two more cards through the editor make the store full: 1001 cards.
  const std::vector<std::string> added = {"Fairbanks, Miles", "Quayle, Dorothy"};
  ok = ok && addCards(child, terminal, added, kFileCards);
  if (ok) {
    std::vector<std::string> store = cards;
    for (const std::string& title : added) {
      const std::string card = title + "\r\n\r\n";
      store.insert(std::upper_bound(store.begin(), store.end(), card, sortsBefore), card);
    }
    ok = measureEditSort(child, terminal, store, options.edits, allMet);
  }
  ok = ok && measureSave(child, terminal, directory, kFileName, kFileCards + 2, kSaves, allMet);
  stop(child, terminal);
  removeRescueFiles(directory);
  // The saves wrote the 1001 cards: the file of 999 goes back for the next figures.
  std::ofstream(directory / kFileName, std::ios::binary) << contents;
  ok = ok && measureLoadBytes(directory, kFileName, titles);
  ok = ok && measurePrint(directory, kPrintLines, kPrints, allMet);
  return ok;
}

}  // namespace bench

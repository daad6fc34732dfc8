// A paste of 256 characters into a card line, typed and bracketed, to its last character on
// screen, and Q and Enter written together to the program's end; the card editor's wait before
// the paste is one of the waiting figures.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "figures.h"

namespace bench {

namespace {

constexpr double kPasteTargetMs = 50.0;

}  // namespace

// A paste of 256 characters into the first line of a new card (a whole line's worth), as
// bracketed paste or as plain typing: the time from writing it until its last characters are
// on screen. Then Esc stores the card and Q and Enter, written together, end the program: the
// time from writing them to its end.
bool measurePaste(const std::filesystem::path& directory, bool bracketed, const Options& options,
                  const std::optional<FloorIdle>& floorIdle, bool& allMet,
                  std::vector<double>& ends) {
  std::string text;
  static constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int i = 0; text.size() < 256 - 12; ++i)
    text += kLetters[static_cast<std::size_t>(i) % kLetters.size()];
  text += "end of paste";
  const std::u32string tail = ascii(text.substr(text.size() - 12));
  MiniTerminal terminal;
  Child child = launch(directory, {});
  bool ok = waitFor(child, terminal, 10'000, "the first screen without a file",
                    [&] { return mainScreenComplete(terminal); });
  if (ok) {
    drain(child, terminal, 20, 500);
    type(child, "a");
    ok = waitFor(child, terminal, 5000, "the card editor (\"<Alt> line menu\" on row 16)",
                 [&] { return contains(terminal.row(16), U"<Alt> line menu"); });
  }
  if (ok) {
    drain(child, terminal, 20, 500);
    // The editor waiting on its new card, before the paste.
    if (floorIdle)
      reportIdle("  in the card editor", measureIdle(child, terminal, options.seconds), *floorIdle,
                 allMet);
    const auto start = Clock::now();
    type(child, bracketed ? "\x1b[200~" + text + "\x1b[201~" : text);
    ok = waitFor(child, terminal, 5000, "the end of the paste on the editor's first line",
                 [&] { return contains(terminal.row(6).substr(14, 40), tail); });
    if (ok) {
      const double ms = msSince(start);
      std::printf("%-27s%8.2f ms   target: at most %.0f ms (256 characters)",
                  bracketed ? "paste, bracketed" : "paste, typed", ms, kPasteTargetMs);
      verdict(allMet, ms <= kPasteTargetMs);
    }
  }
  if (ok) {
    drain(child, terminal, 20, 500);
    type(child, "\x1b[27u");
    ok = waitFor(child, terminal, 5000, "CARDS: 1 after storing the pasted card",
                 [&] { return cardsField(terminal) == U"1"; });
  }
  if (ok) {
    drain(child, terminal, 20, 500);
    const auto start = Clock::now();
    type(child, "q\r");
    ok = waitForEnd(child, terminal, 5000, "the program to end after Q and Enter");
    if (ok) ends.push_back(msSince(start));
  }
  stop(child, terminal);
  return ok;
}

void reportEnds(const std::vector<double>& ends, bool& allMet) {
  if (ends.empty()) return;
  const double longest = *std::max_element(ends.begin(), ends.end());
  std::printf("%-27s%8.2f ms   target: at most %.0f ms (the longer of %zu ends)",
              "Q and Enter to the end", longest, kPasteTargetMs, ends.size());
  verdict(allMet, longest <= kPasteTargetMs);
}

}  // namespace bench

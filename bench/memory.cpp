// Peak memory (VmHWM): of an empty start, with the 999 cards of the file loaded, and with a
// store of 1001 cards of about 1 KB beside the bare ncurses program's.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cards.h"
#include "figures.h"

namespace bench {

namespace {

constexpr long kPeakTargetKb = 5000;
constexpr long kLargePeakTargetKb = 4096;
constexpr int kLargeCardBytes = 1000;
constexpr const char* kLargeFileName = "LARGE.VLX";

// `count` cards of about `bytes` bytes each: those of makeCards with lines of notes added.
std::vector<std::string> makeLargeCards(int count, int bytes) {
  std::vector<std::string> cards = makeCards(count);
  static constexpr std::string_view kNote =
      "Notes: met at the spring fair, asked about the allotment, the bicycle club and the "
      "choir on Thursdays; sends a card every year and rings on birthdays. ";
  for (std::string& card : cards) {
    card.resize(card.size() - 2);  // the blank line that ends the card goes after the notes
    for (int line = 1; static_cast<int>(card.size()) + 4 < bytes; ++line) {
      std::string text = std::to_string(line) + ". " + std::string(kNote);
      text.resize(
          std::min<std::size_t>(text.size(), static_cast<std::size_t>(bytes) - card.size() - 4));
      card += text + "\r\n";
    }
    card += "\r\n";
  }
  return cards;
}

}  // namespace

void reportStartPeak(const Child& child) {
  std::printf("peak memory (VmHWM)        %s\n", statusField(child.pid, "VmHWM:").c_str());
}

void reportFilePeak(const Child& child, bool& allMet) {
  const long peak = peakKb(child.pid);
  const std::string peakLabel = "peak memory, " + std::to_string(kFileCards) + " cards";
  std::printf("%-27s%8ld kB   target: under %ld kB (VmHWM)", peakLabel.c_str(), peak,
              kPeakTargetKb);
  verdict(allMet, peak >= 0 && peak < kPeakTargetKb);
}

// Peak memory with a store of 1001 cards of about 1 KB: 999 loaded from a file, two added.
bool measureLargePeak(const std::filesystem::path& directory, const FloorIdle& floor,
                      bool& allMet) {
  const std::vector<std::string> cards = makeLargeCards(kFileCards, kLargeCardBytes);
  std::string contents;
  for (const std::string& card : cards) contents += card;
  std::ofstream(directory / kLargeFileName, std::ios::binary) << contents;
  MiniTerminal terminal;
  Child child = launch(directory, {kLargeFileName});
  const std::vector<std::string> titles = titlesOf(cards);
  bool ok =
      waitFor(child, terminal, 10'000,
              "the first screen with " + std::to_string(kFileCards) + " cards of " + kLargeFileName,
              [&] { return loadedScreen(terminal, titles); }) &&
      addCards(child, terminal, {"Fairbanks, Miles", "Quayle, Dorothy"}, kFileCards);
  if (ok) {
    drain(child, terminal, 20, 500);
    const long peak = peakKb(child.pid);
    std::printf(
        "%-27s%8ld kB  bare ncurses %ld kB   target: at most %ld kB (VmHWM; %s: %zu "
        "bytes)",
        "peak memory, 1001 x 1 KB", peak, floor.peakKb, kLargePeakTargetKb, kLargeFileName,
        contents.size());
    verdict(allMet, peak >= 0 && peak <= kLargePeakTargetKb);
  }
  stop(child, terminal);
  removeRescueFiles(directory);
  return ok;
}

}  // namespace bench

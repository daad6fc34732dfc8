// The first screens: the time from the start of an empty start to its first complete screen,
// and from the starts with the file of 999 cards named on the command line and without it,
// each beside the bare ncurses program's start to the same screen. The empty start's session
// goes on to measure the figures of its other groups.
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cards.h"
#include "figures.h"

namespace bench {

namespace {

constexpr double kFirstScreenTargetMs = 10.0;
constexpr double kStartToFloorTarget = 1.15;

struct StartTimes {
  double wallMs;
  double processorMs;
  Frame frame;  // the first complete screen
};

// One start to the first complete screen, of the program with the file named on the command
// line or without, or of the bare ncurses program drawing that screen from `floorScreens`;
// nothing when the screen did not come within 10 s.
std::optional<StartTimes> timeStart(const std::filesystem::path& directory, const std::string* file,
                                    const std::vector<std::string>& titles,
                                    const std::filesystem::path* floorScreens = nullptr) {
  MiniTerminal terminal;
  Child child =
      floorScreens != nullptr
          ? launchIn(directory, VELLOBOX_FLOOR_PATH, {floorScreens->string()})
          : launch(directory, file ? std::vector<std::string>{*file} : std::vector<std::string>{});
  const std::string who = floorScreens != nullptr ? "the bare ncurses program's " : "";
  const bool shown = waitFor(
      child, terminal, 10'000,
      file ? who + "first screen with " + std::to_string(titles.size()) + " cards of " + *file
           : who + "first screen without a file",
      [&] { return file ? loadedScreen(terminal, titles) : mainScreenComplete(terminal); });
  StartTimes times{msSince(child.started), processorMs(child.pid), terminal.frame()};
  stop(child, terminal);
  if (!shown) return std::nullopt;
  return times;
}

}  // namespace

// Starts with and without the file, the program's and the bare ncurses program's drawing the
// same first screens, in turns (the order turning round each time), and prints the medians and
// their ratios beside the targets.
bool measureLoadedStart(const std::filesystem::path& directory, const std::string& file,
                        const std::vector<std::string>& titles, int starts, bool& allMet,
                        StartFigures& figures) {
  // bare, loaded, the floor's bare, the floor's loaded
  std::array<std::vector<double>, 4> wall, processor;
  const std::array<std::filesystem::path, 2> floorScreens = {directory / "floor-start-bare.txt",
                                                             directory / "floor-start-loaded.txt"};
  // One round first, not counted, so that the programs and the file are in the page cache; it
  // gives the screens the bare ncurses program draws.
  for (int i = -1; i < starts; ++i) {
    for (int turn = 0; turn < 4; ++turn) {
      const int kind = (turn + (i < 0 ? 0 : i)) % 4;
      if (i < 0 && kind >= 2) continue;
      const bool withFile = kind % 2 == 1;
      const std::optional<StartTimes> times =
          timeStart(directory, withFile ? &file : nullptr, titles,
                    kind >= 2 ? &floorScreens[static_cast<std::size_t>(kind - 2)] : nullptr);
      if (!times) return false;
      if (i < 0) {
        writeFloorScreens(floorScreens[static_cast<std::size_t>(kind)], {times->frame});
        continue;
      }
      wall[static_cast<std::size_t>(kind)].push_back(times->wallMs);
      processor[static_cast<std::size_t>(kind)].push_back(times->processorMs);
    }
  }
  std::printf(
      "start to the first screen   VELLOBOX  bare ncurses   (medians of %d starts in turns)\n",
      starts);
  const std::string loadedLabel = "first screen, " + std::to_string(titles.size()) + " cards";
  for (int kind = 0; kind < 2; ++kind) {
    const auto k = static_cast<std::size_t>(kind);
    const double ours = median(wall[k]);
    const double floor = median(wall[k + 2]);
    std::printf(
        "%-27s%7.2f ms  %9.2f ms   ratio %.2f, target: at most %.2f (processor time "
        "%.2f and %.2f ms)",
        kind == 0 ? "first screen, no file" : loadedLabel.c_str(), ours, floor, ours / floor,
        kStartToFloorTarget, median(processor[k]), median(processor[k + 2]));
    verdict(allMet, ours / floor <= kStartToFloorTarget);
  }
  figures.bareMs = median(wall[0]);
  figures.loadedMs = median(wall[1]);
  std::printf("%-27s%8.2f      (processor time: %.2f)\n", "  with the file / without",
              figures.loadedMs / figures.bareMs, median(processor[1]) / median(processor[0]));
  return true;
}

bool measureEmptyStart(const std::filesystem::path& directory, const Options& options, bool& allMet,
                       Traffic& traffic) {
  MiniTerminal terminal;
  Child child = launch(directory, {});
  // A directory of many long names may take long before the program had them named.
  const int limitSeconds = options.longNames > 0 ? 120 : 10;
  if (!pump(child, terminal, child.started + std::chrono::seconds(limitSeconds),
            [&] { return mainScreenComplete(terminal); })) {
    std::fprintf(stderr, "the main screen did not appear within %d s\n", limitSeconds);
    stop(child, terminal);
    return false;
  }
  const double firstScreenMs = msSince(child.started);
  traffic.firstDraw = child.received;
  traffic.startFrames.push_back(terminal.frame());
  if (options.longNames > 0) std::printf("beside %d files of long names\n", options.longNames);
  std::printf("first complete screen      %8.2f ms   target: under %.0f ms", firstScreenMs,
              kFirstScreenTargetMs);
  verdict(allMet, firstScreenMs < kFirstScreenTargetMs);

  // Let start-up settle before the processor time is measured.
  pump(child, terminal, Clock::now() + std::chrono::milliseconds(500), [] { return false; });
  if (!measureClockTicks(child, terminal, traffic)) {
    stop(child, terminal);
    return false;
  }
  const std::optional<FloorIdle> floorIdle =
      measureFloorIdle(directory, traffic.startFrames.front(), options.seconds);
  if (!floorIdle) {
    stop(child, terminal);
    return false;
  }
  traffic.floorIdle = *floorIdle;
  std::printf("waiting                    wake-ups processor\n");
  reportIdle("  on the main screen", measureIdle(child, terminal, options.seconds), *floorIdle,
             allMet);
  if (!measureClockLag(child, terminal, options.seconds, allMet)) {
    stop(child, terminal);
    return false;
  }

  if (!measureCardList(child, terminal, options.listKeys, allMet)) {
    stop(child, terminal);
    return false;
  }

  // In the file box, opened by L and left with Esc.
  type(child, "l");
  if (!waitFor(child, terminal, 5000, "\"LOAD FILE\" on row 5",
               [&] { return terminal.row(5).substr(60, 9) == U"LOAD FILE"; })) {
    stop(child, terminal);
    return false;
  }
  drain(child, terminal, 20, 500);
  reportIdle("  in the file box", measureIdle(child, terminal, options.seconds), *floorIdle,
             allMet);
  type(child, "\x1b[27u");
  if (!waitFor(child, terminal, 5000, "the file box's frame back after Esc",
               [&] { return terminal.at(5, 60) == U'─'; })) {
    stop(child, terminal);
    return false;
  }
  drain(child, terminal, 20, 500);

  type(child, "q");
  if (!waitFor(child, terminal, 5000, "Q to ask \"Exit to DOS? (Y/N)\" on row 22",
               [&] { return contains(terminal.row(22), U"Exit to DOS? (Y/N)"); })) {
    allMet = false;
  } else {
    reportIdle("  at a question", measureIdle(child, terminal, options.seconds), *floorIdle,
               allMet);
  }
  reportStartPeak(child);

  type(child, "\r");
  int status = 0;
  if (waitFor(child, terminal, 5000, "the program to end after Enter at the question",
              [&] { return waitpid(child.pid, &status, WNOHANG) == child.pid; }))
    child.pid = -1;
  stop(child, terminal);
  return true;
}

}  // namespace bench

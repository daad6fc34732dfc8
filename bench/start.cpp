// The first screens: the time from the start to the first complete screen with the file of 999
// cards named on the command line and without it, each beside two floors: the bare ncurses
// program drawing the same first screen, and the plain ncurses list program showing the same
// cards (or none). The empty start's session goes on to measure the figures of its other
// groups.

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

// The floors a start is set beside, and the most each start may take of the floor's time.
enum class Floor { kProgram, kScreens, kList };
constexpr double kScreensFloorTarget = 1.15;
constexpr double kListFloorTargetEmpty = 1.0;
constexpr double kListFloorTargetLoaded = 1.15;

struct StartTimes {
  double wallMs;
  double processorMs;
  Frame frame;  // the first complete screen
};

// One start to the first complete screen, of the program with the file named on the command
// line or without, of the bare ncurses program drawing that screen from `floorScreens`, or of
// the list program showing the file's cards or none; nothing when the screen did not come
// within 10 s.
std::optional<StartTimes> timeStart(const std::filesystem::path& directory, const std::string* file,
                                    const std::vector<std::string>& titles, Floor floor,
                                    const std::filesystem::path* floorScreens = nullptr) {
  MiniTerminal terminal;
  const std::vector<std::string> arguments =
      file ? std::vector<std::string>{*file} : std::vector<std::string>{};
  Child child = floor == Floor::kScreens
                    ? launchIn(directory, VELLOBOX_FLOOR_PATH, {floorScreens->string()})
                : floor == Floor::kList ? launchIn(directory, VELLOBOX_LIST_PATH, arguments)
                                        : launch(directory, arguments);
  const std::string who = floor == Floor::kScreens ? "the bare ncurses program's "
                          : floor == Floor::kList  ? "the list program's "
                                                   : "";
  const bool shown = waitFor(
      child, terminal, 10'000,
      file ? who + "first screen with " + std::to_string(titles.size()) + " cards of " + *file
           : who + "first screen without a file",
      [&] {
        // The list program marks the end of its screen; its first row shows the first card.
        if (floor == Floor::kList)
          return terminal.stringsEnded() > 0 &&
                 (!file || contains(terminal.row(1), ascii(titles.front())));
        return file ? loadedScreen(terminal, titles) : mainScreenComplete(terminal);
      });
  StartTimes times{msSince(child.started), processorMs(child.pid), terminal.frame()};
  stop(child, terminal);
  if (!shown) return std::nullopt;
  return times;
}

}  // namespace

// Starts with and without the file, the program's and those of both floors to the same first
// screens, in turns (the order turning round each time), and prints the medians and their
// ratios beside the targets.
bool measureLoadedStart(const std::filesystem::path& directory, const std::string& file,
                        const std::vector<std::string>& titles, int starts, bool& allMet,
                        StartFigures& figures) {
  // Kinds 0 to 5: the program without and with the file, the bare ncurses program's screens
  // without and with it, the list program without and with it.
  constexpr int kKinds = 6;
  std::array<std::vector<double>, kKinds> wall, processor;
  const std::array<std::filesystem::path, 2> floorScreens = {
      scratchDirectory() / "floor-start-bare.txt", scratchDirectory() / "floor-start-loaded.txt"};
  // One round first, not counted, so that the programs and the file are in the page cache; it
  // gives the screens the bare ncurses program draws.
  for (int i = -1; i < starts; ++i) {
    for (int turn = 0; turn < kKinds; ++turn) {
      const int kind = (turn + (i < 0 ? 0 : i)) % kKinds;
      if (i < 0 && kind >= 2) continue;
      const bool withFile = kind % 2 == 1;
      const Floor floor = kind < 2 ? Floor::kProgram : kind < 4 ? Floor::kScreens : Floor::kList;
      const std::optional<StartTimes> times =
          timeStart(directory, withFile ? &file : nullptr, titles, floor,
                    &floorScreens[static_cast<std::size_t>(kind % 2)]);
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
      "start to the first screen   VELLOBOX      floor   ratio   (medians of %d starts in turns; "
      "processor time of each)\n",
      starts);
  const std::string cards = std::to_string(titles.size()) + " cards";
  const struct {
    int kind;  // the program's
    int floorKind;
    std::string label;
    double target;
  } lines[] = {
      {0, 4, "no file, list program", kListFloorTargetEmpty},
      {1, 5, cards + ", list program", kListFloorTargetLoaded},
      {0, 2, "no file, same screens", kScreensFloorTarget},
      {1, 3, cards + ", same screens", kScreensFloorTarget},
  };
  for (const auto& line : lines) {
    const auto ours = static_cast<std::size_t>(line.kind);
    const auto floor = static_cast<std::size_t>(line.floorKind);
    const double ratio = median(wall[ours]) / median(wall[floor]);
    std::printf("  %-25s%7.2f ms %7.2f ms  %6.2f   target: at most %.2f (%.2f and %.2f ms)",
                line.label.c_str(), median(wall[ours]), median(wall[floor]), ratio, line.target,
                median(processor[ours]), median(processor[floor]));
    verdict(allMet, ratio <= line.target);
  }
  figures.bareMs = median(wall[0]);
  figures.loadedMs = median(wall[1]);
  std::printf("  %-25s%7.2f       (processor time: %.2f)\n", "with the file / without",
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
  // The time to this screen is judged in the paired starts of the file's figures; a single
  // start says little on a machine that others use.
  traffic.firstDraw = child.received;
  traffic.startFrames.push_back(terminal.frame());
  if (options.longNames > 0) std::printf("beside %d files of long names\n", options.longNames);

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
  const Idle mainScreen = measureIdle(child, terminal, options.seconds);
  reportIdle("  on the main screen", mainScreen, *floorIdle, allMet);
  if (!measureTickProcessor(child, terminal, directory, options.seconds, allMet)) {
    stop(child, terminal);
    return false;
  }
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
  waitForEnd(child, terminal, 5000, "the program to end after Enter at the question");
  stop(child, terminal);
  return true;
}

}  // namespace bench

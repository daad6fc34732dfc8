// The bytes written to the terminal: per Down key on a card list longer than the window, on
// the list of 30 cards typed in and on the 999 cards of the file, for a Load of that file, and
// side by side with the bare ncurses program's for the same screens (the first draw, a clock
// tick, the Down keys).
#include <sys/wait.h>

#include <algorithm>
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

constexpr double kBytesPerKeyTarget = 150.0;
constexpr std::size_t kFirstDrawTargetBytes = 2500;
constexpr double kTickTargetBytes = 8.0;
constexpr int kTicks = 5;
constexpr int kCards = 30;
constexpr std::string_view kFloorMark = "\x1b_vellobox floor\x1b\\";

std::string cardTitle(int number) {
  char text[24];
  std::snprintf(text, sizeof text, "Card %02d", number);
  return text;
}

// One pass over a list of cards whose first lines are `titles`: Home, then `keys` Down keys one
// at a time, all after one change of the TIME field and before the next. The bytes of each Down
// key, the first kListRows - 1 moving the pointer and the rest scrolling; nothing when a wait
// gave up. `clockChanged` tells that the TIME field changed during the pass, which then counts
// for nothing.
std::optional<std::vector<std::size_t>> walkList(Child& child, MiniTerminal& terminal,
                                                 const std::vector<std::string>& titles, int keys,
                                                 bool& clockChanged, std::vector<Frame>& frames) {
  frames.clear();
  clockChanged = false;
  const std::u32string before = timeField(terminal);
  if (!waitFor(child, terminal, 3000, "the TIME field to change",
               [&] { return timeField(terminal) != before; }))
    return std::nullopt;
  drain(child, terminal, 5, 200);
  const std::u32string second = timeField(terminal);
  type(child, "\x1b[H");
  if (!waitFor(child, terminal, 2000, "Home to show cards 1 to 8 with the pointer on row 0",
               [&] { return cardListShows(terminal, titles, 0, 0); }))
    return std::nullopt;
  // The list may show that already (what Home changes is then only the message row), and the
  // program answers a key only after its next reading of the clock, which waits for the next
  // hundredth of a second: what Home sends has all come once 20 ms passed without a byte.
  drain(child, terminal, 20, 300);
  frames.push_back(terminal.frame());
  std::vector<std::size_t> perKey;
  int top = 0;
  int row = 0;
  for (int key = 0; key < keys; ++key) {
    if (row < kListRows - 1)
      ++row;
    else
      ++top;
    const std::size_t start = child.received;
    type(child, "\x1b[B");
    char what[96];
    std::snprintf(what, sizeof what, "Down to show cards %d to %d with the pointer on row %d",
                  top + 1, top + kListRows, row);
    if (!waitFor(child, terminal, 2000, what,
                 [&] { return cardListShows(terminal, titles, top, row); }))
      return std::nullopt;
    drain(child, terminal, 5, 200);
    perKey.push_back(child.received - start);
    frames.push_back(terminal.frame());
  }
  clockChanged = timeField(terminal) != second;
  return perKey;
}

// Runs the bare ncurses program on `frames` in a pseudo-terminal of 80 x 25 like the one the
// program has (xterm-256color, a UTF-8 locale) and gives the bytes it sent for each screen;
// nothing when it failed or, read back by the terminal emulator, showed something else.
std::optional<std::vector<std::size_t>> floorBytes(const std::filesystem::path& directory,
                                                   const std::vector<Frame>& frames) {
  const std::filesystem::path path = scratchDirectory() / "floor-screens.txt";
  writeFloorScreens(path, frames);
  const Child child = launchIn(directory, VELLOBOX_FLOOR_PATH, {path.string()});
  std::string output;
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < until) {
    pollfd p{child.master, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[8192];
    const ssize_t n = ::read(child.master, buffer, sizeof buffer);
    if (n <= 0) break;  // the program has ended and closed the terminal
    output.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  if (waitpid(child.pid, &status, WNOHANG) != child.pid) {
    kill(child.pid, SIGKILL);
    waitpid(child.pid, &status, 0);
  }
  close(child.master);
  std::vector<std::size_t> bytes;
  MiniTerminal terminal;
  std::string replies;
  std::size_t from = 0;
  for (std::size_t at = output.find(kFloorMark);
       at != std::string::npos && bytes.size() < frames.size();
       at = output.find(kFloorMark, from)) {
    bytes.push_back(at - from);
    terminal.feed(std::string_view(output).substr(from, at - from), replies);
    from = at + kFloorMark.size();
    const Frame shown = terminal.frame();
    const Frame& wanted = frames[bytes.size() - 1];
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (visible(shown[i]) == visible(wanted[i])) continue;
      std::fprintf(stderr, "the bare ncurses program's screen %zu differs at row %zu, column %zu\n",
                   bytes.size() - 1, i / kColumns, i % kColumns);
      return std::nullopt;
    }
  }
  if (bytes.size() != frames.size()) {
    std::fprintf(stderr, "the bare ncurses program drew %zu of %zu screens\n", bytes.size(),
                 frames.size());
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

// Walks a list, again when the clock changed during a pass (five passes at most), and prints
// the bytes per Down key beside the target: false when the list could not be walked. The
// screens of the pass, the list after Home and after each key, and the bytes of its keys are
// kept in `walk`.
bool reportDownBytes(Child& child, MiniTerminal& terminal, const std::vector<std::string>& titles,
                     int keys, const char* label, bool listKeys, bool& allMet, ListWalk& walk) {
  std::optional<std::vector<std::size_t>> perKey;
  for (int pass = 0; pass < 5; ++pass) {
    bool clockChanged = false;
    perKey = walkList(child, terminal, titles, keys, clockChanged, walk.frames);
    if (!perKey) return false;
    if (!clockChanged) break;
    perKey.reset();
  }
  if (!perKey) {
    std::fprintf(stderr, "the clock changed during each of 5 passes over the %s\n", label);
    return false;
  }
  const std::vector<std::size_t>& bytes = *perKey;
  walk.bytes = bytes;
  const std::size_t moves = kListRows - 1;
  if (listKeys) {
    std::printf("bytes of each Down key, %s (%zu moving the pointer, then scrolling):", label,
                moves);
    for (const std::size_t n : bytes) std::printf(" %zu", n);
    std::printf("\n");
  }
  // The figure for all keys says how many there were.
  const struct {
    const char* what;
    std::size_t from, to;
    bool countsKeys;
  } parts[] = {{"moving", 0, moves, false},
               {"scrolling", moves, bytes.size(), false},
               {"together", 0, bytes.size(), true}};
  for (const auto& part : parts) {
    const double average = mean(bytes, part.from, part.to);
    std::printf("%-27s%8.1f B    target: at most %.0f B a key",
                (std::string(label) + " Down, " + part.what).c_str(), average, kBytesPerKeyTarget);
    if (part.countsKeys) std::printf(" (%zu keys)", bytes.size());
    verdict(allMet, average <= kBytesPerKeyTarget);
  }
  return true;
}

// The card list figure: false when the cards could not be added or the list not walked.
bool measureCardList(Child& child, MiniTerminal& terminal, bool listKeys, bool& allMet) {
  std::vector<std::string> titles;
  for (int i = 1; i <= kCards; ++i) titles.push_back(cardTitle(i));
  if (!addCards(child, terminal, titles, 0)) return false;
  ListWalk walk;
  return reportDownBytes(child, terminal, titles, kCards - 1, "card list", listKeys, allMet, walk);
}

// Waits for kTicks clock ticks after the next one, each the TIME field changing on the idle
// main screen, and keeps the bytes of each and the screens.
bool measureClockTicks(Child& child, MiniTerminal& terminal, Traffic& traffic) {
  for (int tick = 0; tick <= kTicks; ++tick) {
    const std::u32string before = timeField(terminal);
    const std::size_t start = child.received;
    if (!waitFor(child, terminal, 3000, "the TIME field to change",
                 [&] { return timeField(terminal) != before; }))
      return false;
    drain(child, terminal, 5, 200);
    if (tick > 0) traffic.ticks.push_back(child.received - start);
    traffic.startFrames.push_back(terminal.frame());
  }
  return true;
}

// The bytes a Load of the file sends to the terminal: L, the pointer to the file, and Enter,
// counted from that Enter until the list shows the file's cards and the message row is clear.
bool measureLoadBytes(const std::filesystem::path& directory, const std::string& file,
                      const std::vector<std::string>& titles) {
  MiniTerminal terminal;
  Child child = launch(directory, {});
  bool ok = waitFor(child, terminal, 10'000, "the first screen without a file",
                    [&] { return mainScreenComplete(terminal); });
  const std::u32string name = ascii(file);
  const auto onFile = [&] {
    for (int r = 6; r <= 13; ++r)
      if (terminal.at(r, 56) == U'►' && contains(terminal.row(r).substr(58, 14), name)) return true;
    return false;
  };
  ok = ok && (type(child, "l"), waitFor(child, terminal, 2000, "\"LOAD FILE\" on row 5", [&] {
                return terminal.row(5).substr(60, 9) == U"LOAD FILE";
              }));
  for (int key = 0; ok && key < 12 && !onFile(); ++key) {
    type(child, "\x1b[B");
    drain(child, terminal, 20, 300);
  }
  ok = ok && onFile();
  if (ok) {
    drain(child, terminal, 20, 300);
    const std::size_t before = child.received;
    type(child, "\r");
    ok = waitFor(child, terminal, 10'000, "the list of " + file + " after L", [&] {
      return loadedScreen(terminal, titles) && !contains(terminal.row(22), U"Loading");
    });
    drain(child, terminal, 50, 1000);
    if (ok)
      std::printf("%-27s%8zu B    (L, Enter on %s: %zu cards until the list shows them)\n",
                  "a load, bytes", child.received - before, file.c_str(), titles.size());
  }
  stop(child, terminal);
  removeRescueFiles(directory);
  return ok;
}

// The side-by-side table: each figure of the program, the bare ncurses program's for the same
// screens, and the target.
bool reportTraffic(const std::filesystem::path& directory, const Traffic& traffic, bool& allMet) {
  std::printf("bytes to the terminal      VELLOBOX  bare ncurses\n");
  const auto line = [](const char* label, const std::string& ours, const std::string& floor) {
    std::printf("%-27s%8s  %12s", label, ours.c_str(), floor.c_str());
  };
  if (traffic.firstDraw) {
    const std::optional<std::vector<std::size_t>> floor =
        floorBytes(directory, traffic.startFrames);
    if (!floor) return false;
    line("first draw", std::to_string(*traffic.firstDraw), std::to_string((*floor)[0]));
    std::printf("   target: at most %zu B", kFirstDrawTargetBytes);
    verdict(allMet, *traffic.firstDraw <= kFirstDrawTargetBytes);
    std::vector<double> ours(traffic.ticks.begin(), traffic.ticks.end());
    std::vector<double> theirs(floor->begin() + 2, floor->end());
    line("clock tick", count(median(ours), 1), count(median(theirs), 1));
    std::printf("   target: at most %.0f B (median of %zu ticks; largest %.0f and %.0f)",
                kTickTargetBytes, ours.size(), *std::max_element(ours.begin(), ours.end()),
                *std::max_element(theirs.begin(), theirs.end()));
    verdict(allMet, median(ours) <= kTickTargetBytes);
  }
  if (!traffic.fileWalk.frames.empty()) {
    const std::optional<std::vector<std::size_t>> floor =
        floorBytes(directory, traffic.fileWalk.frames);
    if (!floor) return false;
    const std::vector<std::size_t> theirs(floor->begin() + 1, floor->end());
    const std::vector<std::size_t>& ours = traffic.fileWalk.bytes;
    const std::size_t moves = kListRows - 1;
    line("999 cards, Down, moving", count(mean(ours, 0, moves), 1),
         count(mean(theirs, 0, moves), 1));
    std::printf("\n");
    line("999 cards, Down, scrolling", count(mean(ours, moves, ours.size()), 1),
         count(mean(theirs, moves, theirs.size()), 1));
    std::printf("\n");
    // The program's figures have been judged where they were measured.
    line("999 cards, Down, together", count(mean(ours, 0, ours.size()), 1),
         count(mean(theirs, 0, theirs.size()), 1));
    std::printf("\n");
  }
  return true;
}

}  // namespace bench

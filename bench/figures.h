// The figures of the benchmark, in files by group: start.cpp (the first screens, and the empty
// start's session that measures its other figures), idle.cpp (waiting, and the clock),
// calls.cpp (the system calls of a start and of a tick), bytes.cpp (the bytes sent to the
// terminal, beside the bare ncurses program's), memory.cpp
// (peak memory), files.cpp (the address file of 999 cards and what is done with it) and
// paste.cpp (a paste into the card editor, and the end). Each prints its lines with the
// target and the verdict; vellobox_bench.cpp runs them in order.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "driver.h"

namespace bench {

// What a process costs while it waits: wake-ups (voluntary context switches) per second and
// processor time as a percentage of one core, both read from /proc over the measuring period.
struct Idle {
  double wakeupsPerSecond = 0.0;
  double percent = 0.0;
  double processorMs = 0.0;  // over the whole period
};

// The bare ncurses program on one screen, waiting for a key as an idle program does: its idle
// figures and its peak memory, for the table beside the program's.
struct FloorIdle {
  Idle idle;
  long peakKb = -1;
};

// One pass over a list: the screens (the list after Home, then after each key) and the bytes of
// each key.
struct ListWalk {
  std::vector<Frame> frames;
  std::vector<std::size_t> bytes;
};

// The figures the comparison takes: the first draw of an empty start, clock ticks on its idle
// main screen and the Down keys on the list of 999 cards, with the screens they showed.
struct Traffic {
  std::optional<std::size_t> firstDraw;
  std::vector<std::size_t> ticks;
  // The first screen, the screen after the tick before the counted ones, then after each of
  // those.
  std::vector<Frame> startFrames;
  ListWalk fileWalk;
  std::optional<FloorIdle> floorIdle;
};

// The figures of the starts: the medians of the program's and the bare ncurses program's.
struct StartFigures {
  double bareMs = 0.0;
  double loadedMs = 0.0;
};

// ---------------------------------------------------------------------------------------------
// start.cpp

bool measureEmptyStart(const std::filesystem::path& directory, const Options& options, bool& allMet,
                       Traffic& traffic);

// Starts with and without the file, the program's and the bare ncurses program's drawing the
// same first screens, in turns (the order turning round each time), and prints the medians and
// their ratios beside the targets.
bool measureLoadedStart(const std::filesystem::path& directory, const std::string& file,
                        const std::vector<std::string>& titles, int starts, bool& allMet,
                        StartFigures& figures);

// ---------------------------------------------------------------------------------------------
// idle.cpp

Idle measureIdle(Child& child, MiniTerminal& terminal, int seconds);

// The processor time of a clock tick on the idle main screen beside the bare clock's, the two
// running side by side: each second's, for `seconds` seconds (10 at least), and the ratio of
// the medians beside the target.
bool measureTickProcessor(Child& child, MiniTerminal& terminal,
                          const std::filesystem::path& directory, int seconds, bool& allMet);

std::optional<FloorIdle> measureFloorIdle(const std::filesystem::path& directory,
                                          const Frame& frame, int seconds);

// One line of the idle table: the program's figures at one place beside the floor's.
void reportIdle(const char* place, const Idle& ours, const FloorIdle& floor, bool& allMet);

// How late the TIME field turns on the idle main screen, against the host's time rounded to the
// nearest second (the program's clock starts as the host's): over `seconds`, each change of the
// field as it reaches the terminal, from the moment the rounded host time turned to the value
// shown (half a second before it). Median and worst, in milliseconds.
bool measureClockLag(Child& child, MiniTerminal& terminal, int seconds, bool& allMet);

// ---------------------------------------------------------------------------------------------
// bytes.cpp

// Waits for kTicks clock ticks after the next one, each the TIME field changing on the idle
// main screen, and keeps the bytes of each and the screens.
bool measureClockTicks(Child& child, MiniTerminal& terminal, Traffic& traffic);

// Walks a list, again when the clock changed during a pass (five passes at most), and prints
// the bytes per Down key beside the target: false when the list could not be walked. The
// screens of the pass, the list after Home and after each key, and the bytes of its keys are
// kept in `walk`.
bool reportDownBytes(Child& child, MiniTerminal& terminal, const std::vector<std::string>& titles,
                     int keys, const char* label, bool listKeys, bool& allMet, ListWalk& walk);

// The card list figure: false when the cards could not be added or the list not walked.
bool measureCardList(Child& child, MiniTerminal& terminal, bool listKeys, bool& allMet);

// The bytes a Load of the file sends to the terminal: L, the pointer to the file, and Enter,
// counted from that Enter until the list shows the file's cards and the message row is clear.
bool measureLoadBytes(const std::filesystem::path& directory, const std::string& file,
                      const std::vector<std::string>& titles);

// The side-by-side table: each figure of the program, the bare ncurses program's for the same
// screens, and the target.
bool reportTraffic(const std::filesystem::path& directory, const Traffic& traffic, bool& allMet);

// ---------------------------------------------------------------------------------------------
// calls.cpp

// The system calls of a start without a file until its first screen, beside the list
// program's, what the program did among them, and the calls of a clock tick on the idle main
// screen beside the bare clock program's, from strace; without strace, the read and write
// calls /proc counts for the start.
bool measureCalls(const std::filesystem::path& directory, bool& allMet);

// ---------------------------------------------------------------------------------------------
// memory.cpp

// Prints the peak memory of an empty start's program, as /proc has it.
void reportStartPeak(const Child& child);

// Prints the peak memory of the program with the 999 cards loaded, beside its target.
void reportFilePeak(const Child& child, bool& allMet);

// Peak memory with a store of 1001 cards of about 1 KB: 999 loaded from a file, two added.
bool measureLargePeak(const std::filesystem::path& directory, const FloorIdle& floor, bool& allMet);

// ---------------------------------------------------------------------------------------------
// files.cpp

// The figures of a start with the file of 999 cards: the first screen against a start
// without it and against the bare ncurses program, load and save per card, peak memory, bytes
// per Down key and Esc in the editor to the sorted list in a store of 1001 cards.
bool measureAddressFile(const std::filesystem::path& directory, const Options& options,
                        bool& allMet, Traffic& traffic);

// ---------------------------------------------------------------------------------------------
// paste.cpp

// A paste of 256 characters into the first line of a new card (a whole line's worth), as
// bracketed paste or as plain typing: the time from writing it until its last characters are
// on screen. Then Esc stores the card and Q and Enter, written together, end the program: the
// time from writing them to its end is added to `ends`.
bool measurePaste(const std::filesystem::path& directory, bool bracketed, const Options& options,
                  const std::optional<FloorIdle>& floorIdle, bool& allMet,
                  std::vector<double>& ends);

// The time from Q and Enter to the program's end, the longest of the sessions', beside its
// target.
void reportEnds(const std::vector<double>& ends, bool& allMet);

// ---------------------------------------------------------------------------------------------
// exchange.cpp
// The exchange commands of `program` beside the peer's converter (abook --convert) on the same
// cards: import and export of 1,000 and 10,000, and the export of one card of many lines.
bool measureExchange(const std::filesystem::path& directory, const std::filesystem::path& program,
                     bool& allMet);

}  // namespace bench

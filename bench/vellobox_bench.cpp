// Measures the real program as a user meets it: VELLOBOX.EXE runs in a pseudo-terminal of
// 80 x 25, from a private directory holding a copy of it (named as DOS shows it, as a user's
// directory of cards mostly is), beside floors of the same kind in pseudo-terminals of the same
// kind: a bare ncurses program (bench/ncurses_floor.cpp, built as vellobox_floor) that draws the
// very screens the program showed, as the benchmark's own small terminal emulator read them; a
// plain ncurses list program (bench/ncurses_list.cpp, vellobox_list) that shows the first lines
// of the same cards, or none, and moves a highlight with Down; a bare clock program
// (bench/terminfo_clock.cpp, vellobox_clock) that shows the time where the status panel does;
// and, for a save, a program that writes the same bytes at the physical floor when a key asks
// for it (bench/save_floor.cpp, vellobox_save_floor). Each figure is printed once, with its
// floor where it has one, and its one target.
//
// An empty start:
//  - waiting on the main screen, in the file box (L) and at a question ("Exit to DOS? (Y/N)"
//    after Q): the wake-ups a second, counted as voluntary context switches, and the processor
//    time as a share of one core (/proc/PID/status and schedstat), each over a measuring period,
//    beside the bare program waiting for a key on the first screen,
//  - the processor time of a clock tick on the idle main screen beside the bare clock's, the
//    two running side by side: each second's (a tick of each), the medians and their ratio,
//  - how late the TIME field turns against the host's time rounded to the nearest second, over
//    the same period on the main screen (median, worst and earliest),
//  - the bytes written to the terminal per Down key in a card list longer than the window:
//    30 cards "Card 01" to "Card 30" are added through the card editor as a user would (A, the
//    first line, Esc), then Home and 29 Down keys, one at a time, each waiting until the screen
//    shows the move; the mean is reported for the pointer walking the window rows, for the
//    window scrolling one card a key, and for both together,
// then, where strace is installed, a start under it:
//  - the system calls until the first complete screen, beside the list program's until its
//    first screen, and among them the stat calls, the directories listed (each once at most,
//    none above the start directory), the opens of VELLOBOX.EXE (one) and the looks for lp on
//    the PATH (none, until something is printed); without strace the read and write calls
//    /proc counts stand in, unjudged,
//  - the system calls of a clock tick on the idle main screen, beside the bare clock's,
// then, with an address file of 999 cards that it makes in the same directory (PEOPLE.VLX,
// about 200 bytes a card: a name, a street, a town, three numbers, an address, a workplace and
// a note, in the sorted order the program saves; --write-file PATH writes it alone):
//  - the time from the start to the first complete screen without a file and with the file
//    named on the command line (the card list showing its first eight cards and CARDS 999),
//    each as a ratio to the list program's start to its first screen of the same cards and to
//    the bare ncurses program's start to the same screen: medians of --starts N starts of each
//    of the six (31 unless said otherwise), taken in turns, with the processor time each had
//    used when its screen was complete; and from the two starts of the program, the load time
//    per card,
//  - its peak memory with the 999 cards loaded (VmHWM),
//  - the bytes per Down key on the list of 999 cards, as for the 30 cards, over 7 keys moving
//    the pointer and 40 scrolling,
//  - Find in Amount mode over the 999 cards for a text none holds: from the mode letter to the
//    count on the message row (median of 5),
//  - the time from Esc in the card editor to the sorted list drawn in a store of 1001 cards:
//    two cards are added through A, then the first card is edited --edits N times (21 unless
//    said otherwise), an "M" put before its first line (it then sorts among the M's) and taken
//    out again (it sorts back to the start); the time runs from Esc until the list shows the
//    card in its new place, and the median is reported. That Esc is sent as the unambiguous
//    CSI 27 u of the terminals that report keys that way: a lone ESC byte becomes a key only
//    after 50 ms without a byte after it, which would hide what the program does,
//  - the save of the 1001 cards: S, the pointer on the file, Enter and Enter again to overwrite
//    it, timed from that answer until the file box has its frame back, beside the physical
//    floor of the same bytes (a temporary file beside the target, flushed, renamed over it, and
//    the directory flushed) in a pseudo-terminal of the same kind, timed from the key that asks
//    for it until its screen says it is done, so that the carrying of the key and of the answer
//    weighs on both; and the same floor in the benchmark's own process, without either, shown
//    beside them; the three in turns, each in each place (medians of 15, the verdict on the
//    median of each round's ratio of the program's save to the floor's), and the time per card,
//  - the bytes a Load of the file of 999 cards sends, from Enter in the file box until the list
//    shows its cards and the message row is clear, in a start of its own,
//  - the print of a card of 60 lines from the card editor to a printer port that is a file:
//    from Alt+P until the file holds the whole printout (median of 5), in a start of its own,
// and at the end, each from a start of its own:
//  - waiting in the card editor on a new card, as for the other places; then a paste of 256
//    characters into its first line, typed, and in a second start bracketed, the time from
//    writing it until its last characters are on screen; Esc stores the card, and Q and Enter
//    written together end the program: the time from writing them to its end, the longer of
//    the two sessions',
//  - peak memory with a store of 1001 cards of about 1 KB (LARGE.VLX of 999, two added),
//    beside the bare program's,
//  - the bytes to the terminal side by side with the bare program's for the same screens: the
//    first draw of an empty start (everything until the screen is complete, the program's
//    start-up strings and ncurses' included), a clock tick on its idle main screen (the median
//    of five, and the largest), and the Down keys on the list of 999 cards (moving the pointer,
//    scrolling, and both together; judged where they were measured). The terminal does not
//    tell the foreground of a blank, which shows only its background: the ncurses program
//    draws a blank between two glyphs of one look in theirs, any other in grey.
// --file-only measures only the figures of the file of 999 cards; --exchange only the exchange
// commands beside the peer's converter (abook --convert, installed where it is missing).
//
// With --long-names N the program's directory also holds N empty files named
// "a long name number 00001.vlx" and so on, each of which needs an alias: the first screen
// then shows what naming such a directory costs (the file box lists it at start). With
// --parent-entries N the program's directory is "cards" inside the benchmark's, which holds N
// empty files of long names beside it: a directory the program does not show, whose size the
// start should not feel.
//
// How to run it: build the project as usual (the benchmark is built by default, never run by
// ctest), then
//     build/bench/vellobox_bench [--seconds N] [--keys] [--long-names N] [--parent-entries N]
//                                [--file-only] [--starts N] [--edits N] [PATH/TO/VELLOBOX.EXE]
// Without a path it runs the VELLOBOX.EXE of its own build tree. The waiting periods last 10 s
// each unless --seconds says otherwise, so a run takes about two minutes; --keys lists the
// bytes of every Down key. Home and the Down keys go right after the TIME field has changed, so
// that no clock update falls among them and every key finds the terminal's cursor where the
// previous key left it: the figure is the same from run to run (a pass during which the clock
// changed after all is made again, five times at most). The terminal answers the program's
// device attributes query as a terminal without the kitty keyboard protocol does. With
// VELLOBOX_BENCH_SCREEN set, a wait that gives up also prints the screen it had. The exit
// status is 0 when every figure meets its target, 1 when one misses it, 2 when the run failed.
//
// The figures are in files by group (figures.h lists them) around the shared driver
// (driver.h, mini_terminal.h) and the cards the benchmark makes (cards.h).

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cards.h"
#include "figures.h"

#ifndef VELLOBOX_EXE_PATH
#define VELLOBOX_EXE_PATH "VELLOBOX.EXE"
#endif

namespace {

using namespace bench;

int run(const std::filesystem::path& program, const Options& options) {
  // A name DOS shows as it is, as a user's directory of cards mostly has: the program needs no
  // listing of the directory above it to name it.
  std::string pattern = (std::filesystem::temp_directory_path() / "vbXXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory");
  const std::filesystem::path made(pattern);
  std::filesystem::path directory = made;
  if (options.parentEntries > 0) {
    directory = made / "cards";
    std::filesystem::create_directory(directory);
    for (int i = 1; i <= options.parentEntries; ++i) {
      char name[40];
      std::snprintf(name, sizeof name, "a long name number %05d.txt", i);
      std::ofstream(made / name).flush();
    }
  }
  std::filesystem::copy_file(program, directory / "VELLOBOX.EXE");
  std::filesystem::permissions(directory / "VELLOBOX.EXE", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add);
  for (int i = 1; i <= options.longNames; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "a long name number %05d.vlx", i);
    std::ofstream(directory / name).flush();
  }
  bool allMet = true;
  if (options.exchange) {
    const bool measured = measureExchange(directory, program, allMet);
    std::filesystem::remove_all(directory);
    return !measured ? 2 : allMet ? 0 : 1;
  }
  Traffic traffic;
  bool ok = options.fileOnly || measureEmptyStart(directory, options, allMet, traffic);
  ok = ok && (options.fileOnly || measureCalls(directory, allMet));
  ok = ok && measureAddressFile(directory, options, allMet, traffic);
  std::vector<double> ends;
  ok = ok && (options.fileOnly ||
              measurePaste(directory, false, options, traffic.floorIdle, allMet, ends));
  ok = ok &&
       (options.fileOnly || measurePaste(directory, true, options, std::nullopt, allMet, ends));
  if (ok) reportEnds(ends, allMet);
  ok = ok && (!traffic.floorIdle || measureLargePeak(directory, *traffic.floorIdle, allMet));
  ok = ok && reportTraffic(directory, traffic, allMet);
  std::filesystem::remove_all(made);
  removeScratchDirectory();
  if (!ok) return 2;
  return allMet ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path program = VELLOBOX_EXE_PATH;
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--seconds" && i + 1 < argc) {
      options.seconds = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--long-names" && i + 1 < argc) {
      options.longNames = std::max(0, std::atoi(argv[++i]));
    } else if (argument == "--parent-entries" && i + 1 < argc) {
      options.parentEntries = std::max(0, std::atoi(argv[++i]));
    } else if (argument == "--starts" && i + 1 < argc) {
      options.starts = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--edits" && i + 1 < argc) {
      options.edits = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--keys") {
      options.listKeys = true;
    } else if (argument == "--file-only") {
      options.fileOnly = true;
    } else if (argument == "--exchange") {
      options.exchange = true;
    } else if (argument == "--write-file" && i + 1 < argc) {
      // The file alone, for looking at a load under a profiler.
      std::ofstream out(argv[++i], std::ios::binary);
      for (const std::string& card : makeCards(kFileCards)) out << card;
      return out ? 0 : 2;
    } else if (argument == "-h" || argument == "--help") {
      std::printf(
          "usage: %s [--seconds N] [--keys] [--long-names N] [--parent-entries N] [--file-only]\n"
          "       [--starts N] [--edits N] [--exchange] [PATH/TO/VELLOBOX.EXE]\n"
          "       %s --write-file PATH\n",
          argv[0], argv[0]);
      return 0;
    } else {
      program = argument;
    }
  }
  if (!std::filesystem::is_regular_file(program)) {
    std::fprintf(stderr, "no program at %s\n", program.c_str());
    return 2;
  }
  try {
    std::printf("VELLOBOX.EXE in an 80 x 25 pseudo-terminal: %s\n", program.c_str());
    return run(program, options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "benchmark failed: %s\n", error.what());
    return 2;
  }
}

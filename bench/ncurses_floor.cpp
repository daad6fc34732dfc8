// A bare ncurses program that draws the screens it is given, one after the other, as a program
// written on ncurses would: each cell put into the standard screen with its colours and
// attributes, then a refresh. The benchmark runs it in a pseudo-terminal of 80 x 25 beside
// VELLOBOX.EXE and counts the bytes of each screen: what the library sends for the same pictures
// on this machine.
//
//     vellobox_floor [--wait] FRAMES
//
// FRAMES holds the screens, each 25 lines of 80 cells, a cell written as four numbers joined by
// commas: the glyph's code point, the foreground and background colour numbers and the attribute
// bits (1 bold, 2 blinking, 4 reverse). After each screen's refresh the program writes the mark
// ESC _ vellobox floor ESC \ (a control string that a terminal shows nothing for), so that the
// bytes of each screen can be told apart; after the last one it ends, or with --wait it first
// waits for a key as a program on its idle screen does (blocked in getch), so that its idle
// processor time, wake-ups and memory can be read.

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr std::string_view kMark = "\x1b_vellobox floor\x1b\\";

struct Cell {
  wchar_t glyph = L' ';
  short foreground = 7;
  short background = 0;
  int attributes = 0;
};

using Screen = std::vector<Cell>;

// Read with plain number parsing, so that the program's start costs little more than the
// library's own.
std::vector<Screen> readScreens(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return {};
  std::string text;
  char chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
  std::fclose(file);
  std::vector<Screen> screens;
  Screen screen;
  screen.reserve(kRows * kColumns);
  const char* at = text.c_str();
  for (;;) {
    long numbers[4];
    char* end = nullptr;
    for (int i = 0; i < 4; ++i) {
      numbers[i] = std::strtol(at, &end, 10);
      if (end == at) return screens;  // the end of the text, or a cell not in its form
      at = *end == ',' ? end + 1 : end;
    }
    Cell cell;
    cell.glyph = static_cast<wchar_t>(numbers[0]);
    cell.foreground = static_cast<short>(numbers[1]);
    cell.background = static_cast<short>(numbers[2]);
    cell.attributes = static_cast<int>(numbers[3]);
    screen.push_back(cell);
    if (screen.size() == static_cast<std::size_t>(kRows * kColumns)) {
      screens.push_back(std::move(screen));
      screen.clear();
      screen.reserve(kRows * kColumns);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool wait = argc == 3 && std::string_view(argv[1]) == "--wait";
  if (argc != 2 && !wait) {
    std::fprintf(stderr, "usage: %s [--wait] FRAMES\n", argv[0]);
    return 2;
  }
  const char* path = argv[argc - 1];
  const std::vector<Screen> screens = readScreens(path);
  if (screens.empty()) {
    std::fprintf(stderr, "no screens in %s\n", path);
    return 2;
  }
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  curs_set(0);
  leaveok(stdscr, TRUE);
  start_color();
  // One colour pair for each pair of colours the screens use, made as they come.
  std::map<std::pair<short, short>, short> pairs;
  const auto pairOf = [&](short foreground, short background) {
    const auto [place, added] =
        pairs.try_emplace({foreground, background}, static_cast<short>(pairs.size() + 1));
    if (added) init_pair(place->second, foreground, background);
    return place->second;
  };
  // The standard screen's background is the grey on black most of the picture has, so that
  // ncurses clears in it.
  bkgdset(static_cast<chtype>(COLOR_PAIR(pairOf(7, 0))) | ' ');
  for (const Screen& screen : screens) {
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        const Cell& cell = screen[static_cast<std::size_t>(r * kColumns + c)];
        attr_t attributes = A_NORMAL;
        if ((cell.attributes & 1) != 0) attributes |= A_BOLD;
        if ((cell.attributes & 2) != 0) attributes |= A_BLINK;
        if ((cell.attributes & 4) != 0) attributes |= A_REVERSE;
        const wchar_t text[2] = {cell.glyph, L'\0'};
        cchar_t shown;
        setcchar(&shown, text, attributes, pairOf(cell.foreground, cell.background), nullptr);
        // The last cell of the screen cannot move the cursor on: ncurses says so, and puts it.
        mvadd_wch(r, c, &shown);
      }
    }
    refresh();
    if (write(STDOUT_FILENO, kMark.data(), kMark.size()) != static_cast<ssize_t>(kMark.size()))
      break;
  }
  if (wait) getch();
  endwin();
  return 0;
}

// A plain ncurses program of a list, the floor the benchmark sets a start beside: it reads an
// address file (cards of lines ending in CR LF, each card ended by an empty line), draws the
// first line of every card as a list filling the window inside a frame, the first entry
// highlighted and the count on the bottom line, and moves the highlight with Down, the list
// scrolling at its end; q ends it. Without a file the list is empty.
//
//     vellobox_list [FILE]
//
// After each refresh it writes the mark ESC _ vellobox floor ESC \ (a control string that a
// terminal shows nothing for), so that the benchmark can tell when a screen is complete.

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <curses.h>

namespace {

constexpr std::string_view kMark = "\x1b_vellobox floor\x1b\\";

// The first line of every card of the file; nothing when there is no file.
std::vector<std::string> readTitles(const char* path) {
  std::vector<std::string> titles;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return titles;
  std::string text;
  char chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
  std::fclose(file);
  bool cardStarts = true;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    if (line.empty())
      cardStarts = true;
    else if (cardStarts) {
      titles.emplace_back(line);
      cardStarts = false;
    }
    at = end + 2;
  }
  return titles;
}

void draw(const std::vector<std::string>& titles, int top, int selected) {
  const int rows = LINES - 2;
  attron(COLOR_PAIR(1));
  box(stdscr, 0, 0);
  attroff(COLOR_PAIR(1));
  for (int r = 0; r < rows; ++r) {
    const int index = top + r;
    std::string text = index < static_cast<int>(titles.size()) ? titles[index] : std::string();
    text.resize(static_cast<std::size_t>(COLS - 2), ' ');
    if (index == selected) attron(A_REVERSE);
    mvaddstr(1 + r, 1, text.c_str());
    if (index == selected) attroff(A_REVERSE);
  }
  const std::string count = " " + std::to_string(titles.size()) + " entries ";
  attron(COLOR_PAIR(2));
  mvaddstr(LINES - 1, 2, count.c_str());
  attroff(COLOR_PAIR(2));
  refresh();
  if (write(STDOUT_FILENO, kMark.data(), kMark.size()) != static_cast<ssize_t>(kMark.size()))
    return;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: %s [FILE]\n", argv[0]);
    return 2;
  }
  const std::vector<std::string> titles =
      argc == 2 ? readTitles(argv[1]) : std::vector<std::string>{};
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  keypad(stdscr, TRUE);
  curs_set(0);
  start_color();
  init_pair(1, COLOR_CYAN, COLOR_BLACK);
  init_pair(2, COLOR_YELLOW, COLOR_BLACK);
  int top = 0;
  int selected = 0;
  draw(titles, top, selected);
  for (int key; (key = getch()) != 'q' && key != ERR;) {
    if (key != KEY_DOWN || selected + 1 >= static_cast<int>(titles.size())) continue;
    ++selected;
    if (selected >= top + LINES - 2) ++top;
    draw(titles, top, selected);
  }
  endwin();
  return 0;
}

// Compares the 80 x 25 picture a terminal engine of others shows with the picture the program
// must show: the characters of a committed text, the looks of a committed colour map, each look
// as the terminal type can show it, and the clock's fields left out where the text marks them.
//
//     picture_compare TERMINALS TERM EXPECTED SHOWN
//
// TERMINALS is the table of what each terminal type can show (terminals.txt beside the
// pictures). EXPECTED names a committed picture without its extension: EXPECTED.text holds the
// 25 rows of characters (a row shorter than 80 cells ends in blanks; "~" marks a cell of the
// clock's fields, whose characters change from run to run), EXPECTED.colours the 25 rows of 80
// look codes (below). SHOWN is the picture as tmux's `capture-pane -e -p -N` writes it: a line
// of UTF-8 text for each row, with SGR sequences between the characters, the look carrying over
// from one line to the next; the readers of the other engines write the same form. tmux leaves
// out the cells of a row past the last one used, whose looks it does not tell: those must be
// blanks, and their looks are not compared.
//
// Exit status 0 when the pictures agree, 1 when cells differ (each run of them is listed), 2
// when a file cannot be read or is not of its form.

#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kDefault = -1;  // the terminal's own colour

// The fields whose characters are the clock's and the disk's, the only cells a picture may
// mark with "~": the SAVED, FREE, TIME and DATE values of the status panel and the date
// dialog's field on the message row.
struct Field {
  int row;
  int column;
  int width;
};
constexpr Field kClockFields[] = {
    {16, 13, 31}, {19, 13, 31}, {20, 13, 31}, {21, 13, 31}, {22, 48, 10}};
constexpr char32_t kMasked = U'~';

bool inClockField(int row, int column) {
  for (const Field& f : kClockFields)
    if (row == f.row && column >= f.column && column < f.column + f.width) return true;
  return false;
}

struct Look {
  int foreground = kDefault;  // terminal colour numbers: 0 black, 1 red, ... 7 white, 8-15 bright
  int background = kDefault;
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
  bool operator==(const Look&) const = default;
};

struct Cell {
  char32_t glyph = U' ';
  Look look;
  bool reported = false;  // false: the engine told nothing of this cell
};
using Picture = std::array<std::array<Cell, kColumns>, kRows>;

// The look codes of a colour map, in the colours of a terminal of sixteen: a foreground on a
// background, bright or not, blinking or not. "." is a blank on black, whose foreground does not
// show.
struct Code {
  char code;
  int foreground;
  int background;
  bool bright;
  bool blink;
};
constexpr Code kCodes[] = {
    {'.', kDefault, 0, false, false},  // a blank on black
    {'c', 6, 0, false, false},         // cyan: frame, labels, menu text
    {'r', 1, 0, false, false},         // red: messages, pointers, numbers, letters
    {'y', 3, 0, false, false},         // brown: status values, the card text area
    {'w', 7, 0, false, false},         // light grey: list texts
    {'g', 2, 0, false, false},         // green: the file box's title
    {'F', 0, 7, false, false},         // black on light grey: a field being edited
    {'*', 7, 0, true, true},           // blinking bright white: the field's cursor cell
};
const Code* codeOf(char c) {
  for (const Code& code : kCodes)
    if (code.code == c) return &code;
  return nullptr;
}

// A look code as a terminal of `colours` colours shows it: sixteen give bright foregrounds their
// own colours, eight show them as bold, none show a light background as reverse video and a
// bright foreground as bold, in the terminal's own colours.
Look lookOf(const Code& code, int colours) {
  Look look;
  look.blink = code.blink;
  if (colours >= 16) {
    look.foreground =
        code.foreground == kDefault ? kDefault : code.foreground + (code.bright ? 8 : 0);
    look.background = code.background;
  } else if (colours >= 8) {
    look.foreground = code.foreground;
    look.background = code.background;
    look.bold = code.bright;
  } else {
    look.reverse = code.background != 0;
    look.bold = code.bright;
  }
  return look;
}

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The next code point of `text` from `at`, which it moves past it; U+FFFD for a broken sequence.
char32_t nextCodePoint(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at++);
  int more = 0;
  char32_t c = first;
  if (first >= 0xF0) {
    more = 3;
    c = first & 0x07;
  } else if (first >= 0xE0) {
    more = 2;
    c = first & 0x0F;
  } else if (first >= 0xC0) {
    more = 1;
    c = first & 0x1F;
  } else if (first >= 0x80) {
    return U'\uFFFD';
  }
  for (; more > 0; --more) {
    if (at >= text.size() || (byte(at) & 0xC0) != 0x80) return U'\uFFFD';
    c = (c << 6) | (byte(at++) & 0x3F);
  }
  return c;
}

bool readFile(const std::string& path, std::string& contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  contents = all.str();
  return true;
}

std::vector<std::string> linesOf(const std::string& contents) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(contents);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

void applySgr(Look& look, std::string_view parameters) {
  std::vector<int> n;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = parameters.find_first_of(";:", start);
    const std::string_view item = parameters.substr(start, end - start);
    n.push_back(item.empty() ? 0 : std::stoi(std::string(item)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  for (std::size_t i = 0; i < n.size(); ++i) {
    const int code = n[i];
    if (code == 0) {
      look = Look{};
    } else if (code == 1) {
      look.bold = true;
    } else if (code == 22) {
      look.bold = false;
    } else if (code == 4) {
      look.underline = true;
    } else if (code == 24) {
      look.underline = false;
    } else if (code == 5) {
      look.blink = true;
    } else if (code == 25) {
      look.blink = false;
    } else if (code == 7) {
      look.reverse = true;
    } else if (code == 27) {
      look.reverse = false;
    } else if (code >= 30 && code <= 37) {
      look.foreground = code - 30;
    } else if (code >= 90 && code <= 97) {
      look.foreground = code - 90 + 8;
    } else if (code == 39) {
      look.foreground = kDefault;
    } else if (code >= 40 && code <= 47) {
      look.background = code - 40;
    } else if (code >= 100 && code <= 107) {
      look.background = code - 100 + 8;
    } else if (code == 49) {
      look.background = kDefault;
    } else if (code == 38 || code == 48) {
      int& colour = code == 38 ? look.foreground : look.background;
      if (i + 2 < n.size() && n[i + 1] == 5) {
        colour = n[i + 2];
        i += 2;
      } else if (i + 4 < n.size() && n[i + 1] == 2) {
        colour = 1000;  // a direct colour, which no picture here wants
        i += 4;
      }
    }
  }
}

// Reads a picture in the form of tmux's capture: characters and SGR sequences, a line a row.
bool readShown(const std::string& path, Picture& picture, std::string& error) {
  std::string contents;
  if (!readFile(path, contents)) {
    error = "cannot read " + path;
    return false;
  }
  const std::vector<std::string> lines = linesOf(contents);
  if (lines.size() > kRows) {
    error = path + " holds " + std::to_string(lines.size()) + " rows, not " + std::to_string(kRows);
    return false;
  }
  Look look;
  for (std::size_t row = 0; row < lines.size(); ++row) {
    const std::string& line = lines[row];
    int column = 0;
    for (std::size_t at = 0; at < line.size();) {
      if (line[at] == '\x1b') {
        if (at + 1 < line.size() && line[at + 1] == '[') {
          std::size_t end = at + 2;
          while (end < line.size() && (line[end] < 0x40 || line[end] > 0x7e)) ++end;
          if (end < line.size() && line[end] == 'm')
            applySgr(look, std::string_view(line).substr(at + 2, end - at - 2));
          at = end + 1;
        } else {
          at += 2;
        }
        continue;
      }
      const char32_t glyph = nextCodePoint(line, at);
      if (column >= kColumns) {
        error = path + ": row " + std::to_string(row) + " holds more than 80 cells";
        return false;
      }
      picture[row][static_cast<std::size_t>(column++)] = Cell{glyph, look, true};
    }
  }
  return true;
}

struct Expected {
  std::array<std::array<char32_t, kColumns>, kRows> glyphs{};
  std::array<std::array<const Code*, kColumns>, kRows> codes{};
};

bool readExpected(const std::string& base, Expected& expected, std::string& error) {
  std::string text, colours;
  if (!readFile(base + ".text", text) || !readFile(base + ".colours", colours)) {
    error = "cannot read " + base + ".text and " + base + ".colours";
    return false;
  }
  const std::vector<std::string> textLines = linesOf(text);
  const std::vector<std::string> colourLines = linesOf(colours);
  if (textLines.size() != kRows || colourLines.size() != kRows) {
    error = base + ": the text and the colour map must have 25 rows each";
    return false;
  }
  for (int row = 0; row < kRows; ++row) {
    auto& glyphs = expected.glyphs[static_cast<std::size_t>(row)];
    glyphs.fill(U' ');
    int column = 0;
    const std::string& line = textLines[static_cast<std::size_t>(row)];
    for (std::size_t at = 0; at < line.size(); ++column) {
      const char32_t glyph = nextCodePoint(line, at);
      if (column >= kColumns) {
        error = base + ".text: row " + std::to_string(row) + " holds more than 80 cells";
        return false;
      }
      glyphs[static_cast<std::size_t>(column)] = glyph;
    }
    const std::string& map = colourLines[static_cast<std::size_t>(row)];
    if (map.size() != kColumns) {
      error = base + ".colours: row " + std::to_string(row) + " is not 80 codes long";
      return false;
    }
    for (int c = 0; c < kColumns; ++c) {
      const Code* code = codeOf(map[static_cast<std::size_t>(c)]);
      const char32_t glyph = glyphs[static_cast<std::size_t>(c)];
      const std::string where = "row " + std::to_string(row) + ", column " + std::to_string(c);
      if (code == nullptr) {
        error = base + ".colours: no look code '" + map.substr(c, 1) + "' (" + where + ")";
        return false;
      }
      if (glyph == kMasked && !inClockField(row, c)) {
        error = base + ".text: \"~\" outside the clock's fields (" + where + ")";
        return false;
      }
      if (code->code == '.' && glyph != U' ') {
        error = base + ": a character in the look of a blank (" + where + ")";
        return false;
      }
      expected.codes[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)] = code;
    }
  }
  return true;
}

// The colours each terminal type can show, from the table beside the pictures.
bool coloursOf(const std::string& path, const std::string& terminal, int& colours,
               std::string& error) {
  std::string contents;
  if (!readFile(path, contents)) {
    error = "cannot read " + path;
    return false;
  }
  for (const std::string& line : linesOf(contents)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    int count = -1;
    if (fields >> name >> count && name == terminal) {
      colours = count;
      return true;
    }
  }
  error = path + " does not say what " + terminal + " can show";
  return false;
}

std::string colourName(int colour) {
  static constexpr const char* kNames[] = {"black", "red",     "green", "yellow",
                                           "blue",  "magenta", "cyan",  "white"};
  if (colour == kDefault) return "default";
  if (colour >= 0 && colour < 8) return kNames[colour];
  if (colour >= 8 && colour < 16) return std::string("bright ") + kNames[colour - 8];
  return "colour " + std::to_string(colour);
}

std::string describe(const Look& look) {
  std::string out = colourName(look.foreground) + " on " + colourName(look.background);
  if (look.bold) out += ", bold";
  if (look.underline) out += ", underlined";
  if (look.blink) out += ", blinking";
  if (look.reverse) out += ", reverse";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s TERMINALS TERM EXPECTED SHOWN\n", argv[0]);
    return 2;
  }
  std::string error;
  int colours = 0;
  Expected expected;
  Picture shown{};
  if (!coloursOf(argv[1], argv[2], colours, error) || !readExpected(argv[3], expected, error) ||
      !readShown(argv[4], shown, error)) {
    std::cout << "cannot compare: " << error << "\n";
    return 2;
  }

  // A cell agrees when it shows the character wanted (any, in the clock's fields) in the look
  // wanted; a blank shows only its background, underline, blinking and reverse video, and a
  // blank the engine told nothing of shows no look at all.
  int differing = 0, unreported = 0;
  std::string rows;
  std::ostringstream runs;
  for (int row = 0; row < kRows; ++row) {
    const auto r = static_cast<std::size_t>(row);
    bool rowDiffers = false;
    for (int column = 0; column < kColumns;) {
      const auto differs = [&](int c) {
        const Cell& cell = shown[r][static_cast<std::size_t>(c)];
        const char32_t want = expected.glyphs[r][static_cast<std::size_t>(c)];
        const bool masked = want == kMasked;
        if (!cell.reported) return cell.glyph != U' ' || (!masked && want != U' ');
        if (!masked && cell.glyph != want) return true;
        const Look look = lookOf(*expected.codes[r][static_cast<std::size_t>(c)], colours);
        if (cell.glyph == U' ')
          return cell.look.background != look.background || cell.look.reverse != look.reverse ||
                 cell.look.blink != look.blink || cell.look.underline != look.underline;
        return !(cell.look == look);
      };
      if (!shown[r][static_cast<std::size_t>(column)].reported) ++unreported;
      if (!differs(column)) {
        ++column;
        continue;
      }
      int end = column + 1;
      while (end < kColumns && differs(end)) {
        if (!shown[r][static_cast<std::size_t>(end)].reported) ++unreported;
        ++end;
      }
      differing += end - column;
      rowDiffers = true;
      std::string shownText, wantedText;
      int firstLookDifference = -1;
      for (int c = column; c < end; ++c) {
        const Cell& cell = shown[r][static_cast<std::size_t>(c)];
        const char32_t want = expected.glyphs[r][static_cast<std::size_t>(c)];
        shownText += utf8(cell.glyph);
        wantedText += utf8(want);
        if (firstLookDifference < 0 && cell.reported && (cell.glyph == want || want == kMasked))
          firstLookDifference = c;
      }
      runs << "  row " << row << ", columns " << column << "-" << end - 1 << ": shows ["
           << shownText << "], must show [" << wantedText << "]\n";
      if (firstLookDifference >= 0) {
        const auto c = static_cast<std::size_t>(firstLookDifference);
        runs << "    column " << firstLookDifference << " is " << describe(shown[r][c].look)
             << ", must be " << describe(lookOf(*expected.codes[r][c], colours))
             << (shown[r][c].glyph == U' ' ? " (a blank: its foreground does not count)" : "")
             << "\n";
      }
      column = end;
    }
    if (rowDiffers) rows += (rows.empty() ? "" : ",") + std::to_string(row);
  }
  std::cout << runs.str();
  if (unreported > 0)
    std::cout << "  (" << unreported << " blank cells past the end of their rows, whose looks the"
              << " engine does not tell, compared by their characters alone)\n";
  if (differing == 0) {
    std::cout << "equal\n";
    return 0;
  }
  std::cout << differing << " cells differ (rows " << rows << ")\n";
  return 1;
}

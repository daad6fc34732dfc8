// The program's screen through libvterm, the terminal engine of Neovim's terminal: the bytes the
// program wrote to its terminal, as tmux copied them from the pane, are fed to an 80 x 25
// libvterm screen. The test wrote marks between them (ESC _ "vellobox picture NAME" ESC \, at
// moments when the screen showed what it wanted to compare), which libvterm does not see: at each
// one the picture libvterm shows is written to OUT_DIR/libvterm-NAME.sgr, in the form of tmux's
// `capture-pane -e`: a line of UTF-8 text a row, an SGR sequence wherever the look changes.
//
//     vterm_picture RAW_FILE OUT_DIR

#include <vterm.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr std::string_view kMarkStart = "\x1b_vellobox picture ";
constexpr std::string_view kMarkEnd = "\x1b\\";

void appendUtf8(std::string& out, std::uint32_t c) {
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
}

// A colour as SGR parameters: nothing for the terminal's own, the palette index otherwise; a
// direct colour (which nothing here sends) as such.
std::string colourParameters(const VTermColor& colour, int base) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return "";
  if (VTERM_COLOR_IS_INDEXED(&colour))
    return ";" + std::to_string(base) + ";5;" + std::to_string(colour.indexed.idx);
  return ";" + std::to_string(base) + ";2;" + std::to_string(colour.rgb.red) + ";" +
         std::to_string(colour.rgb.green) + ";" + std::to_string(colour.rgb.blue);
}

std::string sgrOf(const VTermScreenCell& cell) {
  std::string sgr = "\x1b[0";
  if (cell.attrs.bold) sgr += ";1";
  if (cell.attrs.underline) sgr += ";4";
  if (cell.attrs.blink) sgr += ";5";
  if (cell.attrs.reverse) sgr += ";7";
  sgr += colourParameters(cell.fg, 38) + colourParameters(cell.bg, 48) + "m";
  return sgr;
}

std::string pictureOf(VTermScreen* screen) {
  std::string out;
  for (int row = 0; row < kRows; ++row) {
    std::string last;
    for (int column = 0; column < kColumns; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
      const std::string sgr = sgrOf(cell);
      if (sgr != last) out += sgr;
      last = sgr;
      appendUtf8(out, cell.chars[0] == 0 ? U' ' : cell.chars[0]);
    }
    out += '\n';
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s RAW_FILE OUT_DIR\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "vterm_picture: cannot read " << argv[1] << "\n";
    return 2;
  }
  std::ostringstream all;
  all << in.rdbuf();
  const std::string bytes = all.str();
  const std::string outDir = argv[2];

  VTerm* terminal = vterm_new(kRows, kColumns);
  vterm_set_utf8(terminal, 1);
  VTermScreen* screen = vterm_obtain_screen(terminal);
  vterm_screen_reset(screen, 1);

  int pictures = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t mark = bytes.find(kMarkStart, at);
    const std::size_t end = mark == std::string::npos ? bytes.size() : mark;
    if (end > at) vterm_input_write(terminal, bytes.data() + at, end - at);
    if (mark == std::string::npos) break;
    const std::size_t nameStart = mark + kMarkStart.size();
    const std::size_t nameEnd = bytes.find(kMarkEnd, nameStart);
    if (nameEnd == std::string::npos) {
      std::cerr << "vterm_picture: a mark without its end\n";
      return 2;
    }
    const std::string name = bytes.substr(nameStart, nameEnd - nameStart);
    std::ofstream out(outDir + "/libvterm-" + name + ".sgr", std::ios::binary | std::ios::trunc);
    out << pictureOf(screen);
    if (!out) {
      std::cerr << "vterm_picture: cannot write the picture " << name << "\n";
      return 2;
    }
    ++pictures;
    at = nameEnd + kMarkEnd.size();
  }
  vterm_free(terminal);
  std::cout << "libvterm " << VTERM_VERSION_MAJOR << "." << VTERM_VERSION_MINOR << ": " << pictures
            << " pictures\n";
  return 0;
}

// The cell screen drawn on a real terminal, as its ncursesw terminal description (terminfo) says
// to address it: the picture centred in the window, the border colour around it, glyphs and
// colours as the terminal can show them. The display remembers what every window cell shows and
// sends only the cells that differ, with the fewest bytes it finds: the shortest cursor moves,
// only the colours and attributes that change, and the cells either row by row or one look at a
// time (a list whose rows alternate two colours costs two colour changes that way, not two a
// row).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/cell_screen.h"
#include "platform/terminal_picture.h"

struct term;

namespace platform {

class TerminalDisplay {
 public:
  TerminalDisplay() = default;
  ~TerminalDisplay();
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  // Reads the terminal description of TERM for the terminal on `outputFd`, to which everything
  // is written, and hides the cursor. The normal
  // screen stays, so that the picture is still there after the end. False when the terminal
  // cannot be used: no description, or no way to address the cursor.
  bool open(int outputFd);
  bool isOpen() const { return terminal_ != nullptr; }

  // Sends the cells that differ from what the terminal shows, and everything when asked to
  // (after a resize or a stop, when what it shows is no longer known). True when anything was
  // sent; `resized` tells whether the window size changed.
  bool render(CellScreen& cells, bool redrawAll, bool& resized);
  void ringBell();

  // What an end sends: attributes off, the cursor shown and standing on the picture's row 23,
  // column 0, where the shell goes on below the frame.
  std::string endBytes() const;
  // What taking the terminal up again after a stop sends: the cursor hidden.
  std::string resumeBytes() const;

  // Lets the terminal description go; the picture stays on the terminal.
  void close();

 private:
  // A window cell as the terminal shows it: the bytes of its glyph, whether they come from the
  // line-drawing set, and its look (packed colours and attributes).
  struct Face {
    std::array<char, 4> bytes{};
    std::uint8_t length = 0;  // 0: not known
    bool lineDrawing = false;
    std::uint16_t look = 0;
    bool operator==(const Face&) const = default;
  };

  // Where the cursor stands and what the next glyph will be drawn with; -1 and false when not
  // known.
  struct Pen {
    int row = -1;
    int column = -1;
    bool styleKnown = false;
    std::uint16_t look = 0;
    bool lineDrawing = false;
  };

  struct Change {
    int row;
    int column;
    Face face;
  };

  bool updateSize();
  void forget();
  void want(int row, int column, const Face& face);
  Face faceOf(const CellScreen::Cell& cell) const;
  Face faceOf(const CellLook& look, char32_t glyph) const;
  std::string emit(const std::vector<Change>& order, Pen& pen) const;
  void moveTo(std::string& out, Pen& pen, int row, int column) const;
  void paint(std::string& out, Pen& pen, const Face& face) const;
  void paintLastCell(std::string& out, Pen& pen, const Face& face) const;
  const Face* wanted(int row, int column) const;
  std::string travel(const Pen& pen, int row, int column) const;
  std::optional<std::string> vertical(int from, int to) const;
  std::optional<std::string> horizontal(const Pen& pen, int row, int column) const;
  std::string restyle(const Pen& pen, std::uint16_t look, bool lineDrawing) const;
  const Face& shown(int row, int column) const { return shown_[row * columns_ + column]; }

  struct term* terminal_ = nullptr;
  int outputFd_ = -1;
  bool utf8_ = false;
  int colours_ = 0;  // 0: no colours, attributes only
  int columns_ = 0;
  int rows_ = 0;
  // How the window's last cell is written, where a glyph there would make the terminal wrap
  // at once and scroll: with the wrap turned off for it, or put in place by inserting the cell
  // before it; a terminal that has neither keeps what that cell shows.
  enum class LastCell { kPlain, kWrapOff, kInsert, kLeft };
  LastCell lastCell_ = LastCell::kPlain;

  // The terminal's strings that take no parameters, worked out once.
  std::string exitAttributes_, bold_, blink_, reverse_, enterLineDrawing_, exitLineDrawing_;
  std::string left1_, right1_, up1_, down1_, carriageReturn_;
  std::string wrapOff_, wrapOn_, enterInsert_, exitInsert_, insertOne_;
  std::array<std::string, 16> foregrounds_, backgrounds_;
  // The line-drawing set: for each VT100 key, the character to send and whether it needs the
  // alternate character set.
  std::array<char, 128> lineDrawing_{};
  std::array<bool, 128> lineDrawingAlternate_{};

  std::vector<Face> shown_;            // rows_ x columns_
  std::vector<std::uint8_t> pending_;  // cells this render changes
  std::vector<Change> changes_;
  Pen pen_;
};

}  // namespace platform

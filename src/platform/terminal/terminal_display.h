// The cell screen drawn on a real terminal, as its ncursesw terminal description (terminfo) says
// to address it: the picture centred in the window, the border colour around it, glyphs and
// colours as the terminal can show them. The display remembers what every window cell shows and
// sends only the cells that differ, with the fewest bytes it finds: the shortest cursor moves,
// only the colours and attributes that change (a blank shows only its background, so it takes
// whatever foreground the terminal has), runs of one single-byte glyph repeated and blanks erased
// where the terminal can, the whole window cleared before it is drawn anew, and the cells either
// row by row or one look at a time (a list whose rows alternate two colours costs two colour
// changes that way, not two a row). What the terminal shows and draws with is kept from one
// update to the next, and forgotten when it may have changed behind the display's back (a
// resize, a stop).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/cell_screen.h"
#include "platform/terminal/terminal_capabilities.h"
#include "platform/terminal/terminal_picture.h"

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
  bool isOpen() const { return capabilities_.isRead(); }

  // Sends the cells that differ from what the terminal shows, and everything when asked to
  // (after a resize or a stop, when what it shows is no longer known). True when anything was
  // sent; `resized` tells whether the window size changed.
  bool render(CellScreen& cells, bool redrawAll, bool& resized);
  void ringBell();

  // What an end sends: attributes off, the cursor shown and standing on the picture's row 23,
  // at the window's left edge, where the shell goes on below the frame.
  std::string endBytes() const;
  // What taking the terminal up again after a stop sends: the cursor hidden.
  std::string resumeBytes() const;

  // Lets the terminal description go; the picture stays on the terminal.
  void close();

 private:
  // What a window too small for the picture shows: the size needed and the size it has.
  std::string tooSmallNotice();

  // A window cell as the terminal shows it: the bytes of its glyph, whether they come from the
  // line-drawing set, and its look (packed colours and attributes).
  struct Face {
    std::array<char, 4> bytes{};
    std::uint8_t length = 0;  // 0: not known
    bool lineDrawing = false;
    std::uint16_t look = 0;
    bool operator==(const Face&) const = default;
    bool blank() const { return length == 1 && bytes[0] == ' ' && !lineDrawing; }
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

  std::string chooseForms();
  bool updateSize();
  void forget();
  std::string clearAll(const CellScreen& cells, const PicturePlace& place);
  void want(int row, int column, const Face& face);
  std::uint16_t careOf(const Face& face) const;
  bool shows(const Face& shown, const Face& wanted) const;
  std::uint16_t lookFor(const Pen& pen, const Face& face) const;
  bool erasable(const Face& face) const;
  std::vector<Change> byLooks(bool penFirst) const;
  std::size_t runAt(const std::vector<Change>& order, std::size_t first) const;
  void takeUp(std::string& out, Pen& pen, const Face& face, bool lineDrawing) const;
  void paintRun(std::string& out, Pen& pen, const Face& face, int count) const;
  Face faceOf(const CellScreen::Cell& cell) const;
  Face glyphOf(std::uint8_t character) const;
  Face faceOf(const CellLook& look, char32_t glyph) const;
  bool emit(const std::vector<Change>& order, Pen& pen, std::string& out, std::size_t limit) const;
  void moveTo(std::string& out, Pen& pen, int row, int column) const;
  void paintLastCell(std::string& out, Pen& pen, const Face& face) const;
  const Face* wanted(int row, int column) const;
  // A way of moving the cursor, weighed by its size before it is sent: at most three pieces,
  // each a terminal string sent a number of times or cells of the row drawn again. A render
  // weighs many more ways than it sends.
  struct Piece {
    const std::string* text = nullptr;  // sent `times` times, when not cells drawn again
    int times = 0;
    int row = 0;  // the cells from `from` up to `to` of this row, drawn again
    int from = 0;
    int to = 0;
    std::size_t size = 0;
  };
  struct Way {
    std::array<Piece, 3> pieces{};
    int count = 0;
    std::size_t size = 0;
    void add(const Piece& piece);
    void append(const Way& way);
  };
  static void offer(std::optional<Way>& best, const std::string& text, int times);
  static void offerOnce(std::optional<Way>& best, const std::optional<std::string>& value);
  static void offerRepeated(std::optional<Way>& best, const std::string& value, int count);
  Way travel(const Pen& pen, int row, int column) const;
  std::optional<Way> vertical(int from, int to) const;
  std::optional<Way> horizontal(const Pen& pen, int row, int column) const;
  void send(std::string& out, const Way& way) const;
  void restyle(std::string& out, const Pen& pen, std::uint16_t look, bool lineDrawing) const;
  const std::string& repeatTail(int count) const;
  const std::string& eraseCells(int count) const;
  const Face& shown(int row, int column) const { return shown_[row * columns_ + column]; }

  TerminalCapabilities capabilities_;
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
  bool downIsNewline_ = false;  // the way down is a newline, whose fate the tty's modes decide
  bool newlineKnown_ = false;   // whether down1_ says what the tty's modes make of it
  bool moveWithStyle_ = false;  // moves are safe with attributes and colours on
  std::string wrapOff_, wrapOn_, enterInsert_, exitInsert_, insertOne_;
  // Erasing (the whole window, to the end of a row, a number of cells) fills the cells with the
  // background the terminal draws with where it says so (or, without colours, plain blanks);
  // empty where the terminal cannot or where erased cells would not show what the picture
  // needs.
  std::string clearScreen_, clearToEnd_;
  bool eraseCells_ = false;
  // Repeating the glyph just drawn: what follows the glyph, for a run of `count` cells, when the
  // terminal has it in that form.
  bool repeats_ = false;
  std::array<std::string, 16> foregrounds_, backgrounds_;
  // The line-drawing set: for each VT100 key, the character to send and whether it needs the
  // alternate character set.
  std::array<char, 128> lineDrawing_{};
  std::array<bool, 128> lineDrawingAlternate_{};

  // The glyph of each character and the look of each attribute, once worked out.
  struct FaceParts {
    Face face;
    bool known = false;
  };
  mutable std::array<FaceParts, 256> glyphs_{};
  mutable std::array<FaceParts, 256> looks_{};

  std::vector<Face> shown_;            // rows_ x columns_
  std::vector<std::uint8_t> pending_;  // cells this render changes
  std::vector<Change> changes_;
  Pen pen_;
  // A terminal string that takes a number, for each number from 0 up to the most the window
  // needs, worked out the first time a render asks for it: a render weighs many ways, and a
  // start would otherwise work out hundreds it never uses. None where the terminal lacks it.
  class NumberedForms {
   public:
    using Make = std::string (*)(const TerminalCapabilities& capabilities, Capability capability,
                                 int number);
    // Nothing to work out where the capability is not `used` or the terminal lacks it.
    void reset(const TerminalCapabilities& capabilities, Capability capability, bool used, int most,
               Make make);
    const std::optional<std::string>& operator[](std::size_t number) const;

   private:
    const TerminalCapabilities* capabilities_ = nullptr;
    Capability capability_ = Capability::kCount;
    Make make_ = nullptr;
    mutable std::vector<std::optional<std::string>> forms_;  // nothing: not worked out yet
  };

  // The numbered forms of moving, erasing and repeating for the window's size, by number.
  // Cursor addresses are worked out as they are met.
  mutable std::vector<std::string> addresses_;
  NumberedForms rowAddresses_, columnAddresses_, downs_, ups_, rights_, lefts_;
  NumberedForms erases_, repeatTails_;
  bool nothingKnown_ = true;  // the next update starts by clearing the window, where it can
  bool noticeShown_ = false;  // the window is too small for the picture and says so
};

}  // namespace platform

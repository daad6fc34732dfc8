/*
 * Loads a terminal's terminfo entry into three arrays, one each for flags, numbers and strings,
 * and turns its strings into bytes ready to send. A constant table pairs each capability with its
 * kind and terminfo name, and the capability's enum value is the index into both the table and the
 * arrays. read() must succeed before the lookups have anything to give; they then use the arrays
 * and do not search terminfo again. The byte-building methods put in parameters first and work out
 * padding second, through one file-wide target pointer, so two threads must not build bytes at the
 * same time.
 */
#include "platform/terminal/terminal_capabilities.h"

#include <iterator>

// Last: term.h names every capability as a macro (lines, columns, bell, ...); here they are
// asked for by their terminfo names instead.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

namespace platform {

namespace {

// Selects which terminfo query read() uses, and so which array receives the value; each query has
// its own way of reporting a missing capability.
enum class Kind : std::uint8_t { kFlag, kNumber, kString };

struct Row {
  Capability capability;
  Kind kind;
  const char* name;  // its terminfo name
};

constexpr Row kCapabilities[] = {
    {Capability::kAutoRightMargin, Kind::kFlag, "am"},
    {Capability::kEatNewlineGlitch, Kind::kFlag, "xenl"},
    {Capability::kBackColorErase, Kind::kFlag, "bce"},
    {Capability::kMoveStandoutMode, Kind::kFlag, "msgr"},
    {Capability::kColumns, Kind::kNumber, "cols"},
    {Capability::kLines, Kind::kNumber, "lines"},
    {Capability::kMaxColors, Kind::kNumber, "colors"},
    {Capability::kExitAttributeMode, Kind::kString, "sgr0"},
    {Capability::kEnterBoldMode, Kind::kString, "bold"},
    {Capability::kEnterBlinkMode, Kind::kString, "blink"},
    {Capability::kEnterReverseMode, Kind::kString, "rev"},
    {Capability::kSetAForeground, Kind::kString, "setaf"},
    {Capability::kSetABackground, Kind::kString, "setab"},
    {Capability::kAcsChars, Kind::kString, "acsc"},
    {Capability::kEnterAltCharsetMode, Kind::kString, "smacs"},
    {Capability::kExitAltCharsetMode, Kind::kString, "rmacs"},
    {Capability::kEnaAcs, Kind::kString, "enacs"},
    {Capability::kCursorAddress, Kind::kString, "cup"},
    {Capability::kRowAddress, Kind::kString, "vpa"},
    {Capability::kColumnAddress, Kind::kString, "hpa"},
    {Capability::kCursorHome, Kind::kString, "home"},
    {Capability::kCarriageReturn, Kind::kString, "cr"},
    {Capability::kCursorLeft, Kind::kString, "cub1"},
    {Capability::kCursorRight, Kind::kString, "cuf1"},
    {Capability::kCursorUp, Kind::kString, "cuu1"},
    {Capability::kCursorDown, Kind::kString, "cud1"},
    {Capability::kParmLeftCursor, Kind::kString, "cub"},
    {Capability::kParmRightCursor, Kind::kString, "cuf"},
    {Capability::kParmUpCursor, Kind::kString, "cuu"},
    {Capability::kParmDownCursor, Kind::kString, "cud"},
    {Capability::kClearScreen, Kind::kString, "clear"},
    {Capability::kClrEos, Kind::kString, "ed"},
    {Capability::kClrEol, Kind::kString, "el"},
    {Capability::kEraseChars, Kind::kString, "ech"},
    {Capability::kRepeatChar, Kind::kString, "rep"},
    {Capability::kExitAmMode, Kind::kString, "rmam"},
    {Capability::kEnterAmMode, Kind::kString, "smam"},
    {Capability::kEnterInsertMode, Kind::kString, "smir"},
    {Capability::kExitInsertMode, Kind::kString, "rmir"},
    {Capability::kParmIch, Kind::kString, "ich"},
    {Capability::kInsertCharacter, Kind::kString, "ich1"},
    {Capability::kCursorInvisible, Kind::kString, "civis"},
    {Capability::kCursorNormal, Kind::kString, "cnorm"},
    {Capability::kBell, Kind::kString, "bel"},
    {Capability::kFlashScreen, Kind::kString, "flash"},
};

// The table names every capability once, in the order of their names, so that a capability
// is its own place in it.
constexpr bool inOrder() {
  // If the kColumns row were left out, index 4 would hold kLines, whose value is 5, and the build
  // would stop here.
  for (std::size_t i = 0; i < std::size(kCapabilities); ++i)
    if (kCapabilities[i].capability != static_cast<Capability>(i)) return false;
  // The loop cannot notice rows missing from the end of the table; comparing the length with
  // kCount does.
  return std::size(kCapabilities) == static_cast<std::size_t>(Capability::kCount);
}
static_assert(inOrder(), "the capability table must name each capability once, in order");

constexpr std::size_t place(Capability capability) {
  return static_cast<std::size_t>(capability);
}

// tputs hands the bytes of a capability, its padding worked out, to a function without context.
std::string* tputsTarget = nullptr;
// Runs only inside padded(), while tputsTarget is set. It returns the byte as putchar would, which
// is the form tputs expects of its output function.
int appendByte(int byte) {
  tputsTarget->push_back(static_cast<char>(byte));
  return byte;
}

// Collects what tputs emits into a local string; a null value gives an empty one. The count of 1
// makes any padding proportional to the lines affected come out as for a single line.
std::string padded(const char* value) {
  std::string bytes;
  if (value == nullptr) return bytes;
  tputsTarget = &bytes;
  tputs(value, 1, appendByte);
  tputsTarget = nullptr;
  return bytes;
}

}  // namespace

TerminalCapabilities::~TerminalCapabilities() {
  close();
}

// Closing first releases an earlier description, so reading again neither leaks it nor mixes its
// values with the new ones.
bool TerminalCapabilities::read(int fd) {
  close();
  int status = 0;
  // With a status pointer given, setupterm returns an error for an unknown terminal; with a null
  // one it would print a message and exit the program.
  if (setupterm(nullptr, fd, &status) != OK) return false;
  terminal_ = cur_term;
  for (const Row& row : kCapabilities) {
    const std::size_t at = place(row.capability);
    switch (row.kind) {
      case Kind::kFlag:
        // tigetflag gives 0 for an absent flag and -1 for a name that is not a flag; both become
        // false.
        flags_[at] = tigetflag(row.name) > 0;
        break;
      case Kind::kNumber:
        // Kept as it comes, negative results included: -1 for absent, -2 for not a number.
        // number() folds them together.
        numbers_[at] = tigetnum(row.name);
        break;
      case Kind::kString: {
        // Absent, cancelled, or (for a name terminfo does not know) not a string at all.
        const char* value = tigetstr(row.name);
        strings_[at] = value == reinterpret_cast<const char*>(-1) ? nullptr : value;
        break;
      }
    }
  }
  return true;
}

void TerminalCapabilities::close() {
  if (terminal_ == nullptr) return;
  // The saved strings point into this description, so they are cleared below along with it; a
  // pointer from text() must not be used after this.
  del_curterm(terminal_);
  terminal_ = nullptr;
  for (std::size_t i = 0; i < place(Capability::kCount); ++i) {
    flags_[i] = false;
    numbers_[i] = 0;
    strings_[i] = nullptr;
  }
}

bool TerminalCapabilities::flag(Capability capability) const {
  return flags_[place(capability)];
}

int TerminalCapabilities::number(Capability capability) const {
  return numbers_[place(capability)] >= 0 ? numbers_[place(capability)] : -1;
}

const char* TerminalCapabilities::text(Capability capability) const {
  return strings_[place(capability)];
}

std::string TerminalCapabilities::bytes(Capability capability) const {
  return padded(text(capability));
}

std::string TerminalCapabilities::bytes(Capability capability, int first) const {
  const char* value = text(capability);
  // tiparm returns a buffer that its next call reuses, so padded() copies the result out at once.
  // The null check comes first because tiparm needs a real format string.
  return value != nullptr ? padded(tiparm(value, first)) : std::string();
}

std::string TerminalCapabilities::bytes(Capability capability, int first, int second) const {
  const char* value = text(capability);
  // Parameters go in terminfo's order and count from zero: for cup, row then column. On an
  // ANSI-style terminal whose string adds one to both, 4 and 9 become row 5, column 10 in the
  // bytes.
  return value != nullptr ? padded(tiparm(value, first, second)) : std::string();
}

}  // namespace platform

// The capabilities of the terminal, as its ncursesw terminal description (terminfo) gives them.
// Every capability the display uses is named once, in one table, read with the description and
// asked for by name; nothing else in the room reads terminfo. Which capability serves which
// change of the picture is the display's to decide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct term;

namespace platform {

enum class Capability : std::uint8_t {
  // Flags.
  kAutoRightMargin,   // the cursor wraps at the last column
  kEatNewlineGlitch,  // a newline after the last column is ignored
  kBackColorErase,    // erased cells take the background drawn with
  kMoveStandoutMode,  // moving with attributes on is safe
  // Numbers.
  kColumns,
  kLines,
  kMaxColors,
  // Attributes and colours.
  kExitAttributeMode,
  kEnterBoldMode,
  kEnterBlinkMode,
  kEnterReverseMode,
  kSetAForeground,
  kSetABackground,
  // The line-drawing set.
  kAcsChars,
  kEnterAltCharsetMode,
  kExitAltCharsetMode,
  kEnaAcs,
  // Moving the cursor.
  kCursorAddress,
  kRowAddress,
  kColumnAddress,
  kCursorHome,
  kCarriageReturn,
  kCursorLeft,
  kCursorRight,
  kCursorUp,
  kCursorDown,
  kParmLeftCursor,
  kParmRightCursor,
  kParmUpCursor,
  kParmDownCursor,
  // Erasing and repeating.
  kClearScreen,
  kClrEos,
  kClrEol,
  kEraseChars,
  kRepeatChar,
  // The last cell: the wrap turned off, or a cell inserted.
  kExitAmMode,
  kEnterAmMode,
  kEnterInsertMode,
  kExitInsertMode,
  kParmIch,
  kInsertCharacter,
  // The cursor's visibility, and the bell.
  kCursorInvisible,
  kCursorNormal,
  kBell,
  kFlashScreen,
  kCount
};

class TerminalCapabilities {
 public:
  TerminalCapabilities() = default;
  ~TerminalCapabilities();
  TerminalCapabilities(const TerminalCapabilities&) = delete;
  TerminalCapabilities& operator=(const TerminalCapabilities&) = delete;

  // Reads the terminal description of TERM for the terminal on `fd`. False without one.
  bool read(int fd);
  bool isRead() const { return terminal_ != nullptr; }
  // Lets the description go.
  void close();

  // A flag the description sets.
  bool flag(Capability capability) const;
  // A number of the description; -1 where it has none.
  int number(Capability capability) const;
  // Whether the description has the string, and the string as it stands there: parameters not
  // put in, padding not worked out. Null where it has none.
  bool has(Capability capability) const { return text(capability) != nullptr; }
  const char* text(Capability capability) const;
  // The bytes to send, with no parameter, one or two put in and the padding worked out; empty
  // where the description has none.
  std::string bytes(Capability capability) const;
  std::string bytes(Capability capability, int first) const;
  std::string bytes(Capability capability, int first, int second) const;

 private:
  struct term* terminal_ = nullptr;
  bool flags_[static_cast<std::size_t>(Capability::kCount)] = {};
  int numbers_[static_cast<std::size_t>(Capability::kCount)] = {};
  const char* strings_[static_cast<std::size_t>(Capability::kCount)] = {};
};

}  // namespace platform

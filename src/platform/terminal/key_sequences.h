// The bytes and escape sequences terminals send for keys, in one table: a row per byte or
// sequence, with the PC key it stands for (or what else the terminal means by it) and the
// terminals that send it, or why the row is there. The key decoder's parser finds where a
// sequence ends and how it is framed (a byte alone, CSI and a final byte, SS3 and a letter, ...);
// the table says what it is. A sequence is in the table once: the build refuses a second row
// for it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/terminal/pc_keyboard.h"

namespace platform {

// Modifier bits as terminals report them: the CSI modifier parameter minus one.
inline constexpr unsigned kModShift = 1;
inline constexpr unsigned kModAlt = 2;
inline constexpr unsigned kModCtrl = 4;
inline constexpr unsigned kModCapsLock = 64;
inline constexpr unsigned kModAll = kModShift | kModAlt | kModCtrl;

// The modifier keys the shift-state byte follows, one bit per key.
inline constexpr std::uint8_t kLeftShiftKey = 1;
inline constexpr std::uint8_t kRightShiftKey = 2;
inline constexpr std::uint8_t kLeftCtrlKey = 4;
inline constexpr std::uint8_t kRightCtrlKey = 8;
inline constexpr std::uint8_t kLeftAltKey = 16;
inline constexpr std::uint8_t kRightAltKey = 32;
inline constexpr std::uint8_t kAltGrKey = 64;  // the right Alt of layouts that have AltGr
inline constexpr std::uint8_t kShiftKeys = kLeftShiftKey | kRightShiftKey;
inline constexpr std::uint8_t kCtrlKeys = kLeftCtrlKey | kRightCtrlKey;
inline constexpr std::uint8_t kAltKeys = kLeftAltKey | kRightAltKey | kAltGrKey;

// How a sequence is framed. Its code tells it from the others of its frame.
enum class Frame : std::uint8_t {
  kByte,           // a byte below 0x80 on its own; the code is the byte
  kCsi,            // CSI parameters final; the code is the final byte
  kCsiNumber,      // CSI number ; modifiers ~ (and rxvt's $ ^ @); the code is the number
  kKittyCode,      // CSI code ; modifiers ; text u; the code is kitty's key code
  kSs3,            // SS3 modifiers final; the code is the final byte
  kLinux,          // CSI [ letter; the code is the letter
  kTerminalReply,  // CSI ? parameters final, a terminal's answer; the code is the final byte
};

// What a sequence is.
enum class Meaning : std::uint8_t {
  kKey,               // a key of the PC keyboard
  kModifierKey,       // a modifier key alone, pressed or let go
  kNumbered,          // what the first parameter's number says (CSI number ~): a key, or not
  kNumberedKey,       // the key numbered by the first parameter (rxvt's CSI number $ ^ @)
  kCodedKey,          // a key whose kitty key code is the first parameter (CSI code u)
  kOtherKey,          // a key whose code is the third parameter (CSI 27 ; modifiers ; code ~)
  kPasteStart,        // the text up to the paste's end marker was pasted
  kFocusIn,           // the window has the focus
  kFocusOut,          // the window lost the focus, and keys let go elsewhere are never reported
  kKittyFlags,        // the answer to the keyboard flags query
  kDeviceAttributes,  // the answer to the primary device attributes query
};

// What the parameters of a sequence must be for its row to hold; otherwise it is no key.
enum class Shape : std::uint8_t {
  kAny,
  kModifiers,  // none, or a 1 before the modifiers (CSI 1 ; 5 D)
  kBare,       // none at all
  kNumber,     // a number alone (rxvt puts the modifiers in the final byte)
  kF3,         // none, or exactly 1 ; modifiers: any other is a cursor position report
  kCoded,      // at least three fields, the code in the third
};

struct KeySequence {
  Frame frame;
  long code;
  Meaning meaning;
  Shape shape = Shape::kAny;
  const PcKey* key = nullptr;  // kKey
  // Modifiers the sequence reports held, which the shift state follows: the Ctrl of a control
  // byte, the Shift or Ctrl of rxvt's final bytes.
  unsigned held = 0;
  // Modifiers the key's PC code takes but the terminal does not report held: its own name for
  // a shifted key (Shift+Tab as CSI Z, Shift+F3 as the linux console's F13).
  unsigned shifted = 0;
  std::uint8_t modifierKey = 0;  // kModifierKey: its bit, 0 where the shift state has none
  std::string_view from;         // the terminals that send it, or why it is in the table
};

// The row of a sequence; nothing when it is no key of any terminal the table knows.
const KeySequence* findKeySequence(Frame frame, long code);

// A key and the modifiers its bytes imply.
struct ImpliedKey {
  const PcKey* key;
  unsigned mods;
};
// What a byte below 0x80 is as a key of its own: its row, or else Ctrl with the letter of a
// control byte, or the US key that types a printable character (with Shift where it takes it).
ImpliedKey keyOfByte(std::uint8_t byte);
// The key of a kitty key code: its row, or the US key that types a printable ASCII character.
const PcKey* keyOfKittyCode(long code);

}  // namespace platform

#include "platform/key_decoder.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/cp437.h"

namespace platform {

namespace {

// Modifier bits as terminals report them: the CSI modifier parameter minus one.
constexpr unsigned kModShift = 1;
constexpr unsigned kModAlt = 2;
constexpr unsigned kModCtrl = 4;
constexpr unsigned kModCapsLock = 64;
constexpr unsigned kModAll = kModShift | kModAlt | kModCtrl;

// The modifier keys the shift-state byte follows, one bit per key.
constexpr std::uint8_t kLeftShiftKey = 1;
constexpr std::uint8_t kRightShiftKey = 2;
constexpr std::uint8_t kLeftCtrlKey = 4;
constexpr std::uint8_t kRightCtrlKey = 8;
constexpr std::uint8_t kLeftAltKey = 16;
constexpr std::uint8_t kRightAltKey = 32;
constexpr std::uint8_t kAltGrKey = 64;  // the right Alt of layouts that have AltGr
constexpr std::uint8_t kShiftKeys = kLeftShiftKey | kRightShiftKey;
constexpr std::uint8_t kCtrlKeys = kLeftCtrlKey | kRightCtrlKey;
constexpr std::uint8_t kAltKeys = kLeftAltKey | kRightAltKey | kAltGrKey;

// kitty key codes.
constexpr long kKittyFirstModifier = 57441;  // LEFT_SHIFT
constexpr long kKittyLastModifier = 57454;   // ISO_LEVEL5_SHIFT
constexpr long kKittyPrivateFirst = 57344;   // functional keys live in the private use area
constexpr long kKittyPrivateLast = 63743;
constexpr int kEventRelease = 3;

constexpr std::uint8_t kGrey = 0xE0;
constexpr BiosKey kNone{};  // the key gives nothing with that modifier

// What one key of the PC keyboard gives, plain and with each modifier. Alt wins over Ctrl,
// Ctrl over Shift, as on the enhanced keyboard.
struct KeyRow {
  BiosKey plain, shift, ctrl, alt;
};

std::optional<BiosKey> pairFor(const KeyRow& row, unsigned mods) {
  const BiosKey key = (mods & kModAlt)     ? row.alt
                      : (mods & kModCtrl)  ? row.ctrl
                      : (mods & kModShift) ? row.shift
                                           : row.plain;
  if (key == kNone) return std::nullopt;
  return key;
}

// The character keys of the US PC keyboard, by scan code.
struct CharKey {
  char base;
  char shifted;
  std::uint8_t scan;
};

constexpr CharKey kCharKeys[] = {
    {'`', '~', 41},  {'1', '!', 2},   {'2', '@', 3},  {'3', '#', 4},  {'4', '$', 5},
    {'5', '%', 6},   {'6', '^', 7},   {'7', '&', 8},  {'8', '*', 9},  {'9', '(', 10},
    {'0', ')', 11},  {'-', '_', 12},  {'=', '+', 13}, {'q', 'Q', 16}, {'w', 'W', 17},
    {'e', 'E', 18},  {'r', 'R', 19},  {'t', 'T', 20}, {'y', 'Y', 21}, {'u', 'U', 22},
    {'i', 'I', 23},  {'o', 'O', 24},  {'p', 'P', 25}, {'[', '{', 26}, {']', '}', 27},
    {'a', 'A', 30},  {'s', 'S', 31},  {'d', 'D', 32}, {'f', 'F', 33}, {'g', 'G', 34},
    {'h', 'H', 35},  {'j', 'J', 36},  {'k', 'K', 37}, {'l', 'L', 38}, {';', ':', 39},
    {'\'', '"', 40}, {'\\', '|', 43}, {'z', 'Z', 44}, {'x', 'X', 45}, {'c', 'C', 46},
    {'v', 'V', 47},  {'b', 'B', 48},  {'n', 'N', 49}, {'m', 'M', 50}, {',', '<', 51},
    {'.', '>', 52},  {'/', '?', 53},  {' ', ' ', 57},
};

// The key that types a character, and whether it takes Shift.
const CharKey* findCharKey(char32_t character, bool* shifted) {
  for (const CharKey& key : kCharKeys) {
    if (static_cast<char32_t>(key.base) == character) {
      *shifted = false;
      return &key;
    }
    if (static_cast<char32_t>(key.shifted) == character) {
      *shifted = true;
      return &key;
    }
  }
  return nullptr;
}

std::uint8_t charScan(char32_t character) {
  bool shifted = false;
  const CharKey* key = findCharKey(character, &shifted);
  return key ? key->scan : 0;
}

bool isLetter(char32_t character) {
  return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

KeyRow rowOf(const CharKey& key) {
  const auto base = static_cast<std::uint8_t>(key.base);
  const auto shifted = static_cast<std::uint8_t>(key.shifted);
  KeyRow row{{base, key.scan}, {shifted, key.scan}, kNone, {0, key.scan}};
  if (key.base >= 'a' && key.base <= 'z')
    row.ctrl = {static_cast<std::uint8_t>(base & 0x1f), key.scan};
  switch (key.base) {
    case '2':
    case ' ':
      row.ctrl = {0, 3};
      break;
    case '6':
      row.ctrl = {0x1e, key.scan};
      break;
    case '-':
      row.ctrl = {0x1f, key.scan};
      break;
    case '[':
      row.ctrl = {0x1b, key.scan};
      break;
    case ']':
      row.ctrl = {0x1d, key.scan};
      break;
    case '\\':
      row.ctrl = {0x1c, key.scan};
      break;
    default:
      break;
  }
  // The top row's Alt codes follow on from the function keys' instead of using the scan code.
  if (key.base >= '1' && key.base <= '9')
    row.alt = {0, static_cast<std::uint8_t>(120 + key.base - '1')};
  if (key.base == '0') row.alt = {0, 129};
  if (key.base == '-') row.alt = {0, 130};
  if (key.base == '=') row.alt = {0, 131};
  if (key.base == ' ') row.alt = {' ', key.scan};
  return row;
}

std::optional<KeyRow> charRow(char32_t character) {
  bool shifted = false;
  const CharKey* key = findCharKey(character, &shifted);
  if (!key) return std::nullopt;
  return rowOf(*key);
}

constexpr KeyRow kEnterRow{{13, 28}, {13, 28}, {10, 28}, {0, 28}};
constexpr KeyRow kTabRow{{9, 15}, {0, 15}, {0, 148}, {0, 165}};
constexpr KeyRow kBackspaceRow{{8, 14}, {8, 14}, {127, 14}, {0, 14}};
constexpr KeyRow kEscapeRow{{27, 1}, {27, 1}, {27, 1}, {0, 1}};
constexpr KeyRow kPrintScreenRow{kNone, kNone, {0, 114}, kNone};
constexpr KeyRow kKeypadEnterRow{{13, kGrey}, {13, kGrey}, {10, kGrey}, {0, 166}};
constexpr KeyRow kKeypadDivideRow{{'/', kGrey}, {'/', kGrey}, {0, 149}, {0, 164}};
constexpr KeyRow kKeypadMultiplyRow{{'*', 55}, {'*', 55}, {0, 150}, {0, 55}};
constexpr KeyRow kKeypadMinusRow{{'-', 74}, {'-', 74}, {0, 142}, {0, 74}};
constexpr KeyRow kKeypadPlusRow{{'+', 78}, {'+', 78}, {0, 144}, {0, 78}};

// The cursor and editing keys: the grey block and the keypad share their scan codes.
enum class Cursor { kHome, kUp, kPgUp, kLeft, kBegin, kRight, kEnd, kDown, kPgDn, kIns, kDel };

struct CursorCodes {
  std::uint8_t plain, ctrl, alt;
};

constexpr CursorCodes kCursorCodes[] = {
    {71, 119, 151}, {72, 141, 152}, {73, 132, 153}, {75, 115, 155}, {76, 143, 0},   {77, 116, 157},
    {79, 117, 159}, {80, 145, 160}, {81, 118, 161}, {82, 146, 162}, {83, 147, 163},
};

const CursorCodes& codesOf(Cursor cursor) {
  return kCursorCodes[static_cast<int>(cursor)];
}

KeyRow greyRow(Cursor cursor) {
  const CursorCodes& c = codesOf(cursor);
  return {{kGrey, c.plain}, {kGrey, c.plain}, {kGrey, c.ctrl}, {0, c.alt}};
}

// Alt with a keypad key starts a character code typed in digits, so it gives no keystroke.
KeyRow keypadRow(Cursor cursor) {
  const CursorCodes& c = codesOf(cursor);
  return {{0, c.plain}, {0, c.plain}, {0, c.ctrl}, kNone};
}

KeyRow keypadDigitRow(Cursor cursor, char digit) {
  const CursorCodes& c = codesOf(cursor);
  const auto character = static_cast<std::uint8_t>(digit);
  return {{character, c.plain}, {character, c.plain}, {0, c.ctrl}, kNone};
}

// Keypad 0-9 by digit.
constexpr Cursor kKeypadDigits[] = {Cursor::kIns,  Cursor::kEnd,   Cursor::kDown,  Cursor::kPgDn,
                                    Cursor::kLeft, Cursor::kBegin, Cursor::kRight, Cursor::kHome,
                                    Cursor::kUp,   Cursor::kPgUp};

KeyRow keypadDigit(int digit) {
  return keypadDigitRow(kKeypadDigits[digit], static_cast<char>('0' + digit));
}

KeyRow functionRow(int n) {
  if (n == 11) return {{0, 133}, {0, 135}, {0, 137}, {0, 139}};
  if (n == 12) return {{0, 134}, {0, 136}, {0, 138}, {0, 140}};
  const auto k = static_cast<std::uint8_t>(n);
  return {{0, static_cast<std::uint8_t>(58 + k)},
          {0, static_cast<std::uint8_t>(83 + k)},
          {0, static_cast<std::uint8_t>(93 + k)},
          {0, static_cast<std::uint8_t>(103 + k)}};
}

// A key and the modifiers its bytes imply.
struct ImpliedKey {
  KeyRow row;
  unsigned mods;
};

// What a byte below 0x80 is as a key of its own.

ImpliedKey byteKey(std::uint8_t byte) {
  switch (byte) {
    case 0x0d:
      return {kEnterRow, 0};
    case 0x09:
      return {kTabRow, 0};
    case 0x08:
    case 0x7f:
      return {kBackspaceRow, 0};
    case 0x1b:
      return {kEscapeRow, 0};
    case 0x00:
      return {*charRow('2'), kModCtrl};
    case 0x1c:
      return {*charRow('\\'), kModCtrl};
    case 0x1d:
      return {*charRow(']'), kModCtrl};
    case 0x1e:
      return {*charRow('6'), kModCtrl};
    case 0x1f:
      return {*charRow('-'), kModCtrl};
    default:
      break;
  }
  if (byte < 0x20) return {*charRow(static_cast<char32_t>('a' + byte - 1)), kModCtrl};
  bool shifted = false;
  const CharKey* key = findCharKey(byte, &shifted);
  return {rowOf(*key), shifted ? kModShift : 0u};
}

// The key of a kitty key code (a Unicode code point or a functional key).
std::optional<KeyRow> kittyRow(long code) {
  switch (code) {
    case 13:
      return kEnterRow;
    case 9:
      return kTabRow;
    case 8:
    case 127:
      return kBackspaceRow;
    case 27:
      return kEscapeRow;
    case 57361:  // PRINT_SCREEN
      return kPrintScreenRow;
    case 57409:  // KP_DECIMAL
      return keypadDigitRow(Cursor::kDel, '.');
    case 57410:
      return kKeypadDivideRow;
    case 57411:
      return kKeypadMultiplyRow;
    case 57412:
      return kKeypadMinusRow;
    case 57413:
      return kKeypadPlusRow;
    case 57414:
      return kKeypadEnterRow;
    case 57415:  // KP_EQUAL
      return charRow('=');
    case 57416:  // KP_SEPARATOR
      return charRow(',');
    default:
      break;
  }
  if (code >= 57399 && code <= 57408) return keypadDigit(static_cast<int>(code - 57399));
  if (code >= 57417 && code <= 57427) {
    static constexpr Cursor kKeypad[] = {
        Cursor::kLeft, Cursor::kRight, Cursor::kUp,  Cursor::kDown, Cursor::kPgUp, Cursor::kPgDn,
        Cursor::kHome, Cursor::kEnd,   Cursor::kIns, Cursor::kDel,  Cursor::kBegin};
    return keypadRow(kKeypad[code - 57417]);
  }
  if (code >= 32 && code < 127) return charRow(static_cast<char32_t>(code));
  return std::nullopt;
}

// The number form `CSI n ~`; the linux console and rxvt send Shift+F3..F10 as 25..34.

std::optional<ImpliedKey> numberKey(long number) {
  switch (number) {
    case 1:
    case 7:
      return ImpliedKey{greyRow(Cursor::kHome), 0};
    case 2:
      return ImpliedKey{greyRow(Cursor::kIns), 0};
    case 3:
      return ImpliedKey{greyRow(Cursor::kDel), 0};
    case 4:
    case 8:
      return ImpliedKey{greyRow(Cursor::kEnd), 0};
    case 5:
      return ImpliedKey{greyRow(Cursor::kPgUp), 0};
    case 6:
      return ImpliedKey{greyRow(Cursor::kPgDn), 0};
    case 23:
      return ImpliedKey{functionRow(11), 0};
    case 24:
      return ImpliedKey{functionRow(12), 0};
    case 25:
    case 26:
      return ImpliedKey{functionRow(static_cast<int>(number - 22)), kModShift};
    case 28:
    case 29:
      return ImpliedKey{functionRow(static_cast<int>(number - 23)), kModShift};
    default:
      break;
  }
  if (number >= 11 && number <= 15)
    return ImpliedKey{functionRow(static_cast<int>(number - 10)), 0};
  if (number >= 17 && number <= 21)
    return ImpliedKey{functionRow(static_cast<int>(number - 11)), 0};
  if (number >= 31 && number <= 34)
    return ImpliedKey{functionRow(static_cast<int>(number - 24)), kModShift};
  return std::nullopt;
}

// The keys with a letter as the final byte, the same after CSI and SS3.
std::optional<KeyRow> letterKey(std::uint8_t final) {
  switch (final) {
    case 'A':
      return greyRow(Cursor::kUp);
    case 'B':
      return greyRow(Cursor::kDown);
    case 'C':
      return greyRow(Cursor::kRight);
    case 'D':
      return greyRow(Cursor::kLeft);
    case 'H':
      return greyRow(Cursor::kHome);
    case 'F':
      return greyRow(Cursor::kEnd);
    case 'E':
      return keypadRow(Cursor::kBegin);
    case 'P':
      return functionRow(1);
    case 'Q':
      return functionRow(2);
    case 'R':
      return functionRow(3);
    case 'S':
      return functionRow(4);
    default:
      return std::nullopt;
  }
}

// rxvt's lower-case cursor finals: Shift after CSI, Ctrl after SS3.
std::optional<KeyRow> rxvtCursor(std::uint8_t final) {
  switch (final) {
    case 'a':
      return greyRow(Cursor::kUp);
    case 'b':
      return greyRow(Cursor::kDown);
    case 'c':
      return greyRow(Cursor::kRight);
    case 'd':
      return greyRow(Cursor::kLeft);
    default:
      return std::nullopt;
  }
}

// The application keypad after SS3.
std::optional<KeyRow> applicationKeypad(std::uint8_t final) {
  if (final >= 'p' && final <= 'y') return keypadDigit(final - 'p');
  switch (final) {
    case 'M':
      return kKeypadEnterRow;
    case 'j':
      return kKeypadMultiplyRow;
    case 'k':
      return kKeypadPlusRow;
    case 'l':
      return charRow(',');
    case 'm':
      return kKeypadMinusRow;
    case 'n':
      return keypadDigitRow(Cursor::kDel, '.');
    case 'o':
      return kKeypadDivideRow;
    case 'X':
      return charRow('=');
    default:
      return std::nullopt;
  }
}

// The parameters of a sequence: `;` separates fields, `:` sub-fields; any may be empty.
struct Parameters {
  char prefix = 0;   // a private marker: < = > ?
  bool odd = false;  // bytes no key sequence uses
  std::vector<std::vector<std::optional<long>>> fields;

  std::optional<long> at(std::size_t field, std::size_t sub) const {
    if (field >= fields.size() || sub >= fields[field].size()) return std::nullopt;
    return fields[field][sub];
  }
  // The modifier bits of field `field` (the parameter minus one, default none).
  unsigned modifiers(std::size_t field) const {
    const long value = at(field, 0).value_or(1);
    return static_cast<unsigned>(std::clamp(value - 1, 0L, 255L));
  }
  int event(std::size_t field) const {
    return static_cast<int>(std::clamp(at(field, 1).value_or(1), 0L, 255L));
  }
  // No parameters, or only the 1 that xterm puts before a modifier.
  bool plainFirst() const { return fields.empty() || at(0, 0).value_or(1) == 1; }
};

Parameters parseParameters(std::string_view bytes) {
  constexpr long kLargest = 100000000;  // larger numbers mean nothing to a key
  Parameters p;
  if (!bytes.empty() && bytes[0] >= '<' && bytes[0] <= '?') {
    p.prefix = bytes[0];
    bytes.remove_prefix(1);
  }
  if (bytes.empty()) return p;
  p.fields.emplace_back(1);
  for (const char c : bytes) {
    if (c >= '0' && c <= '9') {
      std::optional<long>& value = p.fields.back().back();
      value = std::min(kLargest, value.value_or(0) * 10 + (c - '0'));
    } else if (c == ';') {
      p.fields.emplace_back(1);
    } else if (c == ':') {
      p.fields.back().emplace_back();
    } else {
      p.odd = true;
    }
  }
  return p;
}

bool onlyNumbers(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

}  // namespace

std::uint8_t scanCodeOf(char32_t character) {
  return charScan(character);
}

// ---------------------------------------------------------------------------------------------
// Time

void KeyDecoder::feed(std::string_view bytes, std::int64_t nowMs) {
  now_ = nowMs;
  for (const char c : bytes) take(static_cast<std::uint8_t>(c));
  if (!bytes.empty() && state_ != State::kGround) pendingSince_ = nowMs;
}

void KeyDecoder::advance(std::int64_t nowMs) {
  // Deadlines are handled in the order they fell due, each at its own time, so that a key
  // that completes late still starts its own release timer from when it happened.
  for (;;) {
    std::optional<std::int64_t> pendingDue;
    if (state_ != State::kGround) pendingDue = pendingSince_ + kEscapeMs;
    if (releaseAt_ && *releaseAt_ <= nowMs && (!pendingDue || *releaseAt_ <= *pendingDue)) {
      now_ = *releaseAt_;
      releaseAt_.reset();
      held_ &= static_cast<std::uint8_t>(~(kCtrlKeys | kAltKeys));
      syncTimeline();
      continue;
    }
    if (pendingDue && *pendingDue <= nowMs) {
      now_ = *pendingDue;
      expirePending();
      continue;
    }
    break;
  }
}

std::optional<std::int64_t> KeyDecoder::nextDeadline() const {
  std::optional<std::int64_t> deadline = releaseAt_;
  if (state_ != State::kGround) {
    const std::int64_t due = pendingSince_ + kEscapeMs;
    deadline = deadline ? std::min(*deadline, due) : due;
  }
  return deadline;
}

void KeyDecoder::expirePending() {
  const State state = state_;
  const bool bare = pending_.empty() && !overflow_;
  const bool alt = altPrefix_;
  const std::string bytes = pending_;
  reset();
  switch (state) {
    case State::kEscape:
      plainByte(0x1b, alt);  // the Esc key, or Alt+Esc after ESC ESC
      break;
    case State::kCsi:
      if (bare) plainByte('[', true);
      break;
    case State::kSs3:
      if (bare) plainByte('O', true);
      break;
    case State::kPasteEnd:
      pasteLiteral(bytes);
      break;
    default:
      break;  // an unfinished sequence or character is dropped
  }
}

void KeyDecoder::reset() {
  state_ = State::kGround;
  pending_.clear();
  overflow_ = false;
  altPrefix_ = false;
}

// ---------------------------------------------------------------------------------------------
// Bytes

void KeyDecoder::take(std::uint8_t byte) {
  switch (state_) {
    case State::kGround:
      ground(byte);
      break;
    case State::kEscape:
      escape(byte);
      break;
    case State::kCsi:
      csi(byte);
      break;
    case State::kSs3:
      ss3(byte);
      break;
    case State::kLinuxFunction:
      linuxFunction(byte);
      break;
    case State::kUtf8:
      utf8(byte);
      break;
    case State::kPasteEnd:
      pasteEnd(byte);
      break;
  }
}

void KeyDecoder::ground(std::uint8_t byte) {
  if (paste_) {
    if (byte == 0x1b) {
      state_ = State::kPasteEnd;
      return;
    }
    pasteByte(byte);
    return;
  }
  if (byte == 0x1b) {
    state_ = State::kEscape;
    altPrefix_ = false;
    return;
  }
  if (byte >= 0x80) {
    startUtf8(byte, false);
    return;
  }
  plainByte(byte, false);
}

void KeyDecoder::escape(std::uint8_t byte) {
  if (byte == '[' || byte == 'O') {
    state_ = byte == '[' ? State::kCsi : State::kSs3;
    pending_.clear();
    overflow_ = false;
    return;
  }
  if (altPrefix_) {
    // ESC ESC and then no sequence: Alt+Esc, and the byte stands on its own.
    reset();
    plainByte(0x1b, true);
    take(byte);
    return;
  }
  if (byte == 0x1b) {
    altPrefix_ = true;
    return;
  }
  reset();
  if (byte >= 0x80) {
    startUtf8(byte, true);
    return;
  }
  plainByte(byte, true);
}

void KeyDecoder::csi(std::uint8_t byte) {
  // rxvt ends Shift+Insert and its kind with '$', which is an intermediate byte elsewhere.
  const bool rxvtShift = byte == '$' && !overflow_ && !pending_.empty() && onlyNumbers(pending_);
  if (!rxvtShift && byte >= 0x20 && byte <= 0x3f) {
    if (pending_.size() < kMaxPending)
      pending_ += static_cast<char>(byte);
    else
      overflow_ = true;
    return;
  }
  if (byte == '[' && pending_.empty() && !overflow_) {
    state_ = State::kLinuxFunction;
    return;
  }
  if (rxvtShift || (byte >= 0x40 && byte <= 0x7e)) {
    if (!overflow_) dispatchCsi(byte);
    reset();
    return;
  }
  // A byte that cannot be inside a sequence: what came before is not one.
  const bool bare = pending_.empty() && !overflow_;
  reset();
  if (bare) plainByte('[', true);
  take(byte);
}

void KeyDecoder::ss3(std::uint8_t byte) {
  if (byte >= 0x30 && byte <= 0x3f) {
    if (pending_.size() < kMaxPending)
      pending_ += static_cast<char>(byte);
    else
      overflow_ = true;
    return;
  }
  if (byte >= 0x40 && byte <= 0x7e) {
    if (!overflow_) dispatchSs3(byte);
    reset();
    return;
  }
  const bool bare = pending_.empty() && !overflow_;
  reset();
  if (bare) plainByte('O', true);
  take(byte);
}

void KeyDecoder::linuxFunction(std::uint8_t byte) {
  const bool alt = altPrefix_;
  reset();
  if (byte >= 'A' && byte <= 'E') {
    sequenceKey(pairFor(functionRow(byte - 'A' + 1), alt ? kModAlt : 0), alt ? kModAlt : 0, 1);
    return;
  }
  if (byte >= 0x40 && byte <= 0x7e) return;  // an unknown key of the same form
  take(byte);
}

void KeyDecoder::startUtf8(std::uint8_t byte, bool alt) {
  if (byte >= 0xc2 && byte <= 0xdf) {
    utf8Length_ = 2;
    utf8Code_ = byte & 0x1fu;
  } else if (byte >= 0xe0 && byte <= 0xef) {
    utf8Length_ = 3;
    utf8Code_ = byte & 0x0fu;
  } else if (byte >= 0xf0 && byte <= 0xf4) {
    utf8Length_ = 4;
    utf8Code_ = byte & 0x07u;
  } else {
    return;  // not the start of a character
  }
  utf8Left_ = utf8Length_ - 1;
  utf8Alt_ = alt;
  state_ = State::kUtf8;
}

void KeyDecoder::utf8(std::uint8_t byte) {
  if ((byte & 0xc0) != 0x80) {
    reset();  // the character broke off: drop it
    take(byte);
    return;
  }
  utf8Code_ = (utf8Code_ << 6) | (byte & 0x3fu);
  if (--utf8Left_ > 0) return;
  reset();
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (utf8Code_ < kSmallest[utf8Length_] || utf8Code_ > 0x10ffff ||
      (utf8Code_ >= 0xd800 && utf8Code_ <= 0xdfff))
    return;  // an overlong form or no character at all
  typedCharacter(utf8Code_, utf8Alt_);
}

void KeyDecoder::plainByte(std::uint8_t byte, bool alt) {
  ImpliedKey key = byteKey(byte);
  if (alt) key.mods |= kModAlt;
  const std::optional<BiosKey> pair = pairFor(key.row, key.mods);
  deliver(pair ? &*pair : nullptr, pair ? 1 : 0, key.mods, false);
}

void KeyDecoder::typedCharacter(char32_t character, bool alt) {
  const std::optional<std::uint8_t> byte = unicodeToCp437(character);
  if (!byte) return;
  // A character that the US keyboard lacks has no key to give it an Alt code.
  if (alt) return;
  const BiosKey key{*byte, 0};
  deliver(&key, 1, 0, false);
}

// ---------------------------------------------------------------------------------------------
// Bracketed paste: the text inside is typed, never decoded as sequences.

void KeyDecoder::pasteByte(std::uint8_t byte) {
  if (byte == 0x0a && pasteCr_) {
    pasteCr_ = false;  // CR LF is one line end
    return;
  }
  pasteCr_ = byte == 0x0d;
  if (byte >= 0x80) {
    startUtf8(byte, false);
    return;
  }
  // A line end is Enter however the text spells it.
  const ImpliedKey key = byteKey(byte == 0x0a ? 0x0d : byte);
  const std::optional<BiosKey> pair = pairFor(key.row, key.mods);
  deliver(pair ? &*pair : nullptr, pair ? 1 : 0, 0, false);
}

void KeyDecoder::pasteEnd(std::uint8_t byte) {
  static constexpr std::string_view kEnd = "[201~";
  if (byte == static_cast<std::uint8_t>(kEnd[pending_.size()])) {
    pending_ += static_cast<char>(byte);
    if (pending_.size() == kEnd.size()) {
      paste_ = false;
      reset();
    }
    return;
  }
  const std::string bytes = pending_;
  reset();
  pasteLiteral(bytes);
  take(byte);
}

// An end marker that broke off: its ESC and the bytes after it were pasted text.
void KeyDecoder::pasteLiteral(std::string_view bytes) {
  pasteCr_ = false;
  const BiosKey escape = kEscapeRow.plain;
  deliver(&escape, 1, 0, false);
  for (const char c : bytes) pasteByte(static_cast<std::uint8_t>(c));
}

// ---------------------------------------------------------------------------------------------
// Sequences

void KeyDecoder::dispatchCsi(std::uint8_t final) {
  const Parameters p = parseParameters(pending_);
  if (p.prefix == '?') {
    // Replies of the terminal: the kitty flags and the primary device attributes.
    if (final == 'u') kittyFlags_ = static_cast<int>(p.at(0, 0).value_or(0));
    if (final == 'c') deviceAttributes_ = true;
    return;
  }
  if (p.prefix != 0 || p.odd) return;
  unsigned mods = p.modifiers(1);
  if (altPrefix_) mods |= kModAlt;
  const int event = p.event(1);

  switch (final) {
    case 'u': {
      const std::optional<long> code = p.at(0, 0);
      if (!code) return;
      std::u32string text;
      if (p.fields.size() > 2)
        for (const std::optional<long>& point : p.fields[2])
          if (point && *point > 0 && *point <= 0x10ffff) text += static_cast<char32_t>(*point);
      kittyKey(*code, p.at(0, 1).value_or(0), p.at(0, 2).value_or(0), mods, event, text);
      return;
    }
    case '~': {
      const std::optional<long> number = p.at(0, 0);
      if (!number) return;
      if (*number == 200) {
        paste_ = true;
        pasteCr_ = false;
        return;
      }
      // xterm's modifyOtherKeys: CSI 27 ; mods ; code ~
      if (*number == 27 && p.fields.size() > 2) {
        if (const std::optional<long> code = p.at(2, 0)) kittyKey(*code, 0, 0, mods, 1, {});
        return;
      }
      const std::optional<ImpliedKey> key = numberKey(*number);
      if (!key) return;
      sequenceKey(pairFor(key->row, mods | key->mods), mods, event);
      return;
    }
    case '$':
    case '^':
    case '@': {
      // rxvt: the number form with Shift, Ctrl, or both in the final byte.
      const std::optional<ImpliedKey> key = numberKey(p.at(0, 0).value_or(0));
      if (!key || p.fields.size() != 1) return;
      const unsigned rxvt = final == '$'   ? kModShift
                            : final == '^' ? kModCtrl
                                           : kModCtrl | kModShift;
      sequenceKey(pairFor(key->row, mods | rxvt | key->mods), mods | rxvt, event);
      return;
    }
    case 'Z':
      if (p.plainFirst()) sequenceKey(pairFor(kTabRow, mods | kModShift), mods, event);
      return;
    case 'R':
      // F3 only in its own forms; anything else is a cursor position report.
      if (p.fields.empty() || (p.fields.size() == 2 && p.at(0, 0) == 1L))
        sequenceKey(pairFor(functionRow(3), mods), mods, event);
      return;
    case 'I':
      return;  // focus in
    case 'O':
      if (p.fields.empty()) releaseAll();  // focus out: keys let go elsewhere are not reported
      return;
    default:
      break;
  }
  if (const std::optional<KeyRow> row = letterKey(final)) {
    if (p.plainFirst()) sequenceKey(pairFor(*row, mods), mods, event);
    return;
  }
  if (const std::optional<KeyRow> row = rxvtCursor(final)) {
    if (p.fields.empty()) sequenceKey(pairFor(*row, mods | kModShift), mods | kModShift, event);
  }
}

void KeyDecoder::dispatchSs3(std::uint8_t final) {
  const Parameters p = parseParameters(pending_);
  if (p.prefix != 0 || p.odd) return;
  // Older terminals put the modifier right after SS3 (ESC O 5 P), newer ones after a 1.
  unsigned mods = p.fields.size() > 1 ? p.modifiers(1) : p.modifiers(0);
  if (altPrefix_) mods |= kModAlt;
  if (std::optional<KeyRow> row = letterKey(final)) {
    sequenceKey(pairFor(*row, mods), mods, 1);
    return;
  }
  if (std::optional<KeyRow> row = rxvtCursor(final)) {
    sequenceKey(pairFor(*row, mods | kModCtrl), mods | kModCtrl, 1);
    return;
  }
  if (std::optional<KeyRow> row = applicationKeypad(final))
    sequenceKey(pairFor(*row, mods), mods, 1);
}

void KeyDecoder::kittyKey(long code, long shifted, long base, unsigned mods, int event,
                          std::u32string_view text) {
  if (code >= kKittyFirstModifier && code <= kKittyLastModifier) {
    modifierKey(code, event);
    return;
  }
  if (event == kEventRelease) {
    sequenceKey(std::nullopt, mods, event);
    return;
  }
  const bool functional = code >= kKittyPrivateFirst && code <= kKittyPrivateLast;
  std::optional<KeyRow> row = kittyRow(code);
  // A key of another layout: its position on the US keyboard, when the terminal tells it.
  if (!row && !functional && base >= 32 && base < 127) row = kittyRow(base);
  const bool chord = (mods & (kModCtrl | kModAlt)) != 0;
  const bool typesText = !functional && code >= 32 && code != 127;

  if (typesText && !chord && !text.empty()) {
    // The text the terminal typed with the user's layout, on the key the US layout has for it.
    std::vector<BiosKey> keys;
    const std::uint8_t keyScan = code < 127 ? charScan(static_cast<char32_t>(code))
                                 : (base >= 32 && base < 127)
                                     ? charScan(static_cast<char32_t>(base))
                                     : std::uint8_t{0};
    for (const char32_t character : text) {
      const std::optional<std::uint8_t> byte = unicodeToCp437(character);
      if (!byte || *byte < 32) continue;
      const std::uint8_t scan = character < 127 ? charScan(character) : keyScan;
      keys.push_back({*byte, scan});
    }
    deliver(keys.data(), keys.size(), mods, true);
    return;
  }
  if (row) {
    unsigned columns = mods;
    const bool letter = (code < 127 && isLetter(static_cast<char32_t>(code))) ||
                        (code >= 127 && base < 127 && isLetter(static_cast<char32_t>(base)));
    if (letter && (mods & kModCapsLock)) columns ^= kModShift;
    sequenceKey(pairFor(*row, columns), mods, event);
    return;
  }
  if (typesText && !chord && code <= 0x10ffff) {
    const long character = (mods & kModShift) && shifted > 0 ? shifted : code;
    std::optional<BiosKey> key;
    if (character <= 0x10ffff)
      if (const std::optional<std::uint8_t> byte = unicodeToCp437(static_cast<char32_t>(character)))
        if (*byte >= 32) key = BiosKey{*byte, 0};
    sequenceKey(key, mods, event);
    return;
  }
  sequenceKey(std::nullopt, mods, event);
}

void KeyDecoder::modifierKey(long code, int event) {
  std::uint8_t key = 0;
  switch (code) {
    case 57441:
      key = kLeftShiftKey;
      break;
    case 57447:
      key = kRightShiftKey;
      break;
    case 57442:
      key = kLeftCtrlKey;
      break;
    case 57448:
      key = kRightCtrlKey;
      break;
    case 57443:
      key = kLeftAltKey;
      break;
    case 57449:
      key = kRightAltKey;
      break;
    case 57453:
      key = kAltGrKey;
      break;
    default:
      return;  // Super, Hyper, Meta and level 5 have no place in the shift state
  }
  // The key code and the event type say what happened; the modifier bits of a modifier's own
  // event mean different things in different kitty versions.
  if (event == kEventRelease)
    held_ &= static_cast<std::uint8_t>(~key);
  else
    held_ |= key;
  syncTimeline();
}

// ---------------------------------------------------------------------------------------------
// The timeline

void KeyDecoder::sequenceKey(std::optional<BiosKey> key, unsigned mods, int event) {
  if (event == kEventRelease) key.reset();  // a key let go is no keystroke
  deliver(key ? &*key : nullptr, key ? 1 : 0, mods, true);
}

void KeyDecoder::deliver(const BiosKey* keys, std::size_t count, unsigned mods, bool fullState) {
  if (kittyActive_) {
    // Every key event carries the terminal's modifier state: follow it.
    if (fullState) carry(mods, kModAll);
  } else {
    if (count == 0) return;
    carry(mods, kModCtrl | kModAlt);
    if (mods & (kModCtrl | kModAlt))
      releaseAt_ = now_ + kLegacyReleaseMs;
    else
      releaseAt_.reset();
  }
  for (std::size_t i = 0; i < count; ++i) out_.push(KeyEvent::keystroke(keys[i]));
}

void KeyDecoder::carry(unsigned mods, unsigned mask) {
  const auto follow = [&](unsigned bit, std::uint8_t keys, std::uint8_t side) {
    if (!(mask & bit)) return;
    if (!(mods & bit))
      held_ &= static_cast<std::uint8_t>(~keys);
    else if (!(held_ & keys))
      held_ |= side;  // held, but the side is unknown
  };
  follow(kModShift, kShiftKeys, kLeftShiftKey);
  follow(kModCtrl, kCtrlKeys, kLeftCtrlKey);
  follow(kModAlt, kAltKeys, kLeftAltKey);
  syncTimeline();
}

void KeyDecoder::releaseAll() {
  held_ = 0;
  releaseAt_.reset();
  syncTimeline();
}

void KeyDecoder::syncTimeline() {
  std::uint8_t target = 0;
  if (held_ & kRightShiftKey) target |= kShiftRight;
  if (held_ & kLeftShiftKey) target |= kShiftLeft;
  if (held_ & kCtrlKeys) target |= kShiftCtrl;
  if (held_ & kAltKeys) target |= kShiftAlt;
  static constexpr std::uint8_t kOrder[] = {kShiftRight, kShiftLeft, kShiftCtrl, kShiftAlt};
  for (const std::uint8_t bit : kOrder)
    if ((shown_ & bit) && !(target & bit)) out_.push(KeyEvent::release(bit));
  for (const std::uint8_t bit : kOrder)
    if (!(shown_ & bit) && (target & bit)) out_.push(KeyEvent::press(bit));
  shown_ = target;
}

}  // namespace platform

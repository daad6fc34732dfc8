#include "platform/terminal/key_sequences.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

namespace platform {

namespace {

// Where a row's sequence stands: its frame, its code, and what its parameters must be.
struct At {
  Frame frame;
  long code;
  Shape shape;
};

constexpr At byte(std::uint8_t value) {
  return {Frame::kByte, value, Shape::kAny};
}
// A key with a final byte after CSI takes the modifiers after a 1, as xterm sends them.
constexpr At csi(char final, Shape shape = Shape::kModifiers) {
  return {Frame::kCsi, final, shape};
}
constexpr At csiNumber(long number, Shape shape = Shape::kAny) {
  return {Frame::kCsiNumber, number, shape};
}
constexpr At kitty(long code) {
  return {Frame::kKittyCode, code, Shape::kAny};
}
constexpr At ss3(char final) {
  return {Frame::kSs3, final, Shape::kAny};
}
constexpr At linuxConsole(char letter) {
  return {Frame::kLinux, letter, Shape::kAny};
}
constexpr At reply(char final) {
  return {Frame::kTerminalReply, final, Shape::kAny};
}

constexpr KeySequence key(At at, const PcKey& pc, std::string_view from) {
  return {at.frame, at.code, Meaning::kKey, at.shape, &pc, 0, 0, 0, from};
}
// A key with modifiers the sequence reports held.
constexpr KeySequence heldKey(At at, const PcKey& pc, unsigned held, std::string_view from) {
  return {at.frame, at.code, Meaning::kKey, at.shape, &pc, held, 0, 0, from};
}
// A terminal's name for a key that the PC codes with modifiers.
constexpr KeySequence shiftedKey(At at, const PcKey& pc, unsigned shifted, std::string_view from) {
  return {at.frame, at.code, Meaning::kKey, at.shape, &pc, 0, shifted, 0, from};
}
constexpr KeySequence modifier(At at, std::uint8_t bit, std::string_view from) {
  return {at.frame, at.code, Meaning::kModifierKey, at.shape, nullptr, 0, 0, bit, from};
}
// The key numbered in the parameters, with the modifiers the final byte says are held.
constexpr KeySequence numbered(At at, unsigned held, std::string_view from) {
  return {at.frame, at.code, Meaning::kNumberedKey, at.shape, nullptr, held, 0, 0, from};
}
constexpr KeySequence other(At at, Meaning meaning, std::string_view from) {
  return {at.frame, at.code, meaning, at.shape, nullptr, 0, 0, 0, from};
}

// Every key with the sequences each terminal sends for it (xterm and the terminals that follow
// it, the linux console, rxvt, kitty's keyboard protocol), then what else comes in the input.
constexpr KeySequence kKeySequences[] = {
    // Enter, Tab, Backspace and Esc. A control byte that is none of them is Ctrl with a letter.
    key(byte(0x0d), pcKey("Enter"), "every terminal"),
    key(kitty(13), pcKey("Enter"), "kitty, with all keys as escape codes"),
    key(byte(0x09), pcKey("Tab"), "every terminal"),
    key(kitty(9), pcKey("Tab"), "kitty, with all keys as escape codes"),
    shiftedKey(csi('Z'), pcKey("Tab"), kModShift, "Shift+Tab: every terminal"),
    key(byte(0x7f), pcKey("Backspace"), "most terminals"),
    key(byte(0x08), pcKey("Backspace"), "terminals whose Backspace is ^H, and Ctrl+H"),
    key(kitty(127), pcKey("Backspace"), "kitty, with all keys as escape codes"),
    key(kitty(8), pcKey("Backspace"), "kitty, where Backspace is ^H"),
    key(byte(0x1b), pcKey("Esc"), "every terminal, when nothing follows it within the Esc delay"),
    key(kitty(27), pcKey("Esc"), "kitty"),

    // Ctrl with a key that is no letter.
    heldKey(byte(0x00), pcKey("2"), kModCtrl, "Ctrl+Space, Ctrl+@ and Ctrl+2"),
    heldKey(byte(0x1c), pcKey("\\"), kModCtrl, "Ctrl+\\ and Ctrl+4"),
    heldKey(byte(0x1d), pcKey("]"), kModCtrl, "Ctrl+] and Ctrl+5"),
    heldKey(byte(0x1e), pcKey("6"), kModCtrl, "Ctrl+^ and Ctrl+6"),
    heldKey(byte(0x1f), pcKey("-"), kModCtrl, "Ctrl+_, Ctrl+7 and Ctrl+/"),

    // The cursor keys: xterm puts held modifiers after a 1 (CSI 1 ; 5 A), and sends SS3 in its
    // application cursor mode; rxvt gives Shift and Ctrl lower-case final bytes.
    key(csi('A'), pcKey("Up"), "xterm, kitty"),
    key(ss3('A'), pcKey("Up"), "xterm's application cursor mode"),
    heldKey(csi('a', Shape::kBare), pcKey("Up"), kModShift, "rxvt: Shift+Up"),
    heldKey(ss3('a'), pcKey("Up"), kModCtrl, "rxvt: Ctrl+Up"),
    key(csi('B'), pcKey("Down"), "xterm, kitty"),
    key(ss3('B'), pcKey("Down"), "xterm's application cursor mode"),
    heldKey(csi('b', Shape::kBare), pcKey("Down"), kModShift, "rxvt: Shift+Down"),
    heldKey(ss3('b'), pcKey("Down"), kModCtrl, "rxvt: Ctrl+Down"),
    key(csi('C'), pcKey("Right"), "xterm, kitty"),
    key(ss3('C'), pcKey("Right"), "xterm's application cursor mode"),
    heldKey(csi('c', Shape::kBare), pcKey("Right"), kModShift, "rxvt: Shift+Right"),
    heldKey(ss3('c'), pcKey("Right"), kModCtrl, "rxvt: Ctrl+Right"),
    key(csi('D'), pcKey("Left"), "xterm, kitty"),
    key(ss3('D'), pcKey("Left"), "xterm's application cursor mode"),
    heldKey(csi('d', Shape::kBare), pcKey("Left"), kModShift, "rxvt: Shift+Left"),
    heldKey(ss3('d'), pcKey("Left"), kModCtrl, "rxvt: Ctrl+Left"),

    // The editing keys: vt220 numbers, the modifiers after them (CSI 3 ; 5 ~).
    key(csi('H'), pcKey("Home"), "xterm, kitty"),
    key(ss3('H'), pcKey("Home"), "xterm's application cursor mode"),
    key(csiNumber(1), pcKey("Home"), "the linux console, screen, tmux"),
    key(csiNumber(7), pcKey("Home"), "rxvt"),
    key(csi('F'), pcKey("End"), "xterm, kitty"),
    key(ss3('F'), pcKey("End"), "xterm's application cursor mode"),
    key(csiNumber(4), pcKey("End"), "the linux console, screen, tmux"),
    key(csiNumber(8), pcKey("End"), "rxvt"),
    key(csiNumber(2), pcKey("Ins"), "every terminal"),
    key(csiNumber(3), pcKey("Del"), "every terminal"),
    key(csiNumber(5), pcKey("PgUp"), "every terminal"),
    key(csiNumber(6), pcKey("PgDn"), "every terminal"),
    key(kitty(57361), pcKey("PrtSc"), "kitty: PRINT_SCREEN"),

    // The numeric keypad: xterm's application keypad mode, and kitty's own key codes.
    key(csi('E'), pcKey("KpBegin"), "xterm: the keypad's 5 with Num Lock off"),
    key(ss3('E'), pcKey("KpBegin"), "xterm's application cursor mode"),
    key(ss3('p'), pcKey("Kp0"), "application keypad mode"),
    key(ss3('q'), pcKey("Kp1"), "application keypad mode"),
    key(ss3('r'), pcKey("Kp2"), "application keypad mode"),
    key(ss3('s'), pcKey("Kp3"), "application keypad mode"),
    key(ss3('t'), pcKey("Kp4"), "application keypad mode"),
    key(ss3('u'), pcKey("Kp5"), "application keypad mode"),
    key(ss3('v'), pcKey("Kp6"), "application keypad mode"),
    key(ss3('w'), pcKey("Kp7"), "application keypad mode"),
    key(ss3('x'), pcKey("Kp8"), "application keypad mode"),
    key(ss3('y'), pcKey("Kp9"), "application keypad mode"),
    key(ss3('M'), pcKey("KpEnter"), "application keypad mode"),
    key(ss3('j'), pcKey("Kp*"), "application keypad mode"),
    key(ss3('k'), pcKey("Kp+"), "application keypad mode"),
    key(ss3('l'), pcKey(","), "application keypad mode: the separator, which the PC lacks"),
    key(ss3('m'), pcKey("Kp-"), "application keypad mode"),
    key(ss3('n'), pcKey("Kp."), "application keypad mode"),
    key(ss3('o'), pcKey("Kp/"), "application keypad mode"),
    key(ss3('X'), pcKey("="), "application keypad mode: the equals sign, which the PC lacks"),
    key(kitty(57399), pcKey("Kp0"), "kitty: KP_0"),
    key(kitty(57400), pcKey("Kp1"), "kitty: KP_1"),
    key(kitty(57401), pcKey("Kp2"), "kitty: KP_2"),
    key(kitty(57402), pcKey("Kp3"), "kitty: KP_3"),
    key(kitty(57403), pcKey("Kp4"), "kitty: KP_4"),
    key(kitty(57404), pcKey("Kp5"), "kitty: KP_5"),
    key(kitty(57405), pcKey("Kp6"), "kitty: KP_6"),
    key(kitty(57406), pcKey("Kp7"), "kitty: KP_7"),
    key(kitty(57407), pcKey("Kp8"), "kitty: KP_8"),
    key(kitty(57408), pcKey("Kp9"), "kitty: KP_9"),
    key(kitty(57409), pcKey("Kp."), "kitty: KP_DECIMAL"),
    key(kitty(57410), pcKey("Kp/"), "kitty: KP_DIVIDE"),
    key(kitty(57411), pcKey("Kp*"), "kitty: KP_MULTIPLY"),
    key(kitty(57412), pcKey("Kp-"), "kitty: KP_SUBTRACT"),
    key(kitty(57413), pcKey("Kp+"), "kitty: KP_ADD"),
    key(kitty(57414), pcKey("KpEnter"), "kitty: KP_ENTER"),
    key(kitty(57415), pcKey("="), "kitty: KP_EQUAL, which the PC lacks"),
    key(kitty(57416), pcKey(","), "kitty: KP_SEPARATOR, which the PC lacks"),
    key(kitty(57417), pcKey("KpLeft"), "kitty: KP_LEFT"),
    key(kitty(57418), pcKey("KpRight"), "kitty: KP_RIGHT"),
    key(kitty(57419), pcKey("KpUp"), "kitty: KP_UP"),
    key(kitty(57420), pcKey("KpDown"), "kitty: KP_DOWN"),
    key(kitty(57421), pcKey("KpPgUp"), "kitty: KP_PAGE_UP"),
    key(kitty(57422), pcKey("KpPgDn"), "kitty: KP_PAGE_DOWN"),
    key(kitty(57423), pcKey("KpHome"), "kitty: KP_HOME"),
    key(kitty(57424), pcKey("KpEnd"), "kitty: KP_END"),
    key(kitty(57425), pcKey("KpIns"), "kitty: KP_INSERT"),
    key(kitty(57426), pcKey("KpDel"), "kitty: KP_DELETE"),
    key(kitty(57427), pcKey("KpBegin"), "kitty: KP_BEGIN"),

    // The function keys: SS3 for F1-F4 in xterm, CSI in kitty, vt220 numbers in rxvt; the
    // linux console's own forms for F1-F5, and its Shift+F3-F10 as the numbers of F13-F20.
    key(ss3('P'), pcKey("F1"), "xterm"),
    key(csi('P'), pcKey("F1"), "xterm with modifiers, kitty"),
    key(csiNumber(11), pcKey("F1"), "rxvt, vt220 mode"),
    key(linuxConsole('A'), pcKey("F1"), "the linux console"),
    key(ss3('Q'), pcKey("F2"), "xterm"),
    key(csi('Q'), pcKey("F2"), "xterm with modifiers, kitty"),
    key(csiNumber(12), pcKey("F2"), "rxvt, vt220 mode"),
    key(linuxConsole('B'), pcKey("F2"), "the linux console"),
    key(ss3('R'), pcKey("F3"), "xterm"),
    key(csi('R', Shape::kF3), pcKey("F3"), "xterm with modifiers, older kitty (0.26)"),
    key(csiNumber(13), pcKey("F3"), "rxvt, vt220 mode, kitty"),
    key(linuxConsole('C'), pcKey("F3"), "the linux console"),
    shiftedKey(csiNumber(25), pcKey("F3"), kModShift, "the linux console, rxvt: Shift+F3"),
    key(ss3('S'), pcKey("F4"), "xterm"),
    key(csi('S'), pcKey("F4"), "xterm with modifiers, kitty"),
    key(csiNumber(14), pcKey("F4"), "rxvt, vt220 mode"),
    key(linuxConsole('D'), pcKey("F4"), "the linux console"),
    shiftedKey(csiNumber(26), pcKey("F4"), kModShift, "the linux console, rxvt: Shift+F4"),
    key(csiNumber(15), pcKey("F5"), "every terminal but the linux console"),
    key(linuxConsole('E'), pcKey("F5"), "the linux console"),
    shiftedKey(csiNumber(28), pcKey("F5"), kModShift, "the linux console, rxvt: Shift+F5"),
    key(csiNumber(17), pcKey("F6"), "every terminal"),
    shiftedKey(csiNumber(29), pcKey("F6"), kModShift, "the linux console, rxvt: Shift+F6"),
    key(csiNumber(18), pcKey("F7"), "every terminal"),
    shiftedKey(csiNumber(31), pcKey("F7"), kModShift, "the linux console, rxvt: Shift+F7"),
    key(csiNumber(19), pcKey("F8"), "every terminal"),
    shiftedKey(csiNumber(32), pcKey("F8"), kModShift, "the linux console, rxvt: Shift+F8"),
    key(csiNumber(20), pcKey("F9"), "every terminal"),
    shiftedKey(csiNumber(33), pcKey("F9"), kModShift, "the linux console, rxvt: Shift+F9"),
    key(csiNumber(21), pcKey("F10"), "every terminal"),
    shiftedKey(csiNumber(34), pcKey("F10"), kModShift, "the linux console, rxvt: Shift+F10"),
    key(csiNumber(23), pcKey("F11"), "every terminal"),
    key(csiNumber(24), pcKey("F12"), "every terminal"),

    // The modifier keys alone, which only kitty reports. Super, Hyper, Meta and level 5 have no
    // place in the shift state.
    modifier(kitty(57441), kLeftShiftKey, "kitty: LEFT_SHIFT"),
    modifier(kitty(57442), kLeftCtrlKey, "kitty: LEFT_CONTROL"),
    modifier(kitty(57443), kLeftAltKey, "kitty: LEFT_ALT"),
    modifier(kitty(57444), 0, "kitty: LEFT_SUPER"),
    modifier(kitty(57445), 0, "kitty: LEFT_HYPER"),
    modifier(kitty(57446), 0, "kitty: LEFT_META"),
    modifier(kitty(57447), kRightShiftKey, "kitty: RIGHT_SHIFT"),
    modifier(kitty(57448), kRightCtrlKey, "kitty: RIGHT_CONTROL"),
    modifier(kitty(57449), kRightAltKey, "kitty: RIGHT_ALT"),
    modifier(kitty(57450), 0, "kitty: RIGHT_SUPER"),
    modifier(kitty(57451), 0, "kitty: RIGHT_HYPER"),
    modifier(kitty(57452), 0, "kitty: RIGHT_META"),
    modifier(kitty(57453), kAltGrKey, "kitty: ISO_LEVEL3_SHIFT, AltGr"),
    modifier(kitty(57454), 0, "kitty: ISO_LEVEL5_SHIFT"),

    // Keys whose parameters say which they are.
    other(csi('u', Shape::kAny), Meaning::kCodedKey,
          "kitty's keys; xterm's and tmux's extended keys"),
    other(csi('~', Shape::kAny), Meaning::kNumbered, "vt220 numbers: every terminal"),
    numbered(csi('$', Shape::kNumber), kModShift, "rxvt: Shift with a numbered key"),
    numbered(csi('^', Shape::kNumber), kModCtrl, "rxvt: Ctrl with a numbered key"),
    numbered(csi('@', Shape::kNumber), kModCtrl | kModShift, "rxvt: Ctrl+Shift"),
    other(csiNumber(27, Shape::kCoded), Meaning::kOtherKey, "xterm's modifyOtherKeys"),

    // What else comes in the input: never a key.
    other(csiNumber(200), Meaning::kPasteStart, "bracketed paste: the start marker"),
    other(csi('I', Shape::kAny), Meaning::kFocusIn, "focus reports"),
    other(csi('O', Shape::kBare), Meaning::kFocusOut, "focus reports"),
    other(reply('u'), Meaning::kKittyFlags, "kitty: the keyboard flags in force"),
    other(reply('c'), Meaning::kDeviceAttributes, "every terminal: primary device attributes"),
};

// The rows in the order of their sequences, for the look-up.
struct Entry {
  Frame frame;
  long code;
  std::uint16_t row;
};

constexpr bool before(const Entry& a, const Entry& b) {
  return a.frame != b.frame ? a.frame < b.frame : a.code < b.code;
}

constexpr bool same(const Entry& a, const Entry& b) {
  return a.frame == b.frame && a.code == b.code;
}

constexpr auto kIndex = [] {
  std::array<Entry, std::size(kKeySequences)> index{};
  for (std::size_t i = 0; i < index.size(); ++i)
    index[i] = {kKeySequences[i].frame, kKeySequences[i].code, static_cast<std::uint16_t>(i)};
  std::sort(index.begin(), index.end(), before);
  return index;
}();
static_assert(std::adjacent_find(kIndex.begin(), kIndex.end(), same) == kIndex.end(),
              "a sequence has two rows in the table");

// The rows of single bytes by byte, looked up for every byte typed or pasted; -1 for none.
constexpr auto kByteRows = [] {
  std::array<std::int16_t, 0x80> rows{};
  rows.fill(-1);
  for (std::size_t i = 0; i < std::size(kKeySequences); ++i)
    if (kKeySequences[i].frame == Frame::kByte)
      rows[static_cast<std::size_t>(kKeySequences[i].code)] = static_cast<std::int16_t>(i);
  return rows;
}();

// The key that types a character, without telling whether it takes Shift.
const PcKey* charKey(char32_t character) {
  const std::optional<PcTyping> typing = pcKeyTyping(character);
  return typing ? typing->key : nullptr;
}

}  // namespace

const KeySequence* findKeySequence(Frame frame, long code) {
  const Entry wanted{frame, code, 0};
  const auto found = std::lower_bound(kIndex.begin(), kIndex.end(), wanted, before);
  if (found == kIndex.end() || !same(*found, wanted)) return nullptr;
  return &kKeySequences[found->row];
}

ImpliedKey keyOfByte(std::uint8_t byte) {
  if (const std::int16_t row = kByteRows[byte & 0x7f]; row >= 0) {
    const KeySequence& sequence = kKeySequences[row];
    return {sequence.key, sequence.held | sequence.shifted};
  }
  if (byte < 0x20) return {charKey(static_cast<char32_t>('a' + byte - 1)), kModCtrl};
  // Every printable ASCII character has its key on the US keyboard.
  const PcTyping typing = *pcKeyTyping(byte);
  return {typing.key, typing.shift ? kModShift : 0u};
}

const PcKey* keyOfKittyCode(long code) {
  if (const KeySequence* sequence = findKeySequence(Frame::kKittyCode, code))
    return sequence->meaning == Meaning::kKey ? sequence->key : nullptr;
  if (code >= 32 && code < 127) return charKey(static_cast<char32_t>(code));
  return nullptr;
}

}  // namespace platform

// The US PC keyboard as the enhanced keyboard BIOS reports it: one row per key, giving the pair
// (character code, scan code) the key makes plain and with Shift, Ctrl and Alt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "platform/machine.h"

namespace platform {

// The character code of the grey cursor keys; their scan code is that of the keypad key.
constexpr std::uint8_t kGreyKey = 0xE0;
// Where a modifier makes the key give no keystroke.
constexpr BiosKey kNoKey{};

struct PcKey {
  // Where the key sits. Only the main block types the characters of the layout.
  enum Block : std::uint8_t { kMain, kCursor, kKeypad, kFunction };

  std::string_view name;  // the character the key types plain, or the key's name
  Block block;
  BiosKey plain, shift, ctrl, alt;

  // The pair with the modifiers of a shift-state byte held: Alt wins over Ctrl, Ctrl over
  // Shift, as on the enhanced keyboard. Nothing when the key gives no keystroke with them.
  std::optional<BiosKey> pair(std::uint8_t shiftFlags) const;
};

inline constexpr PcKey kPcKeyboard[] = {
    // The main block, row by row.
    {"`", PcKey::kMain, {'`', 41}, {'~', 41}, kNoKey, {0, 41}},
    {"1", PcKey::kMain, {'1', 2}, {'!', 2}, kNoKey, {0, 120}},
    {"2", PcKey::kMain, {'2', 3}, {'@', 3}, {0, 3}, {0, 121}},
    {"3", PcKey::kMain, {'3', 4}, {'#', 4}, kNoKey, {0, 122}},
    {"4", PcKey::kMain, {'4', 5}, {'$', 5}, kNoKey, {0, 123}},
    {"5", PcKey::kMain, {'5', 6}, {'%', 6}, kNoKey, {0, 124}},
    {"6", PcKey::kMain, {'6', 7}, {'^', 7}, {30, 7}, {0, 125}},
    {"7", PcKey::kMain, {'7', 8}, {'&', 8}, kNoKey, {0, 126}},
    {"8", PcKey::kMain, {'8', 9}, {'*', 9}, kNoKey, {0, 127}},
    {"9", PcKey::kMain, {'9', 10}, {'(', 10}, kNoKey, {0, 128}},
    {"0", PcKey::kMain, {'0', 11}, {')', 11}, kNoKey, {0, 129}},
    {"-", PcKey::kMain, {'-', 12}, {'_', 12}, {31, 12}, {0, 130}},
    {"=", PcKey::kMain, {'=', 13}, {'+', 13}, kNoKey, {0, 131}},
    {"Backspace", PcKey::kMain, {8, 14}, {8, 14}, {127, 14}, {0, 14}},
    {"Tab", PcKey::kMain, {9, 15}, {0, 15}, {0, 148}, {0, 165}},
    {"q", PcKey::kMain, {'q', 16}, {'Q', 16}, {17, 16}, {0, 16}},
    {"w", PcKey::kMain, {'w', 17}, {'W', 17}, {23, 17}, {0, 17}},
    {"e", PcKey::kMain, {'e', 18}, {'E', 18}, {5, 18}, {0, 18}},
    {"r", PcKey::kMain, {'r', 19}, {'R', 19}, {18, 19}, {0, 19}},
    {"t", PcKey::kMain, {'t', 20}, {'T', 20}, {20, 20}, {0, 20}},
    {"y", PcKey::kMain, {'y', 21}, {'Y', 21}, {25, 21}, {0, 21}},
    {"u", PcKey::kMain, {'u', 22}, {'U', 22}, {21, 22}, {0, 22}},
    {"i", PcKey::kMain, {'i', 23}, {'I', 23}, {9, 23}, {0, 23}},
    {"o", PcKey::kMain, {'o', 24}, {'O', 24}, {15, 24}, {0, 24}},
    {"p", PcKey::kMain, {'p', 25}, {'P', 25}, {16, 25}, {0, 25}},
    {"[", PcKey::kMain, {'[', 26}, {'{', 26}, {27, 26}, {0, 26}},
    {"]", PcKey::kMain, {']', 27}, {'}', 27}, {29, 27}, {0, 27}},
    {"Enter", PcKey::kMain, {13, 28}, {13, 28}, {10, 28}, {0, 28}},
    {"a", PcKey::kMain, {'a', 30}, {'A', 30}, {1, 30}, {0, 30}},
    {"s", PcKey::kMain, {'s', 31}, {'S', 31}, {19, 31}, {0, 31}},
    {"d", PcKey::kMain, {'d', 32}, {'D', 32}, {4, 32}, {0, 32}},
    {"f", PcKey::kMain, {'f', 33}, {'F', 33}, {6, 33}, {0, 33}},
    {"g", PcKey::kMain, {'g', 34}, {'G', 34}, {7, 34}, {0, 34}},
    {"h", PcKey::kMain, {'h', 35}, {'H', 35}, {8, 35}, {0, 35}},
    {"j", PcKey::kMain, {'j', 36}, {'J', 36}, {10, 36}, {0, 36}},
    {"k", PcKey::kMain, {'k', 37}, {'K', 37}, {11, 37}, {0, 37}},
    {"l", PcKey::kMain, {'l', 38}, {'L', 38}, {12, 38}, {0, 38}},
    {";", PcKey::kMain, {';', 39}, {':', 39}, kNoKey, {0, 39}},
    {"'", PcKey::kMain, {'\'', 40}, {'"', 40}, kNoKey, {0, 40}},
    {"\\", PcKey::kMain, {'\\', 43}, {'|', 43}, {28, 43}, {0, 43}},
    {"z", PcKey::kMain, {'z', 44}, {'Z', 44}, {26, 44}, {0, 44}},
    {"x", PcKey::kMain, {'x', 45}, {'X', 45}, {24, 45}, {0, 45}},
    {"c", PcKey::kMain, {'c', 46}, {'C', 46}, {3, 46}, {0, 46}},
    {"v", PcKey::kMain, {'v', 47}, {'V', 47}, {22, 47}, {0, 47}},
    {"b", PcKey::kMain, {'b', 48}, {'B', 48}, {2, 48}, {0, 48}},
    {"n", PcKey::kMain, {'n', 49}, {'N', 49}, {14, 49}, {0, 49}},
    {"m", PcKey::kMain, {'m', 50}, {'M', 50}, {13, 50}, {0, 50}},
    {",", PcKey::kMain, {',', 51}, {'<', 51}, kNoKey, {0, 51}},
    {".", PcKey::kMain, {'.', 52}, {'>', 52}, kNoKey, {0, 52}},
    {"/", PcKey::kMain, {'/', 53}, {'?', 53}, kNoKey, {0, 53}},
    {"Space", PcKey::kMain, {' ', 57}, {' ', 57}, {0, 3}, {' ', 57}},
    {"Esc", PcKey::kMain, {27, 1}, {27, 1}, {27, 1}, {0, 1}},

    // The grey cursor and editing block. Shift gives the plain code.
    {"Ins", PcKey::kCursor, {kGreyKey, 82}, {kGreyKey, 82}, {kGreyKey, 146}, {0, 162}},
    {"Home", PcKey::kCursor, {kGreyKey, 71}, {kGreyKey, 71}, {kGreyKey, 119}, {0, 151}},
    {"PgUp", PcKey::kCursor, {kGreyKey, 73}, {kGreyKey, 73}, {kGreyKey, 132}, {0, 153}},
    {"Del", PcKey::kCursor, {kGreyKey, 83}, {kGreyKey, 83}, {kGreyKey, 147}, {0, 163}},
    {"End", PcKey::kCursor, {kGreyKey, 79}, {kGreyKey, 79}, {kGreyKey, 117}, {0, 159}},
    {"PgDn", PcKey::kCursor, {kGreyKey, 81}, {kGreyKey, 81}, {kGreyKey, 118}, {0, 161}},
    {"Up", PcKey::kCursor, {kGreyKey, 72}, {kGreyKey, 72}, {kGreyKey, 141}, {0, 152}},
    {"Left", PcKey::kCursor, {kGreyKey, 75}, {kGreyKey, 75}, {kGreyKey, 115}, {0, 155}},
    {"Down", PcKey::kCursor, {kGreyKey, 80}, {kGreyKey, 80}, {kGreyKey, 145}, {0, 160}},
    {"Right", PcKey::kCursor, {kGreyKey, 77}, {kGreyKey, 77}, {kGreyKey, 116}, {0, 157}},

    // The numeric keypad. Its digit keys stand twice, as they type with Num Lock on and off,
    // because a terminal reports those as different keys. Alt with one of them starts a
    // character code typed in digits, so it gives no keystroke.
    {"Kp7", PcKey::kKeypad, {'7', 71}, {'7', 71}, {0, 119}, kNoKey},
    {"Kp8", PcKey::kKeypad, {'8', 72}, {'8', 72}, {0, 141}, kNoKey},
    {"Kp9", PcKey::kKeypad, {'9', 73}, {'9', 73}, {0, 132}, kNoKey},
    {"Kp4", PcKey::kKeypad, {'4', 75}, {'4', 75}, {0, 115}, kNoKey},
    {"Kp5", PcKey::kKeypad, {'5', 76}, {'5', 76}, {0, 143}, kNoKey},
    {"Kp6", PcKey::kKeypad, {'6', 77}, {'6', 77}, {0, 116}, kNoKey},
    {"Kp1", PcKey::kKeypad, {'1', 79}, {'1', 79}, {0, 117}, kNoKey},
    {"Kp2", PcKey::kKeypad, {'2', 80}, {'2', 80}, {0, 145}, kNoKey},
    {"Kp3", PcKey::kKeypad, {'3', 81}, {'3', 81}, {0, 118}, kNoKey},
    {"Kp0", PcKey::kKeypad, {'0', 82}, {'0', 82}, {0, 146}, kNoKey},
    {"Kp.", PcKey::kKeypad, {'.', 83}, {'.', 83}, {0, 147}, kNoKey},
    {"KpHome", PcKey::kKeypad, {0, 71}, {0, 71}, {0, 119}, kNoKey},
    {"KpUp", PcKey::kKeypad, {0, 72}, {0, 72}, {0, 141}, kNoKey},
    {"KpPgUp", PcKey::kKeypad, {0, 73}, {0, 73}, {0, 132}, kNoKey},
    {"KpLeft", PcKey::kKeypad, {0, 75}, {0, 75}, {0, 115}, kNoKey},
    {"KpBegin", PcKey::kKeypad, {0, 76}, {0, 76}, {0, 143}, kNoKey},
    {"KpRight", PcKey::kKeypad, {0, 77}, {0, 77}, {0, 116}, kNoKey},
    {"KpEnd", PcKey::kKeypad, {0, 79}, {0, 79}, {0, 117}, kNoKey},
    {"KpDown", PcKey::kKeypad, {0, 80}, {0, 80}, {0, 145}, kNoKey},
    {"KpPgDn", PcKey::kKeypad, {0, 81}, {0, 81}, {0, 118}, kNoKey},
    {"KpIns", PcKey::kKeypad, {0, 82}, {0, 82}, {0, 146}, kNoKey},
    {"KpDel", PcKey::kKeypad, {0, 83}, {0, 83}, {0, 147}, kNoKey},
    // The keypad's own keys, the same with Num Lock on or off.
    {"Kp/", PcKey::kKeypad, {'/', kGreyKey}, {'/', kGreyKey}, {0, 149}, {0, 164}},
    {"Kp*", PcKey::kKeypad, {'*', 55}, {'*', 55}, {0, 150}, {0, 55}},
    {"Kp-", PcKey::kKeypad, {'-', 74}, {'-', 74}, {0, 142}, {0, 74}},
    {"Kp+", PcKey::kKeypad, {'+', 78}, {'+', 78}, {0, 144}, {0, 78}},
    {"KpEnter", PcKey::kKeypad, {13, kGreyKey}, {13, kGreyKey}, {10, kGreyKey}, {0, 166}},

    // The function keys and PrtSc, which gives a keystroke only with Ctrl.
    {"F1", PcKey::kFunction, {0, 59}, {0, 84}, {0, 94}, {0, 104}},
    {"F2", PcKey::kFunction, {0, 60}, {0, 85}, {0, 95}, {0, 105}},
    {"F3", PcKey::kFunction, {0, 61}, {0, 86}, {0, 96}, {0, 106}},
    {"F4", PcKey::kFunction, {0, 62}, {0, 87}, {0, 97}, {0, 107}},
    {"F5", PcKey::kFunction, {0, 63}, {0, 88}, {0, 98}, {0, 108}},
    {"F6", PcKey::kFunction, {0, 64}, {0, 89}, {0, 99}, {0, 109}},
    {"F7", PcKey::kFunction, {0, 65}, {0, 90}, {0, 100}, {0, 110}},
    {"F8", PcKey::kFunction, {0, 66}, {0, 91}, {0, 101}, {0, 111}},
    {"F9", PcKey::kFunction, {0, 67}, {0, 92}, {0, 102}, {0, 112}},
    {"F10", PcKey::kFunction, {0, 68}, {0, 93}, {0, 103}, {0, 113}},
    {"F11", PcKey::kFunction, {0, 133}, {0, 135}, {0, 137}, {0, 139}},
    {"F12", PcKey::kFunction, {0, 134}, {0, 136}, {0, 138}, {0, 140}},
    {"PrtSc", PcKey::kFunction, kNoKey, kNoKey, {0, 114}, kNoKey},
};

// Where the key of that name stands in the table; the table's size when the keyboard has none.
// An index rather than a pointer, so that the look-up stays a constant expression in every build.
constexpr std::size_t pcKeyIndex(std::string_view name) {
  std::size_t i = 0;
  while (i < std::size(kPcKeyboard) && kPcKeyboard[i].name != name) ++i;
  return i;
}

// The key of that name, looked up while compiling, so that a misspelt name does not build.
consteval const PcKey& pcKey(std::string_view name) {
  const std::size_t i = pcKeyIndex(name);
  if (i == std::size(kPcKeyboard)) throw "the keyboard has no key of that name";
  return kPcKeyboard[i];
}

// The key of that name; nothing when the keyboard has none.
const PcKey* findPcKey(std::string_view name);

// The key of the main block that types a character, and whether it takes Shift.
struct PcTyping {
  const PcKey* key;
  bool shift;
};
std::optional<PcTyping> pcKeyTyping(char32_t character);

// The scan code of the key that types a character; 0 when none does.
std::uint8_t scanCodeOf(char32_t character);

}  // namespace platform

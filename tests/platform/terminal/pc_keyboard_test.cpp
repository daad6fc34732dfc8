#include "platform/terminal/pc_keyboard.h"

#include <gtest/gtest.h>

#include "platform/headless_machine.h"

#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace platform {
namespace {

constexpr std::uint8_t kShift = kShiftLeft;
constexpr std::uint8_t kCtrl = kShiftCtrl;
constexpr std::uint8_t kAlt = kShiftAlt;

// A pair as text, "0:46" (character:scan), or "none".
std::string describe(std::optional<BiosKey> pair) {
  if (!pair) return "none";
  return std::to_string(pair->character) + ":" + std::to_string(pair->scan);
}

struct PairCase {
  std::string_view key;
  std::uint8_t held;
  const char* pair;
};

// The pairs the enhanced keyboard BIOS reports: a few of each kind, and every odd one.
TEST(PcKeyboard, KeysGiveTheBiosPairs) {
  const PairCase cases[] = {
      // Character keys: Shift for the upper symbol, Ctrl for a control code, Alt for 0.
      {"a", 0, "97:30"},
      {"a", kShift, "65:30"},
      {"a", kShiftRight, "65:30"},
      {"a", kCtrl, "1:30"},
      {"a", kAlt, "0:30"},
      {"c", kAlt, "0:46"},
      {"p", kAlt, "0:25"},
      {"h", kCtrl, "8:35"},
      {"1", kShift, "33:2"},
      {";", kCtrl, "none"},
      {"/", kAlt, "0:53"},
      {"`", kAlt, "0:41"},
      // The top row's Alt codes follow on from the function keys'.
      {"1", kAlt, "0:120"},
      {"9", kAlt, "0:128"},
      {"0", kAlt, "0:129"},
      {"-", kAlt, "0:130"},
      {"=", kAlt, "0:131"},
      {"1", kCtrl, "none"},
      // Ctrl with the keys that have a control code of their own.
      {"2", kCtrl, "0:3"},
      {"Space", kCtrl, "0:3"},
      {"6", kCtrl, "30:7"},
      {"-", kCtrl, "31:12"},
      {"[", kCtrl, "27:26"},
      {"\\", kCtrl, "28:43"},
      {"]", kCtrl, "29:27"},
      {"Space", 0, "32:57"},
      // Enter, Esc, Backspace and Tab.
      {"Enter", kCtrl, "10:28"},
      {"Enter", kAlt, "0:28"},
      {"Esc", 0, "27:1"},
      {"Esc", kAlt, "0:1"},
      {"Backspace", kCtrl, "127:14"},
      {"Backspace", kAlt, "0:14"},
      {"Tab", 0, "9:15"},
      {"Tab", kShift, "0:15"},
      {"Tab", kCtrl, "0:148"},
      {"Tab", kAlt, "0:165"},
      // The grey block: E0h, Shift the plain code, Alt 151-163.
      {"Home", 0, "224:71"},
      {"Home", kShift, "224:71"},
      {"Home", kCtrl, "224:119"},
      {"Home", kAlt, "0:151"},
      {"Up", kCtrl, "224:141"},
      {"PgUp", kCtrl, "224:132"},
      {"Down", kCtrl, "224:145"},
      {"Ins", kAlt, "0:162"},
      {"Del", 0, "224:83"},
      {"Del", kCtrl, "224:147"},
      {"Del", kAlt, "0:163"},
      // The keypad: character 0 without Num Lock, nothing with Alt.
      {"KpHome", 0, "0:71"},
      {"KpHome", kCtrl, "0:119"},
      {"KpHome", kAlt, "none"},
      {"Kp7", 0, "55:71"},
      {"Kp7", kAlt, "none"},
      {"KpEnter", 0, "13:224"},
      {"Kp/", 0, "47:224"},
      // Function keys and PrtSc.
      {"F1", 0, "0:59"},
      {"F1", kShift, "0:84"},
      {"F1", kCtrl, "0:94"},
      {"F1", kAlt, "0:104"},
      {"F10", 0, "0:68"},
      {"F10", kAlt, "0:113"},
      {"F11", 0, "0:133"},
      {"F11", kShift, "0:135"},
      {"F11", kCtrl, "0:137"},
      {"F11", kAlt, "0:139"},
      {"F12", 0, "0:134"},
      {"F12", kAlt, "0:140"},
      {"PrtSc", 0, "none"},
      {"PrtSc", kCtrl, "0:114"},
      // Alt wins over Ctrl, Ctrl over Shift.
      {"a", kShift | kCtrl, "1:30"},
      {"a", kCtrl | kAlt, "0:30"},
      {"F1", kShift | kCtrl | kAlt, "0:104"},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " with shift state " << int(c.held));
    const PcKey* key = findPcKey(c.key);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(describe(key->pair(c.held)), c.pair);
  }
}

// Rules of whole kinds of key, so that a row edited by mistake stands out.
TEST(PcKeyboard, EachKindFollowsItsRules) {
  std::set<std::string_view> names;
  for (const PcKey& key : kPcKeyboard) {
    SCOPED_TRACE(std::string(key.name));
    EXPECT_TRUE(names.insert(key.name).second) << "two keys of one name";
    switch (key.block) {
      case PcKey::kMain:
        // Alt with a character key gives character 0; Space alone types its space.
        if (key.name != "Space") {
          EXPECT_EQ(key.alt.character, 0);
        }
        break;
      case PcKey::kCursor:
        for (const BiosKey& pair : {key.plain, key.shift, key.ctrl})
          EXPECT_EQ(pair.character, kGreyKey);
        EXPECT_EQ(key.shift, key.plain);
        EXPECT_EQ(key.alt.character, 0);
        EXPECT_GE(key.alt.scan, 151);
        EXPECT_LE(key.alt.scan, 163);
        break;
      case PcKey::kKeypad: {
        // Alt with a key that types a digit (or the point) starts a typed character code.
        const std::uint8_t c = key.plain.character;
        if (c == 0 || c == '.' || (c >= '0' && c <= '9')) {
          EXPECT_EQ(key.alt, kNoKey);
        }
        break;
      }
      case PcKey::kFunction:
        break;
    }
  }
}

TEST(PcKeyboard, EveryPrintableCharacterIsTypedByOneMainKey) {
  for (char32_t c = 32; c < 127; ++c) {
    SCOPED_TRACE(static_cast<char>(c));
    const std::optional<PcTyping> typing = pcKeyTyping(c);
    ASSERT_TRUE(typing);
    EXPECT_EQ(typing->key->block, PcKey::kMain);
    EXPECT_EQ((typing->shift ? typing->key->shift : typing->key->plain).character, c);
  }
}

// The keys that type characters found elsewhere too (the keypad), control codes, and none.
TEST(PcKeyboard, TypingLookupCases) {
  struct Case {
    char32_t character;
    const char* key;  // nullptr: no key types it
    bool shift;
    int scan;
  };
  const Case cases[] = {
      {'A', "a", true, 30},      {'*', "8", true, 9},         {'+', "=", true, 13},
      {'.', ".", false, 52},     {' ', "Space", false, 57},   {'\r', "Enter", false, 28},
      {27, "Esc", false, 1},     {'\t', "Tab", false, 15},    {0, nullptr, false, 0},
      {0xE9, nullptr, false, 0}, {0x2500, nullptr, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "character " << int(c.character));
    const std::optional<PcTyping> typing = pcKeyTyping(c.character);
    EXPECT_EQ(scanCodeOf(c.character), c.scan);
    if (!c.key) {
      EXPECT_FALSE(typing);
      continue;
    }
    ASSERT_TRUE(typing);
    EXPECT_EQ(typing->key->name, c.key);
    EXPECT_EQ(typing->shift, c.shift);
  }
}

// The keys the tests script by name are the keyboard's, the line menu's Alt keys included.
TEST(PcKeyboard, HeadlessKeysAreTheKeyboards) {
  const std::pair<BiosKey, const char*> cases[] = {
      {keys::alt('c'), "0:46"},       {keys::alt('P'), "0:25"},
      {keys::alt('1'), "0:120"},      {keys::kAltDel, "0:163"},
      {keys::kAltIns, "0:162"},       {keys::ctrl('d'), "4:32"},
      {keys::character('*'), "42:9"}, {keys::character('\r'), "13:28"},
      {keys::kDel, "224:83"},         {keys::character('\x82'), "130:0"},
  };
  for (const auto& [key, pair] : cases) EXPECT_EQ(describe(key), pair);
}

}  // namespace
}  // namespace platform

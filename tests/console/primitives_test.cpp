#include "console/primitives.h"

#include <gtest/gtest.h>

#include "console/key_codes.h"
#include "console/menu_state.h"
#include "console/program_state.h"
#include "support/headless_test.h"

namespace vellobox {
namespace {

TEST(UpperCaseTest, CapitalisesLettersAndSevenAccentedOnes) {
  EXPECT_EQ(UpperCase("abc xyz_1!"), "ABC XYZ_1!");
  EXPECT_EQ(UpperCase("\x84\x94\x81\x82\xA4\x86\x87"), "\x8E\x99\x9A\x90\xA5\x8F\x80");
  // Capitals, digits, punctuation, box characters and other bytes stay.
  const std::string unchanged = "AZ09 .,\xC4\xCD\xDB\x8E\x99\x85\xE1\x10";
  EXPECT_EQ(UpperCase(unchanged), unchanged);
  // Both characters of an extended key are upper-cased: Alt+F10 (scan "q") becomes PgDn.
  EXPECT_EQ(UpperCase(std::string("\0q", 2)), std::string("\0Q", 2));
}

class PrimitivesTest : public testing::HeadlessTest {};

TEST_F(PrimitivesTest, PollKeyGivesTheKeyText) {
  machine().keys({platform::keys::character('a'), platform::keys::kDown, {0, 59}, {0xE0, 83}});
  EXPECT_EQ(PollKey(), "a");
  EXPECT_EQ(PollKey(), std::string("\0P", 2));  // a grey key's E0h counts as 0
  EXPECT_EQ(PollKey(), std::string("\0;", 2));
  EXPECT_EQ(PollKey(), std::string("\0S", 2));
  machine().press(platform::kShiftCtrl);
  EXPECT_EQ(PollKey(), "");  // a modifier press is no key
  EXPECT_EQ(ReadShiftFlags() & 4, 4);
}

// The names of the keys the routines test stand for what the keyboard gives for those keys.
TEST_F(PrimitivesTest, TheNamedKeysAreTheKeyboardsOwn) {
  namespace keys = platform::keys;
  const struct {
    platform::BiosKey key;
    char name;
  } scans[] = {
      {keys::kHome, kScanHome},     {keys::kUp, kScanUp},         {keys::kPgUp, kScanPgUp},
      {keys::kLeft, kScanLeft},     {keys::kRight, kScanRight},   {keys::kEnd, kScanEnd},
      {keys::kDown, kScanDown},     {keys::kPgDn, kScanPgDn},     {keys::kIns, kScanIns},
      {keys::kDel, kScanDel},       {keys::alt('c'), kScanAltC},  {keys::alt('p'), kScanAltP},
      {keys::kAltIns, kScanAltIns}, {keys::kAltDel, kScanAltDel},
  };
  for (const auto& s : scans) {
    machine().key(s.key);
    const std::string key = PollKey();
    EXPECT_TRUE(key.size() == 2 && key[0] == '\0' && KeyIs(key.substr(1), s.name))
        << static_cast<int>(s.name);
  }
  for (const auto& [letter, name] : {std::pair{'d', kCtrlD}, std::pair{'p', kCtrlP},
                                     std::pair{'s', kCtrlS}, std::pair{'t', kCtrlT}}) {
    machine().key(keys::ctrl(letter));
    EXPECT_TRUE(KeyIs(PollKey(), name)) << letter;
  }
}

TEST_F(PrimitivesTest, WriteAtWritesOneAttributeAndLeavesTheCursor) {
  platform::screen().setCursor(3, 4);
  WriteAt(22, 6, 3, "");
  EXPECT_EQ(machine().text(22, 6, 1), " ");
  WriteAt(10, 70, 4, "0123456789ABCDEF");  // cut at the right edge
  EXPECT_EQ(machine().text(10, 70, 10), "0123456789");
  EXPECT_EQ(machine().attribute(10, 79), 4);
  EXPECT_EQ(machine().cells().cursorRow(), 3);
  EXPECT_EQ(machine().cells().cursorColumn(), 4);
}

// C, D, E, F, M and N need a card; Save runs on an empty store although its letter is not shown.
TEST_F(PrimitivesTest, CommandsThatNeedACardDoNotRunWithout) {
  const auto runnable = [] {
    std::string letters;
    for (const char letter : std::string("ACDEFLMNQS"))
      if (CommandCanRun(letter)) letters += letter;
    return letters;
  };
  EXPECT_EQ(runnable(), "ALQS");
  state.cardCount = 1;
  EXPECT_EQ(runnable(), "ACDEFLMNQS");
}

TEST_F(PrimitivesTest, SetMenuStateShowsTheLettersThatCanRun) {
  const auto letters = [&] {
    std::string shown;
    for (int row = 17; row <= 21; ++row) shown += machine().text(row, 46, 1);
    for (int row = 17; row <= 21; ++row) shown += machine().text(row, 62, 1);
    return shown;
  };
  SetMenuState(MenuState::kEnabled);
  EXPECT_EQ(letters(), "A----L--Q-");
  EXPECT_EQ(machine().attribute(17, 46), 4);
  EXPECT_EQ(machine().attribute(18, 46), 3);
  EXPECT_EQ(machine().text(16, 45, 28), "\xC4\xC4\xC4\xC4 <Ctrl> system time \xC4\xC4\xC4\xC4");
  EXPECT_EQ(machine().attribute(16, 51), 4);
  EXPECT_EQ(machine().attribute(16, 49), 3);

  state.cardCount = 2;
  SetMenuState(MenuState::kEnabled);
  EXPECT_EQ(letters(), "ACDEFLMNQS");
  SetMenuState(MenuState::kDisabled);
  EXPECT_EQ(letters(), "----------");
  EXPECT_EQ(machine().text(16, 45, 28), std::string(28, '\xC4'));
  EXPECT_EQ(machine().attribute(17, 46), 3);
}

}  // namespace
}  // namespace vellobox

/*
 * Runs EditField on a headless machine and checks the text it returns, the ending key it leaves in
 * the shared state, and the colours on the screen. Keys are queued before the field opens, because
 * the edit then reads them until one ends it or the script runs out. A table covers ordinary
 * editing; the later tests look at a field still open, for its scrolling and cursor cell, and at
 * the Alt key.
 */
#include "console/field_editor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/constants.h"
#include "console/program_state.h"
#include "support/headless_test.h"

namespace vellobox {
namespace {

using platform::BiosKey;
namespace keys = platform::keys;

class FieldEditorTest : public testing::HeadlessTest {
 protected:
  // Edits a field on row 22 at column 10 with the keys scripted so far.
  std::optional<std::string> Edit(int width, const std::string& initial, const std::string& allowed,
                                  const std::string& mask = "") {
    // Stays empty when the script runs out while the field waits, as the assignment is then not
    // reached.
    std::optional<std::string> result;
    Run([&] { result = EditField(22, 10, width, initial, allowed, mask); });
    return result;
  }
  // A typed character missing from the allowed set is ignored, so the plain text cases pass this
  // wide set.
  const std::string cardChars = upperChars + digitChars + lowerChars + punctChars;
};

struct EditCase {
  const char* name;
  int width;
  std::string initial;
  std::string allowed;
  std::string mask;
  std::vector<BiosKey> keys;
  // The returned text is padded with blanks to the full width: "AB" with an x inserted in a field
  // of 5 gives "AxB  ".
  std::string result;
  // A movement key that ends the field is reported here as Enter, "\r"; scanKey then tells which
  // key it was, "P" for Down, and is a blank in the other cases.
  std::string lastKey;
  std::string scanKey;
};

TEST_F(FieldEditorTest, EditsAsTheKeysSay) {
  const std::string yn = "NnYy";
  // An X marks a position the cursor passes over, here the hyphens at indexes 2 and 5. Typing 0,
  // 1, 3 over 12-25-1993 fills indexes 0, 1 and 3 and gives 01-35-1993: the characters are
  // checked, not the date. Right twice goes to 1 and then 3, and Left goes back to 1, so a 7 typed
  // there gives 17-25-1993.
  const std::string dateMask = "  X  X    ";
  const EditCase cases[] = {
      {"a one-letter answer ends at once", 1, "Y", yn, "", {keys::character('n')}, "n", "n", " "},
      {"a letter not allowed is ignored",
       1,
       "Y",
       yn,
       "",
       {keys::character('x'), keys::kEnter},
       "Y",
       "\r",
       " "},
      {"Del then Enter gives a blank", 1, "Y", yn, "", {keys::kDel, keys::kEnter}, " ", "\r", " "},
      {"typing overtypes the date and skips the hyphen",
       10,
       "12-25-1993",
       digitChars,
       dateMask,
       {keys::character('0'), keys::character('1'), keys::character('3'), keys::kEnter},
       "01-35-1993",
       "\r",
       " "},
      {"Backspace and Del do nothing in a masked field",
       10,
       "12-25-1993",
       digitChars,
       dateMask,
       {keys::kRight, keys::kBackspace, keys::kDel, keys::kEnter},
       "12-25-1993",
       "\r",
       " "},
      {"Left from the day lands on the month",
       10,
       "12-25-1993",
       digitChars,
       dateMask,
       {keys::kRight, keys::kRight, keys::kLeft, keys::character('7'), keys::kEnter},
       "17-25-1993",
       "\r",
       " "},
      {"typing inserts while there is room",
       5,
       "AB",
       cardChars,
       "",
       {keys::kRight, keys::character('x'), keys::kEnter},
       "AxB  ",
       "\r",
       " "},
      {"typing overtypes a full field",
       5,
       "ABCDE",
       cardChars,
       "",
       {keys::kRight, keys::character('x'), keys::kEnter},
       "AxCDE",
       "\r",
       " "},
      {"Backspace removes the character before the cursor",
       6,
       "ABC",
       cardChars,
       "",
       {keys::kRight, keys::kRight, keys::kBackspace, keys::kEnter},
       "AC    ",
       "\r",
       " "},
      {"Del removes the character at the cursor",
       6,
       "ABC",
       cardChars,
       "",
       {keys::kDel, keys::kEnter},
       "BC    ",
       "\r",
       " "},
      {"Tab goes behind the text and back",
       8,
       "HELLO",
       cardChars,
       "",
       {keys::kTab, keys::character('!'), keys::kTab, keys::character('>'), keys::kEnter},
       ">HELLO! ",
       "\r",
       " "},
      {"Tab in a full field goes to the last position",
       3,
       "ABC",
       cardChars,
       "",
       {keys::kTab, keys::character('z'), keys::kEnter},
       "ABz",
       "\r",
       " "},
      {"a movement key ends a wide field as Enter",
       20,
       "line",
       cardChars,
       "",
       {keys::kDown},
       "line" + std::string(16, ' '),
       "\r",
       "P"},
      {"Down does nothing in a one-character field",
       1,
       "Y",
       yn,
       "",
       {keys::kDown, keys::kEnter},
       "Y",
       "\r",
       " "},
      {"Esc returns the edited text",
       6,
       "ABC",
       cardChars,
       "",
       {keys::character('Z'), keys::kEsc},
       "ZABC  ",
       "\x1b",
       " "},
  };
  for (const EditCase& c : cases) {
    // The keys belong to the machine just booted, so they are scripted after this and before Edit.
    Boot({});
    for (const BiosKey& k : c.keys) machine().key(k);
    const std::optional<std::string> result = Edit(c.width, c.initial, c.allowed, c.mask);
    // Ends the whole test on an empty result, which must not be dereferenced below.
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(*result, c.result) << c.name;
    EXPECT_EQ(state.lastKey, c.lastKey) << c.name;
    EXPECT_EQ(state.scanKey, c.scanKey) << c.name;
    // After editing the field stands in the value colour, from its start.
    EXPECT_EQ(machine().attribute(22, 10), 6) << c.name;
  }
}

TEST_F(FieldEditorTest, AWideFieldScrollsToKeepTheCursorInView) {
  // Ninety-nine steps take the cursor from position 1 to 100, past what the 40 columns from 10 to
  // 49 can show at once.
  for (int i = 0; i < 99; ++i) machine().key(keys::kRight);
  std::optional<std::string> result = Edit(256, std::string(256, '.'), cardChars);
  EXPECT_FALSE(result);  // the script ran out while the field waited
  // The cursor is at position 100: the view starts at 70, the cursor cell 30 columns in.
  EXPECT_EQ(machine().attribute(22, 40), 143);
  // Cells of the open field away from the cursor have 112, the cursor cell 143.
  EXPECT_EQ(machine().attribute(22, 39), 112);
  EXPECT_EQ(machine().attribute(22, 49), 112);

  Boot({});
  machine().key(keys::kTab);  // a full field: Tab goes to the last position
  // With no Enter scripted the field is still open afterwards, so its cursor cell can be checked;
  // a finished field would stand in the value colour.
  Edit(256, std::string(255, 'a') + "Z", cardChars);
  // The view stops with position 256 in column 49, which puts position 217 in column 10.
  EXPECT_EQ(machine().attribute(22, 49), 143);
  EXPECT_EQ(machine().text(22, 49, 1), "Z");
  EXPECT_EQ(machine().text(22, 10, 3), "aaa");
}

TEST_F(FieldEditorTest, TheCursorCellShowsABlockOverABlank) {
  // No key is scripted, so the screen shows the field as it opens: the block fills the cursor cell
  // and the other three stay blank.
  Edit(4, "", cardChars);
  EXPECT_EQ(machine().text(22, 10, 4), "\xDB   ");
  EXPECT_EQ(machine().attribute(22, 10), 143);
}

TEST_F(FieldEditorTest, HoldingAltEndsAPlainWideFieldOnly) {
  machine().press(platform::kShiftAlt);
  std::optional<std::string> result = Edit(256, "line", cardChars);
  ASSERT_TRUE(result);
  // This is how a caller tells an end by Alt from an end by a key: altDown is set and lastKey is
  // empty, where Enter leaves "\r".
  EXPECT_TRUE(state.altDown);
  EXPECT_TRUE(state.lastKey.empty());

  Boot({});
  machine().press(platform::kShiftAlt);
  // Needed to end the masked field: with Alt alone it would wait until the script ran out and give
  // no result.
  machine().key(keys::kEnter);
  result = Edit(10, "12-25-1993", digitChars, "  X  X    ");
  ASSERT_TRUE(result);
  EXPECT_EQ(state.lastKey, "\r");  // the masked date field ignored Alt
}

}  // namespace
}  // namespace vellobox

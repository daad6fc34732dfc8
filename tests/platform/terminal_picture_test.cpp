#include "platform/terminal_picture.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace platform {
namespace {

struct SizeCase {
  int columns;
  int rows;
  int videoColumns;
  int pictureRow;
  int pictureColumn;
};

// Named by the window's size, such as "Window80x25", so that each case has a stable name.
std::string sizeName(const SizeCase& c) {
  return "Window" + std::to_string(c.columns) + "x" + std::to_string(c.rows);
}
void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << sizeName(c);
}

class WindowSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(WindowSizes, AnswerTheVideoModeAndPlaceThePicture) {
  const SizeCase& c = GetParam();
  EXPECT_EQ(videoColumnsFor(c.columns, c.rows), c.videoColumns);
  const PicturePlace place = picturePlace(c.columns, c.rows);
  EXPECT_EQ(place.row, c.pictureRow);
  EXPECT_EQ(place.column, c.pictureColumn);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, WindowSizes,
    ::testing::Values(SizeCase{80, 25, 80, 0, 0},     // exactly the picture: no border
                      SizeCase{82, 27, 80, 1, 1},     // one border cell all round
                      SizeCase{100, 30, 80, 2, 10},   // centred
                      SizeCase{81, 26, 80, 0, 0},     // an odd cell goes right and below
                      SizeCase{79, 25, 79, 0, 0},     // too narrow: refused at start
                      SizeCase{80, 24, 79, 0, 0},     // too low passes as 79 columns
                      SizeCase{120, 20, 120, 0, 20},  // too low and wide: its real width
                      SizeCase{40, 12, 40, 0, 0}),    // shows what fits from the top left
    [](const auto& info) { return sizeName(info.param); });

TEST(TerminalColours, FollowThePcOrderOfBlueGreenRed) {
  // PC: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8-15 bright.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(terminalColourOf(pc), expected[pc]) << pc;
}

struct LookCase {
  const char* name;
  std::uint8_t attribute;
  int colours;
  CellLook look;
};

void PrintTo(const LookCase& c, std::ostream* os) {
  *os << c.name;
}

class CellLooks : public ::testing::TestWithParam<LookCase> {};

TEST_P(CellLooks, ShowTheAttribute) {
  const LookCase& c = GetParam();
  const CellLook look = cellLookOf(c.attribute, c.colours);
  EXPECT_EQ(look.foreground, c.look.foreground);
  EXPECT_EQ(look.background, c.look.background);
  EXPECT_EQ(look.bold, c.look.bold);
  EXPECT_EQ(look.blink, c.look.blink);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, CellLooks,
    ::testing::Values(LookCase{"FrameCyan", 3, 16, {6, 0, false, false}},
                      LookCase{"MessageRedOn8Colours", 4, 8, {1, 0, false, false}},
                      LookCase{"ValueBrownAsYellow", 6, 16, {3, 0, false, false}},
                      LookCase{"FieldBlackOnGrey", 112, 16, {0, 7, false, false}},
                      LookCase{"FieldCursorBrightBlinking", 143, 16, {15, 0, false, true}},
                      LookCase{"FieldCursorBoldOn8Colours", 143, 8, {7, 0, true, true}},
                      LookCase{"BrightYellowOnBlue", 0x1E, 16, {11, 4, false, false}},
                      LookCase{"BrightYellowOnBlueOn8Colours", 0x1E, 8, {3, 4, true, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalBorder, IsABlankInTheBorderColour) {
  EXPECT_EQ(borderLookOf(0, 16).background, 0);
  EXPECT_EQ(borderLookOf(4, 16).background, 1);  // the alert's red
  EXPECT_EQ(borderLookOf(4, 8).background, 1);
  EXPECT_EQ(borderLookOf(12, 16).background, 9);
  EXPECT_EQ(borderLookOf(12, 8).background, 1);  // no bright backgrounds on 8 colours
}

TEST(TerminalLineDrawing, GivesTheFrameAndBoxesTheirLines) {
  struct Case {
    std::uint8_t byte;
    char key;
  };
  const Case cases[] = {
      {201, 'l'}, {205, 'q'}, {187, 'k'}, {186, 'x'}, {200, 'm'}, {188, 'j'},  // double frame
      {218, 'l'}, {196, 'q'}, {194, 'w'}, {191, 'k'}, {179, 'x'}, {192, 'm'},  // boxes
      {193, 'v'}, {217, 'j'}, {181, 'u'}, {198, 't'}, {197, 'n'}, {206, 'n'},  // junctions
      {176, 'a'}, {178, 'a'}, {219, '0'}, {16, '+'},  {248, 'f'},              // others
      {'A', 0},   {247, 0},   {220, 0},   {' ', 0},                            // no line
  };
  for (const Case& c : cases) EXPECT_EQ(lineDrawingKeyOf(c.byte), c.key) << int{c.byte};
}

}  // namespace
}  // namespace platform

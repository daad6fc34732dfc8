/*
 * Draws the main screen once on the headless machine, compares all 25 rows of 80 columns with a
 * picture, then samples three attributes. The two checks are separate because the picture carries
 * characters only: a moved label fails the first, a changed colour one of the others.
 */
#include "shell/screen_layout.h"

#include <gtest/gtest.h>

#include "console/program_state.h"
#include "support/headless_test.h"

namespace vellobox {
namespace {

// TEST_F takes the suite name from the fixture class, so the class is needed although it adds
// nothing to HeadlessTest.
class ScreenLayoutTest : public testing::HeadlessTest {};

// The fixed screen as DrawScreen leaves it, before the lists, the status values and the clock
// are drawn: the frame, the two boxes, the labels, the menu with the letters that need no card,
// and the titles.
TEST_F(ScreenLayoutTest, DrawScreenDrawsTheFixedPicture) {
  // No executable is installed and no cards are loaded first, so the picture must come out right
  // without either.
  DrawScreen();
  // Rows and columns count from 0: PATH stands on row 15 and its value starts at column 14, after
  // the colon and one space. Line breaks join the rows, with none after the last. Where the menu
  // shows <-> the letter is held back; once there are cards, row 18 reads <C>all.
  EXPECT_EQ(Picture(0, 0, 25, 80),
            "                                                                                \n"
            "                                                                                \n"
            "         \"VELLOBOX(tm)\" the card file for names, numbers and addresses          \n"
            "          v1.10  Keeps your cards, finds them, prints them and dials them       \n"
            "                                                                                \n"
            "       ┌───┬─┬────────────────────────────────────────┐┌─┬──────────────┐       \n"
            "       │   │ │                                        ││ │              │       \n"
            "       │   │ │                                        ││ │              │       \n"
            "       │   │ │                                        ││ │              │       \n"
            "       │   │ │                                        ││ │              │       \n"
            "       │   │ │                                        ││ │              │       \n"
            "       │   │ │                                        ││ │              │       \n"
            "     ╔═╡   │ │                                        ╞╡ │              ╞═╗     \n"
            "     ║ │   │ │                                        ││ │              │ ║     \n"
            "     ║ └───┴─┴────────────────────────────────────────┘└─┴──────────────┘ ║     \n"
            "     ║  PATH:                                          OPTIONS:           ║     \n"
            "     ║ SAVED:                                ──── <Ctrl> system time ──── ║     \n"
            "     ║  SIZE:                                <A>dd entry     <L>oad file  ║     \n"
            "     ║ CARDS:                                <->all          <->erge file ║     \n"
            "     ║  FREE:                                <->elete entry  <->ew file   ║     \n"
            "     ║  TIME:                                <->dit entry    <Q>uit       ║     \n"
            "     ║  DATE:                                <->ind entry    <->ave file  ║     \n"
            "     ╚════════════════════════════════════════════════════════════════════╝     \n"
            "                                                                                \n"
            "                                                                                ");
  EXPECT_EQ(machine().attribute(3, 10), 4);  // the version line
  // Row 8, column 20 lies in the text area, columns 14 to 53. The cell is blank, so only its
  // attribute can show that the area was coloured.
  EXPECT_EQ(machine().attribute(8, 20), 6);  // the empty card-text area
  EXPECT_EQ(machine().attribute(8, 7), 3);   // the box
}

}  // namespace
}  // namespace vellobox

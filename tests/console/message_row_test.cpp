/*
 * Checks the message row of the screen: the timed alert, the centred message and the yes/no
 * question. ShowMessage takes its text from the shared state and empties it, so a second call
 * without a new text clears the row. Tests that compare the row's cells draw the screen first, so
 * that the frame is there to be covered or restored.
 */
#include "console/message_row.h"

#include <gtest/gtest.h>

#include <string>

#include "console/program_state.h"
#include "shell/screen_layout.h"
#include "support/headless_test.h"

namespace vellobox {
namespace {

namespace keys = platform::keys;

class MessageRowTest : public testing::HeadlessTest {};

TEST_F(MessageRowTest, FlashAlertBeepsAndTurnsTheBorderRedForFiveSteps) {
  const platform::LocalMicros start = machine().now();
  Run([] { FlashAlert(5); });
  const double seconds = static_cast<double>(machine().now() - start) / 1e6;
  EXPECT_EQ(machine().beeps(), 1);
  // The border changes twice in all, to 4 and back to 0, and not once for each step.
  EXPECT_EQ(machine().borderHistory(), (std::vector<std::uint8_t>{4, 0}));
  // Steps of up to 0.61 s each on the virtual clock, the shortest at a rollover of the seconds.
  EXPECT_GE(seconds, 2.0);
  // Five steps of 0.61 s make 3.05 s.
  EXPECT_LE(seconds, 3.1);
  // The clock kept running on the status panel.
  EXPECT_NE(machine().text(20, 14, 11), "10:15:00 AM");
}

TEST_F(MessageRowTest, FlashAlertWithNoStepsOnlyBeeps) {
  Run([] { FlashAlert(0); });
  EXPECT_EQ(machine().beeps(), 1);
  // Even without steps the border is set and put back.
  EXPECT_EQ(machine().borderHistory(), (std::vector<std::uint8_t>{4, 0}));
}

TEST_F(MessageRowTest, ShowMessageCentresTheTextAndEmptiesIt) {
  // The column is that of the blank before the text: (78 - length) / 2, a half going to the even
  // number. Length 21 gives 28.5 and 23 gives 27.5, so both start at 28.
  struct Case {
    int length, column;
  } cases[] = {{1, 38},  {2, 38},  {20, 29}, {21, 28}, {23, 28},
               {25, 26}, {27, 26}, {56, 11}, {66, 6},  {78, 0}};
  for (const Case& c : cases) {
    DrawScreen();
    state.messageText = std::string(static_cast<std::size_t>(c.length), 'm');
    ShowMessage();
    EXPECT_TRUE(state.messageText.empty());
    EXPECT_EQ(machine().text(22, c.column, c.length + 2), " " + std::string(c.length, 'm') + " ")
        << c.length;
    EXPECT_EQ(machine().attribute(22, c.column + 1), 4) << c.length;
    // A text of 78 with its two blanks fills the row, leaving no cell to its left.
    if (c.column > 0) {
      EXPECT_NE(machine().text(22, c.column - 1, 1), "m") << c.length;
    }
  }
}

TEST_F(MessageRowTest, ALongMessageIsCutAndAnEmptyOneRestoresTheFrame) {
  DrawScreen();
  state.messageText = std::string(90, 'x');
  ShowMessage();
  EXPECT_EQ(machine().row(22), " " + std::string(78, 'x') + " ");
  // Clearing restores the edge between the corners; what covered the corners stays.
  ShowMessage();
  // Six cells at either end keep the old message, a blank and five letters; the restored edge
  // starts at column 6.
  EXPECT_EQ(Picture(22, 0, 1, 80),
            std::string(" xxxxx") + std::string(testing::kEmptyMessageRow) + "xxxxx ");
  EXPECT_EQ(machine().attribute(22, 6), 3);
}

TEST_F(MessageRowTest, AYesNoQuestionTakesItsAnswerOnItsLastBlank) {
  // The answer is in upper case while the field shows the letter as typed. Enter takes the Y
  // offered; Esc gives an empty answer though the Y stays on screen. The first question has 26
  // characters: its leading blank is at 26, its text starts at 27 and its last blank is at 52.
  struct Case {
    const char* question;
    QuestionSound sound;
    platform::BiosKey key;
    const char* answer;
    const char* shown;  // what the field shows once answered
    int column;
  } cases[] = {
      {"Delete this entry? (Y/N)  ", QuestionSound::kSilent, keys::kEnter, "Y", "Y", 52},
      {"Delete this entry? (Y/N)  ", QuestionSound::kSilent, keys::character('n'), "N", "n", 52},
      {"Exit to DOS? (Y/N)  ", QuestionSound::kBeep, keys::character('y'), "Y", "y", 49},
      {"Erase file in memory? (Y/N)  ", QuestionSound::kBeep, keys::kEsc, "", "Y", 53},
  };
  for (const Case& c : cases) {
    Boot({});
    DrawScreen();
    machine().key(c.key);
    // Tells a question that never returned from the empty answer of Esc.
    std::string answer = "unset";
    Run([&] { answer = AskYesNo(c.question, c.sound); });
    EXPECT_EQ(answer, c.answer) << c.question;
    // The field stands on the last blank after "(Y/N)", in the value colour once answered.
    EXPECT_EQ(machine().text(22, c.column - 2, 3), std::string(") ") + c.shown) << c.question;
    EXPECT_EQ(machine().attribute(22, c.column), 6) << c.question;
    EXPECT_EQ(machine().beeps(), c.sound == QuestionSound::kBeep ? 1 : 0) << c.question;
  }
}

}  // namespace
}  // namespace vellobox

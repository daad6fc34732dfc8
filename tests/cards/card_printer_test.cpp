/*
 * Checks printing a card from the editor on the headless machine, from the key press to the bytes
 * the printer receives. A helper queues the keys and RunProgram then works through them, so the
 * port setting and the cards have to be in place before the run. The second test picks ports that
 * fail and checks that the card survives.
 */
#include "cards/card_printer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/program_state.h"
#include "support/headless_test.h"

namespace vellobox {
namespace {

using platform::BiosKey;
namespace keys = platform::keys;
using testing::StoreCards;

class CardPrinterTest : public testing::HeadlessTest {
 protected:
  void SetUp() override { InstallExecutable(); }
  void PrintFromTheEditor() {
    machine().keys({keys::character('e'), keys::kDown});
    machine().press(platform::kShiftAlt);
    machine().key(keys::alt('p'));
    machine().release(platform::kShiftAlt);
  }
  // The printer port the next start reads from the settings record in VELLOBOX.EXE.
  void SetPrinterDigit(char digit) {
    std::string exe = ReadFile(WorkFile("VELLOBOX.EXE"));
    const std::size_t at = exe.rfind("DATA0911");
    ASSERT_NE(at, std::string::npos);
    // The marker and its digits are eight characters, so offset 7 is the second digit. The search
    // text includes the digits 11, so a file already changed here would not be found again.
    exe[at + 7] = digit;
    std::ofstream(WorkFile("VELLOBOX.EXE"), std::ios::binary | std::ios::trunc) << exe;
  }
};

TEST_F(CardPrinterTest, PrintsEachLineAfterFiveBlanksAndTheTerminatorLine) {
  const std::string longLine(100, 'z');
  StoreCards({"Baker, Jo\r\n" + longLine + "\r\n\r\n"});
  PrintFromTheEditor();
  RunProgram();
  // The line of 100 characters is cut to 70 after the five blanks, and the terminator line prints
  // as five blanks and one space.
  EXPECT_EQ(ReadFile(machine().printerOutput(1)),
            "     Baker, Jo\r\n     " + longLine.substr(0, 70) + "\r\n      \r\n");
  EXPECT_EQ(machine().borderHistory().size(), 0u);
  // The editor goes on with the card as it was.
  EXPECT_EQ(state.editLines[1], longLine);
  EXPECT_EQ(state.editRow, 2);
}

TEST_F(CardPrinterTest, APrinterThatDoesNotRespondGivesTheErrorAndTheEditorGoesOn) {
  for (const char digit : {'2', '4', '9'}) {
    // A new machine and executable for each digit, since the record is searched for by its default
    // digits.
    Boot({});
    InstallExecutable();
    SetPrinterDigit(digit);
    // LPT2's output file cannot be opened; 4 to 9 reach no printer at all.
    if (digit == '2') std::filesystem::create_directory(machine().printerOutput(2));
    StoreCards({"Baker, Jo\r\n12 Elm St\r\n\r\n"});
    WatchAlerts();
    PrintFromTheEditor();
    machine().key(keys::kEsc);
    RunProgram();
    ASSERT_EQ(alerts.size(), 1u) << digit;
    EXPECT_NE(alerts[0].find(" Error detected: Printer not responding. . . "), std::string::npos)
        << digit;
    EXPECT_EQ(machine().borderHistory().back(), 0) << digit;
    EXPECT_EQ(state.cards[0], "Baker, Jo\r\n12 Elm St\r\n\r\n") << digit;
    EXPECT_EQ(MessageRowPicture(), testing::kEmptyMessageRow) << digit;
  }
}

}  // namespace
}  // namespace vellobox

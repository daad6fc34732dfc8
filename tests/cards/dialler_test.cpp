/*
 * Runs the dialler against a headless machine and checks what it sends to the serial port, what it
 * writes into the executable and what the screen shows. Wrappers around the serial port, disk and
 * screen pass calls on and record the message row as they do so. Start builds a new machine, puts
 * the wrappers in place and draws the card list; Dial then queues keys and calls DialCard, which
 * either returns or is left waiting for a key. Results are read from the global state, the
 * machine's screen and the output files.
 */
#include "cards/dialler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cards/card_list.h"
#include "console/constants.h"
#include "console/number_text.h"
#include "console/program_state.h"
#include "console/settings.h"
#include "shell/screen_layout.h"
#include "support/forwarding_disk.h"
#include "support/headless_test.h"

namespace vellobox {
namespace {

namespace keys = platform::keys;
using Keys = std::vector<platform::BiosKey>;

// The machine's serial port with a record of the message row at each opening, and an opening
// that fails when a test asks for it.
class WatchedSerial : public platform::SerialPort {
 public:
  WatchedSerial(platform::SerialPort& inner, const platform::HeadlessMachine& machine)
      : inner_(inner), machine_(machine) {}

  int failingOpen = 0;  // counted from 1; 0 lets every opening through
  std::vector<std::string> messagesAtOpen;

  platform::DosStatus open(int port) override {
    // Recorded before the port is tried, so a failed opening leaves its message here too.
    messagesAtOpen.push_back(MessageOn(machine_));
    // A failing opening does not reach the inner port, yet it counts. With failingOpen at 2,
    // dialling succeeds and the hang-up, the second opening, fails.
    if (++opens_ == failingOpen) return {platform::kDosNotReady};
    return inner_.open(port);
  }
  platform::DosStatus write(std::string_view bytes) override { return inner_.write(bytes); }
  platform::DosStatus close() override { return inner_.close(); }

  // The text centred on the message row, without the blanks around it.
  static std::string MessageOn(const platform::HeadlessMachine& machine) {
    // Row 22 is a line of CD characters with the message set into it, one blank on either side.
    // For CD CD, blank, Hi, blank, CD, first is 2 and last is 5, so two characters from index 3
    // give Hi.
    const std::string row = machine.text(22, 6, 68);
    const std::size_t first = row.find_first_not_of('\xCD');
    if (first == std::string::npos) return std::string();
    const std::size_t last = row.find_last_not_of('\xCD');
    return row.substr(first + 1, last - first - 1);
  }

 private:
  platform::SerialPort& inner_;
  const platform::HeadlessMachine& machine_;
  int opens_ = 0;
};

// The machine's disk with a record of the message row at each write into the executable.
class WatchedDisk : public testing::ForwardingDisk {
 public:
  WatchedDisk(platform::Disk& inner, const platform::HeadlessMachine& machine)
      : ForwardingDisk(inner), machine_(machine) {}

  std::vector<std::string> messagesAtWrite;

  platform::DosStatus patchFile(std::string_view path, std::int64_t offset,
                                std::string_view bytes) override {
    // The row is read before the write is passed on, so this is the message the user sees while
    // the file is being changed.
    messagesAtWrite.push_back(WatchedSerial::MessageOn(machine_));
    return ForwardingDisk::patchFile(path, offset, bytes);
  }

 private:
  const platform::HeadlessMachine& machine_;
};

// The machine's screen with a record of every text the message row comes to show.
class WatchedScreen : public platform::Screen {
 public:
  WatchedScreen(platform::Screen& inner, const platform::HeadlessMachine& machine)
      : inner_(inner), machine_(machine) {}

  std::vector<std::string> messages;
  // The messages from the last one equal to text on.
  std::vector<std::string> From(const std::string& text) const {
    // The search runs backwards, and base() points one past the match, hence std::prev. For the
    // messages A, B, A, C and the text A the result is A, C.
    const auto last = std::find(messages.rbegin(), messages.rend(), text);
    if (last == messages.rend()) return {};
    return std::vector<std::string>(std::prev(last.base()), messages.end());
  }

  int videoColumns() override { return inner_.videoColumns(); }
  void writeText(int row, int column, std::uint8_t attribute, std::string_view text) override {
    inner_.writeText(row, column, attribute, text);
    if (row != 22) return;
    // Read back after the inner write, as the machine's row does not hold the new text before it.
    // An empty row is skipped, so clearing a message adds no entry.
    const std::string shown = WatchedSerial::MessageOn(machine_);
    if (!shown.empty() && (messages.empty() || messages.back() != shown)) messages.push_back(shown);
  }
  void clear(std::uint8_t attribute) override { inner_.clear(attribute); }
  void setBorder(std::uint8_t colour) override { inner_.setBorder(colour); }
  void setCursor(int row, int column) override { inner_.setCursor(row, column); }
  void teletype(std::string_view text, std::uint8_t attribute) override {
    inner_.teletype(text, attribute);
  }

 private:
  platform::Screen& inner_;
  const platform::HeadlessMachine& machine_;
};

Keys Typed(const std::string& text) {
  Keys typed;
  for (const char c : text) typed.push_back(keys::character(c));
  return typed;
}

Keys Join(std::initializer_list<Keys> parts) {
  Keys joined;
  for (const Keys& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

const std::string kSmith = "Smith (555) 123-4567";
// The card's (555) 123-4567 is sent as 555-123-4567, behind the codes without their blanks. The
// second entry is the same number without its area code.
const std::string kDialFirst = "ATL3M1S11=75H1DT555-123-4567\r\n";
const std::string kDialSecond = "ATL3M1S11=75H1DT123-4567\r\n";
const std::string kHangUp = "ATH0\r\n";
// One write into the executable, with its message on the row.
const std::vector<std::string> kSaving = {"Saving new codes . . ."};

class DiallerTest : public testing::HeadlessTest {
 protected:
  void SetUp() override { Start({kSmith}); }

  // A fresh machine with the executable and the settings as start-up leaves them, the cards on
  // the screen and the card list pointer on the first card, as the main loop calls the dialler.
  void Start(const std::vector<std::string>& titles) {
    Boot({});
    InstallExecutable();
    state.programPath = "C:\\WORK\\VELLOBOX.EXE";
    state.portSettings = SettingMarker("09") + "11";
    state.callingCodes = SettingMarker("10") + dialDefault;
    state.hangupCodes = SettingMarker("11") + hangupDefault;
    // The wrappers hold references into the machine, so they are made anew after Boot; emplace
    // drops those of the previous machine.
    serial_.emplace(*machine().services().serial, machine());
    disk_.emplace(machine().hostDisk(), machine());
    screen_.emplace(*machine().services().screen, machine());
    // The service table is copied, three entries are swapped for the wrappers, and the copy is
    // installed before the screen is drawn, so that the program's calls pass through them.
    platform::Machine services = machine().services();
    services.serial = &*serial_;
    services.disk = &*disk_;
    services.screen = &*screen_;
    platform::installMachine(services);
    FillCards(titles);
    DrawScreen();
    DrawCardList();
    MoveCardPointer();
  }
  // Both the executable's record and the codes in memory, as start-up would read them.
  void StoreCodes(const std::string& number, const std::string& codes) {
    // Padded to 40 characters, the length StoredCodes reads back, so that no rest of the former
    // codes stays behind them.
    ASSERT_TRUE(WriteSetting(number, PadCut(codes, 40)));
    (number == "10" ? state.callingCodes : state.hangupCodes) =
        SettingMarker(number) + PadCut(codes, 40);
    // Forgets the write made here, so that writes() holds what the dialler itself saves.
    disk_->messagesAtWrite.clear();
  }

  // Runs the dialler over the keys; true when it returned, false when it still waited for a key.
  bool Dial(const Keys& script) {
    // The script is queued as a whole before the dialler starts. If it runs out, screen and state
    // stay as they were at the wait, and the tests look at them there.
    for (const platform::BiosKey& key : script) machine().key(key);
    return Returns(DialCard);
  }

  WatchedSerial& serial() { return *serial_; }
  const WatchedScreen& screen() const { return *screen_; }
  const std::vector<std::string>& writes() const { return disk_->messagesAtWrite; }
  std::string Com1() const { return ReadFile(machine().serialOutput(1)); }
  std::string Message() const { return WatchedSerial::MessageOn(machine()); }
  std::string Executable() const { return ReadFile(WorkFile("VELLOBOX.EXE")); }
  std::string StoredCodes(const std::string& number) const {
    const std::string exe = Executable();
    // The search starts 6000 bytes before the end, so an earlier match in the program is passed
    // over. The marker is six characters long, and the 40 after it are the codes.
    const std::size_t at = exe.find(SettingMarker(number), exe.size() - 6000);
    return at == std::string::npos ? std::string() : exe.substr(at + 6, 40);
  }
  // Gives the screen row, not an offset: 8 is the dialler's first number and 6 the card list's
  // first card. The result is -1 when no pointer is drawn.
  int PointerRow() const {
    for (int row = 6; row <= 13; ++row)
      if (machine().text(row, 12, 1) == "\x10") return row;
    return -1;
  }

 private:
  std::optional<WatchedSerial> serial_;
  std::optional<WatchedDisk> disk_;
  std::optional<WatchedScreen> screen_;
};

TEST_F(DiallerTest, TheNumbersStandUnderTheCardsFirstLineWithTheDialHelp) {
  Start({"Adams 555-0001", kSmith, "Young"});
  // Chooses the second card. Its first line is nonetheless expected on row 6, above its numbers,
  // and the first card's number does not appear.
  state.listRow = 1;
  MoveCardPointer();
  EXPECT_FALSE(Dial({}));

  EXPECT_EQ(machine().text(6, 7, 7), "\xB3   \xB3 \xB3");
  EXPECT_EQ(machine().attribute(6, 8), numberAttr);
  EXPECT_EQ(machine().text(6, 14, 40), PadCut(kSmith, 40));
  EXPECT_EQ(machine().attribute(6, 14), listAttr);
  // The separator, with the box's vertical lines kept.
  EXPECT_EQ(machine().text(7, 7, 48),
            "\xB3\xCD\xCD\xCD\xB3\xCD\xB3" + std::string(40, '\xCD') + "\xB3");
  for (const int column : {8, 12, 14, 53}) EXPECT_EQ(machine().attribute(7, column), frameAttr);
  // One phone number gives two entries, with and without the area code. The four rows left over
  // keep their row numbers but have no text.
  const std::string entries[] = {"(555) 123-4567", "123-4567", "", "", "", ""};
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(machine().text(8 + r, 8, 3), RowNumber(r + 1)) << r;
    EXPECT_EQ(machine().attribute(8 + r, 8), numberAttr) << r;
    EXPECT_EQ(machine().text(8 + r, 14, 40), PadCut(entries[r], 40)) << r;
    EXPECT_EQ(machine().attribute(8 + r, 14), listAttr) << r;
  }
  EXPECT_EQ(PointerRow(), 8);
  EXPECT_EQ(machine().attribute(8, 12), pointerAttr);
  EXPECT_EQ(machine().text(6, 12, 1), " ");  // the card list's pointer is gone
  EXPECT_EQ(machine().text(22, 16, 48), " " + dialHelp + " ");
  EXPECT_EQ(machine().attribute(22, 17), messageAttr);
  EXPECT_EQ(machine().text(18, 46, 1), "-");  // the menu is off while the dialler runs
  EXPECT_EQ(state.dialCount, 2);
}

// While a call is active, the next key hangs up. Enter, Enter therefore sends the dial string once
// and then ATH0, and it takes a further Enter to dial again. Down does its move as well, so the
// row becomes 1.
TEST_F(DiallerTest, EnterDialsTheChosenNumberAndTheNextKeyOnlyHangsUp) {
  struct Case {
    const char* name;
    Keys keys;
    std::string sent;
    bool ended;
    bool callActive;
    int row;
    std::string message;
  } cases[] = {
      {"Enter dials the first", {keys::kEnter}, kDialFirst, false, true, 0, hangupHelp},
      {"the second without its area code",
       {keys::kDown, keys::kEnter},
       kDialSecond,
       false,
       true,
       1,
       hangupHelp},
      {"any key hangs up",
       {keys::kEnter, keys::character('x')},
       kDialFirst + kHangUp,
       false,
       false,
       0,
       dialHelp},
      {"Enter hangs up without dialling again",
       {keys::kEnter, keys::kEnter},
       kDialFirst + kHangUp,
       false,
       false,
       0,
       dialHelp},
      {"Esc hangs up and the dialler stays",
       {keys::kEnter, keys::kEsc},
       kDialFirst + kHangUp,
       false,
       false,
       0,
       dialHelp},
      {"Down moves and hangs up",
       {keys::kEnter, keys::kDown},
       kDialFirst + kHangUp,
       false,
       false,
       1,
       dialHelp},
      {"after the hang-up Enter dials again",
       {keys::kEnter, keys::kEsc, keys::kDown, keys::kEnter},
       kDialFirst + kHangUp + kDialSecond,
       false,
       true,
       1,
       hangupHelp},
      {"after the hang-up Esc ends the dialler",
       {keys::kEnter, keys::kEsc, keys::kEsc},
       kDialFirst + kHangUp,
       true,
       false,
       0,
       ""},
      {"Esc with no call ends it", {keys::kEsc}, "", true, false, 0, ""},
      {"other keys do nothing with no call",
       {keys::character('x'), keys::kF1, keys::kLeft},
       "",
       false,
       false,
       0,
       dialHelp},
  };
  for (const Case& c : cases) {
    Start({kSmith});
    EXPECT_EQ(Dial(c.keys), c.ended) << c.name;
    EXPECT_EQ(Com1(), c.sent) << c.name;
    EXPECT_EQ(state.callActive, c.callActive) << c.name;
    EXPECT_EQ(state.dialRow, c.row) << c.name;
    EXPECT_EQ(Message(), c.message) << c.name;
    // Once the dialler has ended, the card list has these rows again, so the numbers' pointer is
    // checked just while it runs.
    if (!c.ended) {
      EXPECT_EQ(PointerRow(), 8 + c.row) << c.name;
    }
  }
}

TEST_F(DiallerTest, CallingAndHangingUpShowWhatTheyDo) {
  // The port is opened once to dial and once to hang up, and the message is already on the row
  // when each opening starts.
  EXPECT_FALSE(Dial({keys::kEnter, keys::kEnter}));
  EXPECT_EQ(serial().messagesAtOpen,
            (std::vector<std::string>{"Calling: 555-123-4567 . . .", "Hanging up . . ."}));
}

// Six numbers are visible, so End sets the top to count minus 6: 3 for 9 numbers, 14 for 20. PgDn
// stops at count minus 8, which is 1 and 12, and PgUp moves by eight, from 14 to 6, with the row
// unchanged.
TEST_F(DiallerTest, TheSixRowWindowScrollsOverTheNumbers) {
  const Keys sixDowns(6, keys::kDown);
  struct Case {
    int count;
    Keys keys;
    int top;
    int row;
  } cases[] = {
      {9, Keys(5, keys::kDown), 0, 5},
      {9, sixDowns, 1, 5},  // Down on the sixth row scrolls by one
      {9, Keys(9, keys::kDown), 3, 5},
      {9, {keys::kEnd}, 3, 5},  // entries 4 to 9, the cursor on the ninth
      {9, {keys::kEnd, keys::kUp}, 3, 4},
      {9, {keys::kEnd, keys::kHome}, 0, 0},
      {9, Join({sixDowns, Keys(5, keys::kUp)}), 1, 0},
      {9, Join({sixDowns, Keys(6, keys::kUp)}), 0, 0},  // Up on the first row scrolls back
      {9, {keys::kPgDn}, 1, 0},
      {20, {keys::kPgDn, keys::kPgDn}, 12, 0},  // PgDn stops at eight before the end
      {20, {keys::kPgDn, keys::kPgDn, keys::kEnd}, 14, 5},
      {20, {keys::kEnd, keys::kPgUp}, 6, 5},
      {2, {keys::kEnd}, 0, 1},
      {2, {keys::kDown, keys::kDown}, 0, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> numbers;
    std::string line = "Lots";
    for (int i = 0; i < c.count; ++i) {
      numbers.push_back(std::to_string(11 + i));
      line += " " + numbers.back();
    }
    Start({line});
    EXPECT_FALSE(Dial(c.keys));
    const std::string name = std::to_string(c.count) + " numbers, " +
                             std::to_string(c.keys.size()) + " keys, top " + std::to_string(c.top) +
                             " row " + std::to_string(c.row);
    EXPECT_EQ(state.dialTop, c.top) << name;
    EXPECT_EQ(state.dialRow, c.row) << name;
    EXPECT_EQ(state.dialMarkRow, c.row) << name;
    EXPECT_EQ(PointerRow(), 8 + c.row) << name;
    for (int r = 0; r < 6; ++r) {
      const int index = c.top + r;
      EXPECT_EQ(machine().text(8 + r, 8, 3), RowNumber(index + 1)) << name << " row " << r;
      EXPECT_EQ(machine().text(8 + r, 14, 2), index < c.count ? numbers[index] : "  ")
          << name << " row " << r;
    }
  }
}

// The first Enter replaces the typed word by the built-in codes without saving, so the file still
// holds ATDT. The second Enter, in the reopened field, saves them and dials.
TEST_F(DiallerTest, DefaultInTheCallingCodesBringsBackTheBuiltInCodesAndEnterStoresThem) {
  for (const std::string typed : {"default", "DEFAULT", "Default"}) {
    Start({kSmith});
    StoreCodes("10", "ATDT");
    // The field opens again, showing the built-in codes.
    EXPECT_FALSE(Dial(Join({{keys::kSpace}, Typed(typed), {keys::kEnter}})));
    EXPECT_EQ(machine().text(22, 9, 21), "Edit calling codes: \"");
    EXPECT_EQ(machine().text(22, 30, 40), dialDefault) << typed;
    EXPECT_EQ(machine().attribute(22, 31), fieldAttr) << typed;
    EXPECT_EQ(StoredCodes("10"), PadCut("ATDT", 40)) << typed;

    Start({kSmith});
    StoreCodes("10", "ATDT");
    EXPECT_FALSE(Dial(Join({{keys::kSpace}, Typed(typed), {keys::kEnter, keys::kEnter}})));
    EXPECT_EQ(StoredCodes("10"), dialDefault) << typed;
    EXPECT_EQ(writes(), kSaving) << typed;
    EXPECT_EQ(state.callingCodes, SettingMarker("10") + dialDefault) << typed;
    EXPECT_EQ(Com1(), kDialFirst) << typed;
    EXPECT_TRUE(state.callActive) << typed;
  }
}

TEST_F(DiallerTest, UnchangedCodesAreNotWrittenAndTheNumberIsDialled) {
  // The codes in memory differ from the stored ones, so that any write would show in the file.
  state.callingCodes = SettingMarker("10") + PadCut("AT DT", 40);
  const std::string before = Executable();
  EXPECT_FALSE(Dial({keys::kSpace, keys::kEnter}));
  EXPECT_EQ(Executable(), before);
  EXPECT_TRUE(writes().empty());
  // Blanks within the codes are dropped on the way to the port: AT DT goes out as ATDT.
  EXPECT_EQ(Com1(), "ATDT555-123-4567\r\n");
}

TEST_F(DiallerTest, EditedCodesAreStoredInUpperCase) {
  const std::size_t size = Executable().size();
  EXPECT_FALSE(Dial(Join({{keys::kSpace}, Keys(21, keys::kDel), Typed("atdp"), {keys::kEnter}})));
  EXPECT_EQ(StoredCodes("10"), PadCut("ATDP", 40));
  EXPECT_EQ(writes(), kSaving);
  // The codes overwrite the 40 characters in place, so the executable keeps its length.
  EXPECT_EQ(Executable().size(), size);
  EXPECT_EQ(state.callingCodes, SettingMarker("10") + PadCut("ATDP", 40));
  EXPECT_EQ(Com1(), "ATDP555-123-4567\r\n");
}

TEST_F(DiallerTest, EscAfterDefaultKeepsTheBuiltInCodesUnwritten) {
  StoreCodes("10", "ATDT");
  const std::string before = Executable();
  // The Enter after the word has already put the built-in codes into memory, so Esc leaves them
  // there while the file keeps ATDT.
  EXPECT_FALSE(Dial(Join({{keys::kSpace}, Typed("default"), {keys::kEnter, keys::kEsc}})));
  EXPECT_EQ(state.callingCodes, SettingMarker("10") + dialDefault);
  EXPECT_EQ(Executable(), before);
  EXPECT_TRUE(writes().empty());
  EXPECT_EQ(Com1(), "");  // nothing dialled
  EXPECT_FALSE(state.callActive);
  EXPECT_EQ(Message(), dialHelp);

  // Esc in the first field throws its edits away.
  Start({kSmith});
  EXPECT_FALSE(Dial(Join({{keys::kSpace}, Typed("X"), {keys::kEsc}})));
  EXPECT_EQ(state.callingCodes, SettingMarker("10") + dialDefault);
  EXPECT_EQ(Message(), dialHelp);
}

// Space opens the calling codes when no call is active and the hang-up codes during a call. Esc
// there closes the dialog without hanging up, unlike Esc outside it.
TEST_F(DiallerTest, TheHangUpCodesDialogKeepsTheCallOnEscAndHangsUpOnEnter) {
  EXPECT_FALSE(Dial({keys::kEnter, keys::kSpace, keys::kEsc}));
  EXPECT_TRUE(state.callActive);
  EXPECT_EQ(Com1(), kDialFirst);
  EXPECT_EQ(Message(), hangupHelp);

  Start({kSmith});
  StoreCodes("11", "ATH1");
  // The script stops with the field open, to show that it starts with the stored codes padded to
  // 40 characters.
  EXPECT_FALSE(Dial({keys::kEnter, keys::kSpace}));
  EXPECT_EQ(Message(), "Edit hang-up codes: \"" + PadCut("ATH1", 40) + "\"");

  Start({kSmith});
  StoreCodes("11", "ATH1");
  EXPECT_FALSE(
      Dial(Join({{keys::kEnter, keys::kSpace}, Typed("default"), {keys::kEnter, keys::kEnter}})));
  EXPECT_EQ(StoredCodes("11"), hangupDefault);
  EXPECT_EQ(writes(), kSaving);
  EXPECT_EQ(Com1(), kDialFirst + kHangUp);
  EXPECT_FALSE(state.callActive);
  EXPECT_EQ(Message(), dialHelp);
}

// Codes that cannot be kept in the executable hold for the run: the user is told, the
// dialler's help comes back, and the Enter that ended the dialog dials or hangs up with them.
TEST_F(DiallerTest, CodesThatCannotBeKeptAreUsedAndTheUserIsTold) {
  using Fault = platform::ReplacementFault;
  // On the screen this text stands between two blanks, which MessageOn strips while the alerts
  // list keeps them.
  const std::string notSaved = "Error detected: Setting not saved in VELLOBOX.EXE...";
  struct Case {
    const char* name;
    Keys keys;
    std::string number;  // of the codes' record
    std::string codes;   // in memory afterwards
    std::string sent;
    std::vector<std::string> messages;  // from the saving on
  } cases[] = {
      {"calling codes",
       Join({{keys::kSpace}, Keys(21, keys::kDel), Typed("atdp"), {keys::kEnter}}),
       "10",
       PadCut("ATDP", 40),
       "ATDP555-123-4567\r\n",
       {"Saving new codes . . .", notSaved, dialHelp, "Calling: 555-123-4567 . . .", hangupHelp}},
      {"hang-up codes",
       Join({{keys::kEnter, keys::kSpace}, Keys(5, keys::kDel), Typed("ath1"), {keys::kEnter}}),
       "11",
       PadCut("ATH1", 40),
       kDialFirst + "ATH1\r\n",
       {"Saving new codes . . .", notSaved, hangupHelp, "Hanging up . . .", dialHelp}},
  };
  for (const Case& c : cases) {
    Start({kSmith});
    const std::string before = Executable();
    // Set after Start and after the file is read, so that the dialler's own save is the
    // replacement that fails.
    machine().hostDisk().failReplacement(Fault{Fault::At::kWrite, Fault::Kind::kDiskFull, 10});
    WatchAlerts();
    EXPECT_FALSE(Dial(c.keys)) << c.name;
    EXPECT_EQ(alerts, std::vector<std::string>{" " + notSaved + " "}) << c.name;
    EXPECT_EQ(machine().borderHistory(), (std::vector<std::uint8_t>{4, 0})) << c.name;
    // The whole order counts: saving, error, help, then the dialling or hang-up. The new codes are
    // taken from memory, as the file still holds the former ones.
    EXPECT_EQ(screen().From("Saving new codes . . ."), c.messages) << c.name;
    EXPECT_EQ(Executable(), before) << c.name;
    EXPECT_EQ(c.number == "10" ? state.callingCodes : state.hangupCodes,
              SettingMarker(c.number) + c.codes)
        << c.name;
    EXPECT_EQ(Com1(), c.sent) << c.name;
  }
}

TEST_F(DiallerTest, ACardWithoutANumberChangesNothingOnTheScreen) {
  Start({"Dr. X", kSmith});
  std::vector<std::string> before;
  for (int row = 0; row < 25; ++row) before.push_back(machine().row(row));
  // DialCard returns without waiting for a key when the card has no number, so an empty script is
  // enough, and the screen copied before has to match row for row.
  EXPECT_TRUE(Dial({}));
  for (int row = 0; row < 25; ++row) EXPECT_EQ(machine().row(row), before[row]) << row;
  EXPECT_EQ(machine().text(18, 46, 1), "C");
  EXPECT_EQ(machine().attribute(18, 46), hotKeyAttr);
  EXPECT_TRUE(serial().messagesAtOpen.empty());
  EXPECT_TRUE(state.lastKey.empty());
}

TEST_F(DiallerTest, APortThatIsNotReadyIsReportedAndTheDiallerStays) {
  // Ports 5, 7 and 9 are not ready by themselves; for port 1 the wrapper makes the first opening
  // fail.
  struct Case {
    char digit;
    int failingOpen;
  } cases[] = {{'5', 0}, {'7', 0}, {'9', 0}, {'1', 1}};
  for (const Case& c : cases) {
    Start({kSmith});
    // Offset 6 is the first digit after the six-character marker and selects the COM port. Start
    // sets it back to 1 for each case.
    state.portSettings[6] = c.digit;
    serial().failingOpen = c.failingOpen;
    WatchAlerts();
    const std::string name(1, c.digit);
    EXPECT_FALSE(Dial({keys::kEnter}));
    EXPECT_EQ(alerts, std::vector<std::string>{" Error detected: COM" + name + ": not ready... "})
        << name;
    EXPECT_EQ(machine().borderHistory(), (std::vector<std::uint8_t>{4, 0})) << name;
    EXPECT_EQ(machine().beeps(), 1) << name;
    EXPECT_FALSE(state.callActive) << name;
    EXPECT_EQ(Message(), dialHelp) << name;
    EXPECT_EQ(Com1(), "") << name;
  }

  // Another number can be tried at once.
  Start({kSmith});
  serial().failingOpen = 1;
  // After the failure no call is active, so Down just moves the pointer, and the second opening
  // succeeds with the second number.
  EXPECT_FALSE(Dial({keys::kEnter, keys::kDown, keys::kEnter}));
  EXPECT_EQ(Com1(), kDialSecond);
  EXPECT_TRUE(state.callActive);
}

TEST_F(DiallerTest, AFailedHangUpCancelsTheCallAndEndsTheDialler) {
  Start({kSmith, "Young"});
  // The first opening dials and the second is the hang-up, so the call is made but ATH0 does not
  // reach the port.
  serial().failingOpen = 2;
  WatchAlerts();
  // Unlike a failed dialling, a failed hang-up makes DialCard return by itself, with the call
  // marked as over.
  EXPECT_TRUE(Dial({keys::kEnter, keys::kEnter}));
  EXPECT_EQ(alerts, std::vector<std::string>{" Error detected: Call Cancelled . . . "});
  EXPECT_EQ(machine().borderHistory(), (std::vector<std::uint8_t>{4, 0}));
  EXPECT_EQ(Com1(), kDialFirst);
  EXPECT_FALSE(state.callActive);
  EXPECT_TRUE(state.lastKey.empty());
  // The card list is back, with its pointer and the menu.
  EXPECT_EQ(Message(), "");
  // The rows have their card list contents again: row numbers 1 and 2 with the titles, and blanks
  // below the last card.
  EXPECT_EQ(machine().text(6, 8, 3), "  1");
  EXPECT_EQ(machine().text(6, 14, 40), PadCut(kSmith, 40));
  EXPECT_EQ(machine().text(7, 8, 3), "  2");
  EXPECT_EQ(machine().text(7, 14, 40), PadCut("Young", 40));
  EXPECT_EQ(machine().text(8, 14, 40), std::string(40, ' '));
  EXPECT_EQ(PointerRow(), 6);
  EXPECT_EQ(machine().text(18, 46, 1), "C");
}

}  // namespace
}  // namespace vellobox

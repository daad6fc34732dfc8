// The machine the tests run the program on: the cell screen to read, a scripted keyboard, a
// virtual clock, drive C: in a temporary directory and the ports captured to files.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/dos_clock.h"
#include "platform/host/host_disk.h"
#include "platform/host/host_ports.h"
#include "platform/host/host_rescue.h"
#include "platform/machine.h"
#include "platform/terminal/bios_keyboard.h"
#include "platform/terminal/cell_screen.h"
#include "platform/terminal/pc_keyboard.h"

namespace platform {

// Thrown by the keyboard when the script has run out: the program stops at its next poll, so a
// test can run the main loop and then look at the result.
struct MachineStopped {};

// Keys by name, as the BIOS reports them.
namespace keys {
constexpr BiosKey kEnter = pcKey("Enter").plain;
constexpr BiosKey kEsc = pcKey("Esc").plain;
constexpr BiosKey kBackspace = pcKey("Backspace").plain;
constexpr BiosKey kTab = pcKey("Tab").plain;
constexpr BiosKey kSpace = pcKey("Space").plain;
constexpr BiosKey kHome = pcKey("Home").plain;
constexpr BiosKey kUp = pcKey("Up").plain;
constexpr BiosKey kPgUp = pcKey("PgUp").plain;
constexpr BiosKey kLeft = pcKey("Left").plain;
constexpr BiosKey kRight = pcKey("Right").plain;
constexpr BiosKey kEnd = pcKey("End").plain;
constexpr BiosKey kDown = pcKey("Down").plain;
constexpr BiosKey kPgDn = pcKey("PgDn").plain;
constexpr BiosKey kIns = pcKey("Ins").plain;
constexpr BiosKey kDel = pcKey("Del").plain;
constexpr BiosKey kAltIns = pcKey("Ins").alt;
constexpr BiosKey kAltDel = pcKey("Del").alt;
constexpr BiosKey kF1 = pcKey("F1").plain;
// A character as its key on a US keyboard types it, Shift included; a character the keyboard
// has no key for comes with scan code 0.
BiosKey character(char c);
// Ctrl with the key that types a character (a letter gives its control code).
BiosKey ctrl(char letter);
// Alt with the key that types a character: character 0 and the key's Alt code.
BiosKey alt(char letter);
}  // namespace keys

class HeadlessMachine : public Screen,
                        public Keyboard,
                        public Clock,
                        public Speaker,
                        public Process {
 public:
  struct Setup {
    DosDate date{1994, 9, 30, 5};
    DosTime time{10, 15, 0, 0};
    int columns = 80;
    std::string commandTail;
    std::string programFile;  // the DOS path of the program's own executable, if elsewhere
  };

  HeadlessMachine();
  explicit HeadlessMachine(const Setup& setup);
  ~HeadlessMachine() override;
  HeadlessMachine(const HeadlessMachine&) = delete;
  HeadlessMachine& operator=(const HeadlessMachine&) = delete;

  Machine services();

  // The temporary directory that is drive C:'s root, and C:\WORK inside it, current at start.
  const std::string& rootDirectory() const { return root_; }
  const std::string& workDirectory() const { return work_; }
  HostDisk& hostDisk() { return *disk_; }
  // Where the printer ports and serial ports write: LPTn.OUT and COMn.OUT beside the root.
  std::string printerOutput(int port) const;
  std::string serialOutput(int port) const;
  // Where rescue files go when no directory of the drive takes them, and their record: a
  // directory inside drive C:, made when first needed.
  std::string stateDirectory() const;

  // The keyboard script.
  void key(BiosKey k);
  void keys(std::initializer_list<BiosKey> ks);
  void type(std::string_view text);
  void press(std::uint8_t modifier);
  void release(std::uint8_t modifier);
  // Ctrl held, the letter, Ctrl released: as a person types Ctrl+D.
  void ctrlKey(char letter);
  void pause(int milliseconds);
  // Runs a look at the machine when the program reaches this point of the script, waiting for
  // its next key: what a question shows, for instance, before the answer is typed.
  void then(std::function<void()> look);
  bool scriptDone() const { return script_.empty() && bios_.empty(); }

  const CellScreen& cells() const { return cells_; }
  std::string row(int r) const { return cells_.rowText(r); }
  std::string text(int r, int c, int length) const { return cells_.text(r, c, length); }
  std::uint8_t attribute(int r, int c) const { return cells_.cell(r, c).attribute; }
  int beeps() const { return beeps_; }
  // Every border colour set, in order.
  const std::vector<std::uint8_t>& borderHistory() const { return borders_; }
  // Called whenever the border colour is set, to look at the screen at that moment.
  void onBorder(std::function<void(std::uint8_t)> watcher) { borderWatcher_ = std::move(watcher); }
  LocalMicros now() const { return clock_; }
  void advance(int milliseconds) { clock_ += milliseconds * 1000LL; }
  std::int64_t clockOffset() const { return core_.offset(); }

  // Screen
  int videoColumns() override { return columns_; }
  void writeText(int row, int column, std::uint8_t attribute, std::string_view text) override;
  void clear(std::uint8_t attribute) override;
  void setBorder(std::uint8_t colour) override;
  void setCursor(int row, int column) override;
  void teletype(std::string_view text, std::uint8_t attribute) override;
  // Keyboard
  std::optional<BiosKey> poll() override;
  std::uint8_t shiftFlags() override { return bios_.shiftFlags(); }
  // Clock
  DosDate date() override { return core_.date(clock_); }
  DosTime time() override { return core_.time(clock_); }
  // Moves the virtual clock on by exactly that much.
  void sleep(int hundredths) override;
  bool setDate(int year, int month, int day) override;
  bool setTime(int hour, int minute, int second, int hundredths) override;
  // Speaker
  void beep() override { ++beeps_; }
  // Process
  std::string commandTail() override { return tail_; }
  std::string programFile() override { return programFile_; }
  [[noreturn]] void endProgram(int status) override;

 private:
  struct Step {
    KeyEvent event;
    int pauseMs = 0;  // a pause when above 0
    std::function<void()> look;
  };
  static constexpr int kWaitMs = 5;  // how far a waiting poll moves the virtual clock

  CellScreen cells_;
  BiosKeyboard bios_;
  std::deque<Step> script_;
  LocalMicros pauseUntil_ = 0;  // 0 while no pause runs
  DosClockCore core_;
  LocalMicros clock_ = 0;
  int columns_ = 80;
  std::string tail_;
  std::string programFile_;
  int beeps_ = 0;
  std::vector<std::uint8_t> borders_;
  std::function<void(std::uint8_t)> borderWatcher_;
  std::string root_;
  std::string work_;
  std::unique_ptr<HostDisk> disk_;
  std::unique_ptr<HostPrinter> printer_;
  std::unique_ptr<HostSerial> serial_;
  std::unique_ptr<HostRescue> rescue_;
};

}  // namespace platform

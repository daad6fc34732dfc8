/*
 * Runs the program on a pretend PC whose input is a queue of script steps. Calls such as key,
 * pause and then append steps; poll, called by the running program, moves them into the BIOS
 * keyboard and hands out the keys that come of it. Waiting polls, pauses and sleep push on one
 * microsecond count, clock_, from which the date, the time and the disk's clock are worked out, so
 * no real time is waited for. The drive and the port files share one temporary directory, which
 * lives as long as the object.
 */
#include "platform/headless_machine.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace platform {

namespace keys {

BiosKey character(char c) {
  const auto byte = static_cast<std::uint8_t>(c);
  const std::optional<PcTyping> typing = pcKeyTyping(byte);
  if (!typing) return {byte, 0};
  return typing->shift ? typing->key->shift : typing->key->plain;
}

BiosKey ctrl(char letter) {
  const std::optional<PcTyping> typing = pcKeyTyping(static_cast<std::uint8_t>(letter));
  return typing ? typing->key->ctrl : kNoKey;
}

BiosKey alt(char letter) {
  const std::optional<PcTyping> typing = pcKeyTyping(static_cast<std::uint8_t>(letter));
  return typing ? typing->key->alt : kNoKey;
}

}  // namespace keys

namespace {
constexpr std::int64_t kMicrosPerDay = 86'400'000'000LL;
}

HeadlessMachine::HeadlessMachine() : HeadlessMachine(Setup{}) {}

HeadlessMachine::HeadlessMachine(const Setup& setup)
    : columns_(setup.columns), tail_(setup.commandTail), programFile_(setup.programFile) {
  // Microseconds from the day daysFromCivil counts as 0. A start time of 10:15 adds (10 * 60 + 15)
  // * 60 = 36,900 seconds; the LL factors keep the products in 64 bits.
  clock_ = daysFromCivil(setup.date.year, setup.date.month, setup.date.day) * kMicrosPerDay +
           ((setup.time.hour * 60LL + setup.time.minute) * 60LL + setup.time.second) * 1'000'000LL +
           setup.time.hundredths * 10'000LL;
  std::string pattern = (std::filesystem::temp_directory_path() / "vellobox-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a drive C:");
  const std::filesystem::path base(pattern);
  std::filesystem::create_directories(base / "c" / "WORK");
  root_ = (base / "c").string();
  work_ = (base / "c" / "WORK").string();
  // The lambda reads clock_ at each call, so the disk follows the virtual time. It holds this, so
  // the machine must stay where it was built.
  disk_ = std::make_unique<HostDisk>(std::vector<DriveMapping>{{'C', root_}}, work_,
                                     [this] { return core_.dosNow(clock_); });
  DeviceTable table;
  for (int p = 1; p <= 3; ++p) table.lpt[p - 1] = printerOutput(p);
  for (int p = 1; p <= 4; ++p) table.com[p - 1] = serialOutput(p);
  printer_ = std::make_unique<HostPrinter>(table);
  serial_ = std::make_unique<HostSerial>(table);
  rescue_ = std::make_unique<HostRescue>(*disk_, work_, stateDirectory());
}

HeadlessMachine::~HeadlessMachine() {
  // Both go before the directory is deleted, the rescue first because it was built on the disk.
  // Left to the member destructors, they would outlive the directory.
  rescue_.reset();
  disk_.reset();
  std::error_code ignored;
  // root_ is the c directory, so removing its parent takes the port files along. The error_code
  // form keeps a failed delete from throwing out of the destructor.
  std::filesystem::remove_all(std::filesystem::path(root_).parent_path(), ignored);
}

std::string HeadlessMachine::printerOutput(int port) const {
  return (std::filesystem::path(root_).parent_path() / ("LPT" + std::to_string(port) + ".OUT"))
      .string();
}

std::string HeadlessMachine::stateDirectory() const {
  return root_ + "/STATE/VELLOBOX";
}

std::string HeadlessMachine::serialOutput(int port) const {
  return (std::filesystem::path(root_).parent_path() / ("COM" + std::to_string(port) + ".OUT"))
      .string();
}

Machine HeadlessMachine::services() {
  Machine m;
  m.screen = this;
  m.keyboard = this;
  m.clock = this;
  m.speaker = this;
  m.disk = disk_.get();
  m.printer = printer_.get();
  m.serial = serial_.get();
  m.process = this;
  m.rescue = rescue_.get();
  return m;
}

void HeadlessMachine::key(BiosKey k) {
  script_.push_back({KeyEvent::keystroke(k), 0, {}});
}

void HeadlessMachine::keys(std::initializer_list<BiosKey> ks) {
  for (const BiosKey& k : ks) key(k);
}

void HeadlessMachine::type(std::string_view text) {
  for (const char c : text) key(keys::character(c));
}

void HeadlessMachine::press(std::uint8_t modifier) {
  script_.push_back({KeyEvent::press(modifier), 0, {}});
}

void HeadlessMachine::release(std::uint8_t modifier) {
  script_.push_back({KeyEvent::release(modifier), 0, {}});
}

void HeadlessMachine::ctrlKey(char letter) {
  press(kShiftCtrl);
  key(keys::ctrl(letter));
  release(kShiftCtrl);
}

void HeadlessMachine::pause(int milliseconds) {
  // A step of 0 ms would not count as a pause in poll and would be pushed as a blank key event, so
  // none is queued.
  if (milliseconds > 0) script_.push_back({KeyEvent{}, milliseconds, {}});
}

void HeadlessMachine::then(std::function<void()> look) {
  script_.push_back({KeyEvent{}, 0, std::move(look)});
}

void HeadlessMachine::writeText(int row, int column, std::uint8_t attribute,
                                std::string_view text) {
  cells_.write(row, column, attribute, text);
}

void HeadlessMachine::clear(std::uint8_t attribute) {
  cells_.clear(attribute);
}

void HeadlessMachine::setBorder(std::uint8_t colour) {
  cells_.setBorder(colour);
  borders_.push_back(colour);
  if (borderWatcher_) borderWatcher_(colour);
}

void HeadlessMachine::setCursor(int row, int column) {
  cells_.setCursor(row, column);
}

void HeadlessMachine::teletype(std::string_view text, std::uint8_t attribute) {
  cells_.teletype(text, attribute);
}

std::optional<BiosKey> HeadlessMachine::poll() {
  // Feed the BIOS timeline from the script one step at a time, honouring pauses.
  if (bios_.empty()) {
    // The end is fixed when a poll first reaches the pause. With pause(12) from clock 0, three
    // polls return nothing and leave the clock at 5, 10 and 12 ms; the fourth goes on to the next
    // step.
    if (pauseUntil_ == 0 && !script_.empty() && script_.front().pauseMs > 0) {
      pauseUntil_ = clock_ + script_.front().pauseMs * 1000LL;
      script_.pop_front();
    }
    // A pause lasts until the virtual clock has moved on that far, however it moved.
    if (pauseUntil_ != 0) {
      if (clock_ < pauseUntil_) {
        clock_ = std::min<LocalMicros>(clock_ + kWaitMs * 1000LL, pauseUntil_);
        return std::nullopt;
      }
      pauseUntil_ = 0;
    }
    // Reached only once the keyboard is empty as well, so the last key is delivered before the
    // stop.
    if (script_.empty()) throw MachineStopped{};
    if (script_.front().look) {
      const std::function<void()> look = std::move(script_.front().look);
      // Taken off the script before it runs, so a look that polls does not meet itself again.
      // Steps it adds go to the end of the script.
      script_.pop_front();
      look();
      advance(kWaitMs);
      return std::nullopt;
    }
    bios_.push(script_.front().event);
    script_.pop_front();
  }
  const std::optional<BiosKey> k = bios_.poll();
  if (!k) advance(kWaitMs);
  return k;
}

void HeadlessMachine::sleep(int hundredths) {
  if (hundredths > 0) clock_ += hundredths * 10'000LL;
}

bool HeadlessMachine::setDate(int year, int month, int day) {
  return core_.setDate(clock_, year, month, day);
}

bool HeadlessMachine::setTime(int hour, int minute, int second, int hundredths) {
  return core_.setTime(clock_, hour, minute, second, hundredths);
}

void HeadlessMachine::endProgram(int status) {
  // Thrown instead of exiting the process, so the caller that ran the program gets control back
  // with the status.
  throw ProgramEnd{status};
}

}  // namespace platform

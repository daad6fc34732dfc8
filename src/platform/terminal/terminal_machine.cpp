#include "platform/terminal/terminal_machine.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/cp437.h"
#include "platform/host/dos_clock.h"
#include "platform/host/host_disk.h"
#include "platform/host/host_ports.h"
#include "platform/host/host_rescue.h"
#include "platform/host/host_wait.h"
#include "platform/host/write_all.h"
#include "platform/terminal/bios_keyboard.h"
#include "platform/terminal/cell_screen.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/screen_keeper.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_picture.h"
#include "platform/terminal/terminal_tty.h"

namespace platform {

namespace {

constexpr int kOutputFd = 1;

// Keys come from the controlling terminal whatever the standard input is (a pipe, /dev/null);
// without one (a process started by setsid), from the standard input.
int openKeyboard() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  return fd >= 0 ? fd : 0;
}
constexpr int kErrorFd = 2;

// The kitty keyboard protocol: the flags query followed by the primary device attributes
// query, whose answer comes last, so that a flags answer before it means support.
constexpr std::string_view kKittyQuery = "\x1b[?u\x1b[c";
// Disambiguated keys, event types, all keys as escape codes and the typed text; focus reports,
// so that held modifiers can be forgotten when the window loses the focus.
constexpr std::string_view kKittyPush = "\x1b[>27u\x1b[?1004h";
constexpr std::string_view kKittyPop = "\x1b[<u\x1b[?1004l";
// After the pop at the end, the flags query again: kitty answers it only once it has taken the
// pop, and every key event it sent under the pushed flags comes before the answer.
constexpr std::string_view kKittyFlagsQuery = "\x1b[?u";
// How long the end waits for that answer. kitty has answered at the start, so it answers now;
// the limit only keeps a terminal gone silent from holding the end up.
constexpr int kKittyEndWaitMs = 1000;
// The same flags set in place, without a push: after a stop the program did not see, the
// pushed entry is still on kitty's stack.
constexpr std::string_view kKittySet = "\x1b[=27;1u\x1b[?1004h";

// xterm's Alt sets the eighth bit of the key's character unless its mode "meta sends escape"
// (1036) is on: the mode is asked for, after the terminal's own value is saved, and that value
// is put back at the end. Terminals without these modes (tmux, kitty, the linux console) ignore
// both.
constexpr std::string_view kAltEscapeOn = "\x1b[?1036s\x1b[?1036h";
constexpr std::string_view kAltEscapeRestore = "\x1b[?1036r";
// After a stop the program did not see, the mode is still on and the saved value still the
// terminal's own, which a second save would overwrite.
constexpr std::string_view kAltEscapeSet = "\x1b[?1036h";

// The most keyboard events the timeline holds before the terminal is read again: the rest of
// a flood waits in the terminal, in its order. A byte gives at most a few events (modifier
// presses and releases around a keystroke); kEventsPerByte leaves room above that, and a read
// also leaves room for the decoder's unfinished sequence, which time may turn into keys.
constexpr std::size_t kTimelineLimit = 8192;
constexpr std::size_t kEventsPerByte = 8;
constexpr std::size_t kLargestRead = 4096;

// How many bytes one read may take without the timeline outgrowing its limit.
std::size_t readRoom(std::size_t events) {
  const std::size_t reserve = KeyDecoder::kMaxPending + 1;
  const std::size_t bytes =
      events < kTimelineLimit ? (kTimelineLimit - events) / kEventsPerByte : 0;
  return bytes > reserve ? std::min(bytes - reserve, kLargestRead) : 0;
}

std::int64_t monotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

std::string currentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// Whether the bytes hold kitty's answer to the flags query: CSI ? flags u.
bool holdsKittyFlagsReply(std::string_view bytes) {
  for (std::size_t at = bytes.find("\x1b[?"); at != std::string_view::npos;
       at = bytes.find("\x1b[?", at + 1)) {
    std::size_t i = at + 3;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') ++i;
    if (i > at + 3 && i < bytes.size() && bytes[i] == 'u') return true;
  }
  return false;
}

bool utf8Locale() {
  const char* name = std::setlocale(LC_CTYPE, "");
  if (name == nullptr) return false;
  const std::string_view n(name);
  return n.find("UTF-8") != std::string_view::npos || n.find("utf8") != std::string_view::npos;
}

// The select graphic rendition that shows an attribute on a plain terminal: the eight base
// colours, a bright foreground as bold.
std::string plainColour(std::uint8_t attribute) {
  std::string sgr = "\x1b[0";
  if ((attribute & 0x08) != 0) sgr += ";1";
  if ((attribute & 0x80) != 0) sgr += ";5";
  sgr += ";3" + std::to_string(terminalColourOf(attribute & 7));
  const int background = (attribute >> 4) & 7;
  if (background != 0) sgr += ";4" + std::to_string(terminalColourOf(background));
  return sgr + "m";
}

class TerminalKeyboard;
class TerminalClock;
class TerminalProcess;

// The screen: the cells the program writes, and the full-screen session that shows them on the
// terminal. Every write to the cells and every send to the terminal holds the keeper's lock.
class TerminalScreen : public Screen {
 public:
  explicit TerminalScreen(TerminalKeyboard& keyboard) : keyboard_(keyboard) {}

  int videoColumns() override {
    // The picture goes to the standard output: a pipe or a file cannot show it.
    if (isatty(kOutputFd) == 0)
      throw std::runtime_error("VELLOBOX needs a terminal: its standard output is not one.");
    int columns = 0;
    int rows = 0;
    if (!tty::windowSize(kOutputFd, columns, rows)) return 0;
    foundColumns_ = columns;
    foundRows_ = rows;
    return videoColumnsFor(columns, rows);
  }

  std::string sizeNote() override {
    if (foundColumns_ == 0) return {};
    return "The terminal is " + std::to_string(foundColumns_) + " x " + std::to_string(foundRows_) +
           "; it must be at least 80 x 25.";
  }

  void writeText(int row, int column, std::uint8_t attribute, std::string_view text) override {
    const std::lock_guard<std::mutex> hold(keeper_.lock());
    enterFullScreen();
    cells_.write(row, column, attribute, text);
  }

  void clear(std::uint8_t attribute) override {
    const std::lock_guard<std::mutex> hold(keeper_.lock());
    enterFullScreen();
    cells_.clear(attribute);
  }

  void setBorder(std::uint8_t colour) override {
    const std::lock_guard<std::mutex> hold(keeper_.lock());
    enterFullScreen();
    cells_.setBorder(colour);
  }

  void setCursor(int row, int column) override {
    const std::lock_guard<std::mutex> hold(keeper_.lock());
    cells_.setCursor(row, column);
  }

  void teletype(std::string_view text, std::uint8_t attribute) override {
    if (mode_ != Mode::kPlain) {
      const std::lock_guard<std::mutex> hold(keeper_.lock());
      cells_.teletype(text, attribute);
      return;
    }
    // Before the full screen is up, DOS output goes to the terminal as it is.
    const bool unicode = utf8Locale();
    const bool colour = isatty(kOutputFd) != 0;
    std::string out;
    if (colour) out += plainColour(attribute);
    for (const char ch : text) {
      const auto byte = static_cast<std::uint8_t>(ch);
      if (ch == '\r' || ch == '\n') {
        out.push_back(ch);
      } else if (unicode) {
        appendUtf8(out, cp437ToUnicode(byte));
      } else {
        out.push_back(cp437ToAscii(byte));
      }
    }
    if (colour) out += "\x1b[0m";
    writeAll(kOutputFd, out);
  }

  // The speaker's way to the terminal, with the keeper's lock held: the terminal's bell in the
  // full screen.
  std::mutex& lock() { return keeper_.lock(); }
  bool fullScreen() const { return mode_ == Mode::kFullScreen; }
  void ringBell() { display_.ringBell(); }

  // The program is about to wait: its picture goes out, and the keeper stops sending. True
  // when there was something to send.
  bool sendAndWait() {
    const HostWait waiting;
    const std::lock_guard<std::mutex> hold(keeper_.lock());
    keeper_.waiting();
    return flush();
  }

  // The wait is over and the program works again.
  void resumeWork() {
    if (mode_ != Mode::kFullScreen) return;
    const std::lock_guard<std::mutex> hold(keeper_.lock());
    keeper_.working();
  }

  // The end of the session, normal or not: the last picture goes out, the terminal is put back.
  void end() {
    keeper_.stop();
    flush();
    leaveFullScreen();
    mode_ = Mode::kEnded;
  }

 private:
  enum class Mode { kPlain, kFullScreen, kEnded };

  void enterFullScreen();
  bool sendPicture();
  bool flush();
  void updateEndBytes();
  void leaveFullScreen();

  TerminalKeyboard& keyboard_;
  int foundColumns_ = 0;  // the terminal's size as the last video-mode query found it
  int foundRows_ = 0;
  CellScreen cells_;
  TerminalDisplay display_;
  ScreenKeeper keeper_;
  Mode mode_ = Mode::kPlain;
};

// The keyboard: what the terminal sends, decoded into the BIOS timeline, and the kitty keyboard
// protocol, which the screen asks for and the keyboard hears answered.
class TerminalKeyboard : public Keyboard {
 public:
  enum class Kitty { kNotAsked, kAsked, kPushDue, kActive, kPopped, kAbsent };

  TerminalKeyboard(TerminalScreen& screen, TerminalClock& clock, TerminalProcess& process)
      : screen_(screen), clock_(clock), process_(process) {}
  ~TerminalKeyboard() override {
    if (inputFd_ > 0) ::close(inputFd_);
  }
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  std::optional<BiosKey> poll() override;
  std::uint8_t shiftFlags() override { return bios_.shiftFlags(); }

  int inputFd() const { return inputFd_; }
  // The input has ended or the terminal has gone.
  bool hungUp() const { return hungUp_; }

  // Reads what the terminal sent, as much as the timeline has room for, waiting up to
  // `timeoutMs` for it or for an end request, and lets the decoder's time pass. The end of the
  // input, or a terminal gone, is a hang-up.
  void pumpInput(int timeoutMs);

  // The protocol's steps, as the screen takes them.
  void kittyAsked() { kitty_ = Kitty::kAsked; }
  bool kittyPushDue() const { return kitty_ == Kitty::kPushDue; }
  void kittyPushed() {
    kitty_ = Kitty::kActive;
    decoder_.setKittyActive(true);
  }
  bool kittyActive() const { return kitty_ == Kitty::kActive; }
  void kittyPopped() { kitty_ = Kitty::kPopped; }
  // Reads what kitty sends until it answers the flags query that follows the pop. A key
  // released meanwhile, such as the Enter that ended the program, still comes as an escape
  // code: read here, it does not reach the shell.
  void readUntilKittyAnswers();

 private:
  // How long a wait may last: at most `limitMs`, and never past the decoder's next deadline.
  int waitLimit(int limitMs) const;
  void feed(std::string_view bytes, std::int64_t nowMs);

  TerminalScreen& screen_;
  TerminalClock& clock_;
  TerminalProcess& process_;
  int inputFd_ = openKeyboard();
  BiosKeyboard bios_;
  KeyDecoder decoder_{bios_};
  // Read by the keeper's thread when a resize changes the end bytes.
  std::atomic<Kitty> kitty_ = Kitty::kNotAsked;
  bool hungUp_ = false;
  bool sentBefore_ = false;  // the poll before this one sent a change and did not look
};

// The clock: the DOS date and time on the host's clock, and the waits of the program, during
// which its picture goes out and keys come in.
class TerminalClock : public Clock {
 public:
  TerminalClock(TerminalScreen& screen, TerminalKeyboard& keyboard, TerminalProcess& process)
      : screen_(screen), keyboard_(keyboard), process_(process) {}

  DosDate date() override { return core_.date(hostLocalNow()); }
  DosTime time() override;
  void sleep(int hundredths) override;
  bool setDate(int year, int month, int day) override {
    return core_.setDate(hostLocalNow(), year, month, day);
  }
  bool setTime(int hour, int minute, int second, int hundredths) override {
    return core_.setTime(hostLocalNow(), hour, minute, second, hundredths);
  }

  // The DOS clock's now, which the disk stamps files with.
  LocalMicros dosNow() const { return core_.dosNow(hostLocalNow()); }

  // How long until the clock shows another time or date, a little past that moment. TIME is
  // the DOS time rounded to the nearest second, so it changes at the half second; DATE changes
  // at midnight.
  int untilShownTimeChangesMs() const {
    constexpr std::int64_t kSecond = 1'000'000;
    constexpr std::int64_t kDay = 86'400 * kSecond;
    const LocalMicros now = dosNow();
    const std::int64_t intoSecond = ((now % kSecond) + kSecond) % kSecond;
    const std::int64_t intoDay = ((now % kDay) + kDay) % kDay;
    std::int64_t left =
        intoSecond < kSecond / 2 ? kSecond / 2 - intoSecond : kSecond + kSecond / 2 - intoSecond;
    left = std::min(left, kDay - intoDay);
    return static_cast<int>((left + 999) / 1000 + 1);
  }

 private:
  TerminalScreen& screen_;
  TerminalKeyboard& keyboard_;
  TerminalProcess& process_;
  DosClockCore core_;
};

// The speaker: the terminal's bell, or a BEL on a plain terminal before the full screen.
class TerminalSpeaker : public Speaker {
 public:
  explicit TerminalSpeaker(TerminalScreen& screen) : screen_(screen) {}

  void beep() override {
    const std::lock_guard<std::mutex> hold(screen_.lock());
    if (screen_.fullScreen())
      screen_.ringBell();
    else if (isatty(kOutputFd) != 0)
      writeAll(kOutputFd, "\a");
  }

 private:
  TerminalScreen& screen_;
};

// The process: the command line, the end of the program, and the ends that signals or the
// terminal gone ask for.
class TerminalProcess : public Process {
 public:
  TerminalProcess(int argc, char** argv, HostDisk& disk, const TerminalKeyboard& keyboard)
      : disk_(disk), keyboard_(keyboard) {
    for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
  }

  // The shell hands over host paths; the program reads DOS paths.
  std::string commandTail() override {
    std::string tail;
    for (const std::string& argument : arguments_) tail += " " + disk_.commandArgument(argument);
    return tail;
  }

  // The vellobox command starts the user's copy of the program in the user's directory and
  // names the copy in VELLOBOX_COPY: its settings are read and written there.
  std::string programFile() override {
    const char* copy = std::getenv("VELLOBOX_COPY");
    if (copy == nullptr || *copy == '\0') return {};
    const DosResult<std::string> dos = disk_.dosPathOf(copy);
    return dos.ok() ? dos.value : std::string();
  }

  [[noreturn]] void endProgram(int status) override { throw ProgramEnd{status}; }

  // An end asked for by a signal, or by the terminal gone, ends the program here, between two
  // of its steps.
  void takeEndRequest() {
    int signal = tty::takeEndRequest();
    if (signal == 0 && keyboard_.hungUp()) signal = SIGHUP;
    if (signal != 0) throw ProgramEnd{128 + signal, signal};
  }

 private:
  HostDisk& disk_;
  const TerminalKeyboard& keyboard_;
  std::vector<std::string> arguments_;
};

// The screen's session ---------------------------------------------------------------------------

void TerminalScreen::enterFullScreen() {
  if (mode_ != Mode::kPlain) return;
  // The handlers go in first: a signal while the display opens finds the terminal restorable.
  tty::installSignalHandlers();
  tty::begin(keyboard_.inputFd(), kOutputFd);
  if (!display_.open(kOutputFd)) {
    tty::end();
    tty::removeSignalHandlers();
    throw std::runtime_error("The terminal cannot show the full screen (is TERM set?).");
  }
  tty::enterRawMode();
  mode_ = Mode::kFullScreen;
  updateEndBytes();
  writeAll(kOutputFd, kAltEscapeOn);
  // Ask for the kitty keyboard protocol without waiting for the answer: the screen is drawn
  // at once and the answer is taken whenever it arrives.
  writeAll(kOutputFd, kKittyQuery);
  keyboard_.kittyAsked();
  // The start is work too: a file named on the command line loads before the first wait.
  keeper_.start([this] { sendPicture(); });
  keeper_.working();
}

// Sends what changed, with the keeper's lock held; true when there was something to send.
bool TerminalScreen::sendPicture() {
  if (mode_ != Mode::kFullScreen) return false;
  bool resized = false;
  const bool sent = display_.render(cells_, tty::takeRedrawRequest(), resized);
  if (resized) updateEndBytes();
  return sent;
}

// Sends what changed, with the keeper's lock held or the keeper stopped; true when there was
// something to send.
bool TerminalScreen::flush() {
  const bool sent = sendPicture();
  if (keyboard_.kittyPushDue()) {
    // Sent after the first picture, so that the flags land on the normal screen's stack. The
    // way back knows of them first: a stop or an end between the two then still pops or sets
    // them (a pop that finds nothing pushed only resets flags the shell does not use).
    keyboard_.kittyPushed();
    updateEndBytes();
    writeAll(kOutputFd, kKittyPush);
  }
  return sent;
}

void TerminalScreen::updateEndBytes() {
  const bool pushed = keyboard_.kittyActive();
  tty::setEndBytes(std::string(pushed ? kKittyPop : "") + std::string(kAltEscapeRestore) +
                   display_.endBytes());
  tty::setResumeBytes(display_.resumeBytes() + std::string(pushed ? kKittyPush : "") +
                      std::string(kAltEscapeOn));
  tty::setContinueBytes(display_.resumeBytes() + std::string(pushed ? kKittySet : "") +
                        std::string(kAltEscapeSet));
}

void TerminalScreen::leaveFullScreen() {
  if (mode_ != Mode::kFullScreen) return;
  keeper_.stop();
  mode_ = Mode::kEnded;
  display_.close();
  if (keyboard_.kittyActive()) {
    // The flags are popped, and the end waits for kitty to have taken the pop.
    writeAll(kOutputFd, std::string(kKittyPop) + std::string(kKittyFlagsQuery));
    keyboard_.kittyPopped();
    updateEndBytes();
    keyboard_.readUntilKittyAnswers();
  }
  tty::end();
  tty::removeSignalHandlers();
}

// The keyboard's input ---------------------------------------------------------------------------

std::optional<BiosKey> TerminalKeyboard::poll() {
  process_.takeEndRequest();
  if (bios_.empty()) {
    // Nothing to answer yet: the picture goes out and the poll sleeps until the next thing
    // that can change the screen: a key, the moment the clock shows another time, or a time
    // of the key decoder. A poll that has just sent a change answers at once, without a look
    // at the terminal: what the program draws next, such as the clock after the first
    // screen, then goes out without waiting, and a clock tick is its write and the wait of
    // the next poll. One that sends right after another that did looks all the same, so
    // that keys are read even while every poll has something to send.
    const bool sent = screen_.sendAndWait();
    const bool looks = !sent || sentBefore_;
    sentBefore_ = sent;
    if (!looks) return std::nullopt;
    pumpInput(sent ? 0 : waitLimit(clock_.untilShownTimeChangesMs()));
    process_.takeEndRequest();
    if (bios_.empty()) return std::nullopt;
    screen_.resumeWork();
  }
  sentBefore_ = false;
  return bios_.poll();
}

int TerminalKeyboard::waitLimit(int limitMs) const {
  const std::optional<std::int64_t> deadline = decoder_.nextDeadline();
  if (!deadline) return limitMs;
  const std::int64_t left = *deadline - monotonicMs();
  return static_cast<int>(std::clamp<std::int64_t>(left, 0, limitMs));
}

void TerminalKeyboard::pumpInput(int timeoutMs) {
  const HostWait waiting;
  const std::size_t room = readRoom(bios_.size());
  pollfd waits[2] = {{room > 0 ? inputFd_ : -1, POLLIN, 0}, {tty::wakeFd(), POLLIN, 0}};
  const int ready = ::poll(waits, 2, timeoutMs);
  if (ready > 0 && (waits[0].revents & POLLIN) != 0) {
    char buffer[kLargestRead];
    const ssize_t got = ::read(inputFd_, buffer, room);
    if (got > 0) {
      feed(std::string_view(buffer, static_cast<std::size_t>(got)), monotonicMs());
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      hungUp_ = true;
    }
  } else if (ready > 0 && (waits[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    hungUp_ = true;
  }
  decoder_.advance(monotonicMs());
}

void TerminalKeyboard::feed(std::string_view bytes, std::int64_t nowMs) {
  if (kitty_ != Kitty::kAsked) {
    decoder_.feed(bytes, nowMs);
    return;
  }
  // Until the answers are in, a byte at a time: which answer came first decides, and both
  // may come in one read.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    decoder_.feed(bytes.substr(i, 1), nowMs);
    if (decoder_.kittyFlagsReply()) {
      kitty_ = Kitty::kPushDue;
    } else if (decoder_.deviceAttributesSeen()) {
      kitty_ = Kitty::kAbsent;
    } else {
      continue;
    }
    decoder_.feed(bytes.substr(i + 1), nowMs);
    return;
  }
}

void TerminalKeyboard::readUntilKittyAnswers() {
  std::string input;
  const std::int64_t deadline = monotonicMs() + kKittyEndWaitMs;
  while (!hungUp_ && !holdsKittyFlagsReply(input)) {
    const std::int64_t left = deadline - monotonicMs();
    if (left <= 0) return;
    pollfd pending{inputFd_, POLLIN, 0};
    const int ready = ::poll(&pending, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    char buffer[256];
    const ssize_t got = ::read(inputFd_, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return;
    input.append(buffer, static_cast<std::size_t>(got));
  }
}

// The clock's waits ------------------------------------------------------------------------------

// A read returns at once: the loops that wait for time to pass call sleep().
DosTime TerminalClock::time() {
  process_.takeEndRequest();
  return core_.time(hostLocalNow());
}

void TerminalClock::sleep(int hundredths) {
  process_.takeEndRequest();
  const std::int64_t deadline = monotonicMs() + std::max(hundredths, 0) * 10LL;
  screen_.sendAndWait();
  // Keys that come meanwhile go to the timeline; an end request cuts the wait short.
  for (std::int64_t left = deadline - monotonicMs(); left > 0; left = deadline - monotonicMs()) {
    keyboard_.pumpInput(static_cast<int>(left));
    process_.takeEndRequest();
  }
  screen_.resumeWork();
}

}  // namespace

// The machine: the five roles, and the host's disk, printer, serial port and rescue files.
struct TerminalMachine::Impl {
  Impl(int argc, char** argv)
      : disk(HostDisk::drivesFromEnvironment(), currentDirectory(),
             [this] { return clock.dosNow(); }),
        printer(DeviceTable::fromEnvironment()),
        serial(DeviceTable::fromEnvironment()),
        process(argc, argv, disk, keyboard) {}

  // The keyboard first: the terminal it reads is opened before anything else.
  TerminalKeyboard keyboard{screen, clock, process};
  TerminalClock clock{screen, keyboard, process};
  HostDisk disk;
  HostPrinter printer;
  HostSerial serial;
  HostRescue rescueFiles{disk, currentDirectory(), HostRescue::stateDirectoryFromEnvironment()};
  TerminalScreen screen{keyboard};
  TerminalSpeaker speaker{screen};
  TerminalProcess process;
};

TerminalMachine::TerminalMachine(int argc, char** argv)
    : impl_(std::make_unique<Impl>(argc, argv)) {}

TerminalMachine::~TerminalMachine() {
  if (impl_->screen.fullScreen()) impl_->screen.end();
}

Machine TerminalMachine::services() {
  Machine m;
  m.screen = &impl_->screen;
  m.keyboard = &impl_->keyboard;
  m.clock = &impl_->clock;
  m.speaker = &impl_->speaker;
  m.disk = &impl_->disk;
  m.printer = &impl_->printer;
  m.serial = &impl_->serial;
  m.process = &impl_->process;
  m.rescue = &impl_->rescueFiles;
  return m;
}

void TerminalMachine::finish() {
  impl_->screen.end();
}

void TerminalMachine::endAsSignal(int signal) {
  tty::endAsSignal(signal);
}

void TerminalMachine::fail(const std::string& what) {
  impl_->screen.end();
  writeAll(kErrorFd, what + "\n");
}

}  // namespace platform

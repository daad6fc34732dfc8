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
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/cp437.h"
#include "platform/host/dos_clock.h"
#include "platform/host/host_disk.h"
#include "platform/host/host_ports.h"
#include "platform/host/host_rescue.h"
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

}  // namespace

struct TerminalMachine::Impl : Screen, Keyboard, Clock, Speaker, Process {
  enum class Mode { kPlain, kFullScreen, kEnded };
  enum class Kitty { kNotAsked, kAsked, kPushDue, kActive, kPopped, kAbsent };

  Impl(int argc, char** argv)
      : disk(HostDisk::drivesFromEnvironment(), currentDirectory(),
             [this] { return core.dosNow(hostLocalNow()); }),
        printer(DeviceTable::fromEnvironment()),
        serial(DeviceTable::fromEnvironment()) {
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  }
  ~Impl() override {
    if (inputFd > 0) ::close(inputFd);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Screen ------------------------------------------------------------------------------------
  int videoColumns() override {
    // The picture goes to the standard output: a pipe or a file cannot show it.
    if (isatty(kOutputFd) == 0)
      throw std::runtime_error("VELLOBOX needs a terminal: its standard output is not one.");
    int columns = 0;
    int rows = 0;
    if (!tty::windowSize(kOutputFd, columns, rows)) return 0;
    foundColumns = columns;
    foundRows = rows;
    return videoColumnsFor(columns, rows);
  }

  std::string sizeNote() override {
    if (foundColumns == 0) return {};
    return "The terminal is " + std::to_string(foundColumns) + " x " + std::to_string(foundRows) +
           "; it must be at least 80 x 25.";
  }

  void writeText(int row, int column, std::uint8_t attribute, std::string_view text) override {
    const std::lock_guard<std::mutex> hold(keeper.lock());
    enterFullScreen();
    cells.write(row, column, attribute, text);
  }

  void clear(std::uint8_t attribute) override {
    const std::lock_guard<std::mutex> hold(keeper.lock());
    enterFullScreen();
    cells.clear(attribute);
  }

  void setBorder(std::uint8_t colour) override {
    const std::lock_guard<std::mutex> hold(keeper.lock());
    enterFullScreen();
    cells.setBorder(colour);
  }

  void setCursor(int row, int column) override {
    const std::lock_guard<std::mutex> hold(keeper.lock());
    cells.setCursor(row, column);
  }

  void teletype(std::string_view text, std::uint8_t attribute) override {
    if (mode != Mode::kPlain) {
      const std::lock_guard<std::mutex> hold(keeper.lock());
      cells.teletype(text, attribute);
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
    tty::writeAll(kOutputFd, out);
  }

  // Keyboard ----------------------------------------------------------------------------------
  std::optional<BiosKey> poll() override {
    takeEndRequest();
    if (bios.empty()) {
      // Nothing to answer yet: the picture goes out and the poll sleeps until the next thing
      // that can change the screen: a key, the moment the clock shows another time, or a time
      // of the key decoder. A poll that has just sent a change only looks: what the program
      // draws next, such as the clock after the first screen, then goes out without waiting.
      pumpInput(sendAndWait() ? 0 : waitLimit(untilShownTimeChangesMs()));
      takeEndRequest();
      if (bios.empty()) return std::nullopt;
      resumeWork();
    }
    return bios.poll();
  }

  std::uint8_t shiftFlags() override { return bios.shiftFlags(); }

  // Clock -------------------------------------------------------------------------------------
  DosDate date() override { return core.date(hostLocalNow()); }

  // A read returns at once: the loops that wait for time to pass call sleep().
  DosTime time() override {
    takeEndRequest();
    return core.time(hostLocalNow());
  }

  void sleep(int hundredths) override {
    takeEndRequest();
    const std::int64_t deadline = monotonicMs() + std::max(hundredths, 0) * 10LL;
    sendAndWait();
    // Keys that come meanwhile go to the timeline; an end request cuts the wait short.
    for (std::int64_t left = deadline - monotonicMs(); left > 0; left = deadline - monotonicMs()) {
      pumpInput(static_cast<int>(left));
      takeEndRequest();
    }
    resumeWork();
  }

  bool setDate(int year, int month, int day) override {
    return core.setDate(hostLocalNow(), year, month, day);
  }

  bool setTime(int hour, int minute, int second, int hundredths) override {
    return core.setTime(hostLocalNow(), hour, minute, second, hundredths);
  }

  // Speaker -----------------------------------------------------------------------------------
  void beep() override {
    const std::lock_guard<std::mutex> hold(keeper.lock());
    if (mode == Mode::kFullScreen)
      display.ringBell();
    else if (isatty(kOutputFd) != 0)
      tty::writeAll(kOutputFd, "\a");
  }

  // Process -----------------------------------------------------------------------------------
  // The shell hands over host paths; the program reads DOS paths.
  std::string commandTail() override {
    std::string tail;
    for (const std::string& argument : arguments) tail += " " + disk.commandArgument(argument);
    return tail;
  }

  [[noreturn]] void endProgram(int status) override { throw ProgramEnd{status}; }

  // An end asked for by a signal, or by the terminal gone, ends the program here, between two
  // of its steps.
  void takeEndRequest() {
    int signal = tty::takeEndRequest();
    if (signal == 0 && hungUp) signal = SIGHUP;
    if (signal != 0) throw ProgramEnd{128 + signal, signal};
  }

  // The full-screen session -------------------------------------------------------------------
  void enterFullScreen() {
    if (mode != Mode::kPlain) return;
    // The handlers go in first: a signal while the display opens finds the terminal restorable.
    tty::installSignalHandlers();
    tty::begin(inputFd, kOutputFd);
    if (!display.open(kOutputFd)) {
      tty::end();
      tty::removeSignalHandlers();
      throw std::runtime_error("The terminal cannot show the full screen (is TERM set?).");
    }
    tty::enterRawMode();
    mode = Mode::kFullScreen;
    updateEndBytes();
    tty::writeAll(kOutputFd, kAltEscapeOn);
    // Ask for the kitty keyboard protocol without waiting for the answer: the screen is drawn
    // at once and the answer is taken whenever it arrives.
    tty::writeAll(kOutputFd, kKittyQuery);
    kitty = Kitty::kAsked;
    // The start is work too: a file named on the command line loads before the first wait.
    keeper.start([this] { sendPicture(); });
    keeper.working();
  }

  // Sends what changed, with the keeper's lock held; true when there was something to send.
  bool sendPicture() {
    if (mode != Mode::kFullScreen) return false;
    bool resized = false;
    const bool sent = display.render(cells, tty::takeRedrawRequest(), resized);
    if (resized) updateEndBytes();
    return sent;
  }

  // The program is about to wait: its picture goes out, and the keeper stops sending. True
  // when there was something to send.
  bool sendAndWait() {
    const std::lock_guard<std::mutex> hold(keeper.lock());
    keeper.waiting();
    return flush();
  }

  // The wait is over and the program works again.
  void resumeWork() {
    if (mode != Mode::kFullScreen) return;
    const std::lock_guard<std::mutex> hold(keeper.lock());
    keeper.working();
  }

  // Sends what changed, with the keeper's lock held or the keeper stopped; true when there was
  // something to send.
  bool flush() {
    const bool sent = sendPicture();
    if (kitty == Kitty::kPushDue) {
      // Sent after the first picture, so that the flags land on the normal screen's stack. The
      // way back knows of them first: a stop or an end between the two then still pops or sets
      // them (a pop that finds nothing pushed only resets flags the shell does not use).
      kitty = Kitty::kActive;
      updateEndBytes();
      tty::writeAll(kOutputFd, kKittyPush);
      decoder.setKittyActive(true);
    }
    return sent;
  }

  void updateEndBytes() {
    const bool pushed = kitty == Kitty::kActive;
    tty::setEndBytes(std::string(pushed ? kKittyPop : "") + std::string(kAltEscapeRestore) +
                     display.endBytes());
    tty::setResumeBytes(display.resumeBytes() + std::string(pushed ? kKittyPush : "") +
                        std::string(kAltEscapeOn));
    tty::setContinueBytes(display.resumeBytes() + std::string(pushed ? kKittySet : "") +
                          std::string(kAltEscapeSet));
  }

  void leaveFullScreen() {
    if (mode != Mode::kFullScreen) return;
    keeper.stop();
    mode = Mode::kEnded;
    display.close();
    if (kitty == Kitty::kActive) popKittyFlags();
    tty::end();
    tty::removeSignalHandlers();
  }

  // Pops the keyboard flags and reads what kitty sends until it answers the flags query that
  // follows the pop. A key released meanwhile, such as the Enter that ended the program, still
  // comes as an escape code: read here, it does not reach the shell.
  void popKittyFlags() {
    tty::writeAll(kOutputFd, std::string(kKittyPop) + std::string(kKittyFlagsQuery));
    kitty = Kitty::kPopped;
    updateEndBytes();
    std::string input;
    const std::int64_t deadline = monotonicMs() + kKittyEndWaitMs;
    while (!hungUp && !holdsKittyFlagsReply(input)) {
      const std::int64_t left = deadline - monotonicMs();
      if (left <= 0) return;
      pollfd pending{inputFd, POLLIN, 0};
      const int ready = ::poll(&pending, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return;
      char buffer[256];
      const ssize_t got = ::read(inputFd, buffer, sizeof buffer);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) return;
      input.append(buffer, static_cast<std::size_t>(got));
    }
  }

  // Input -------------------------------------------------------------------------------------

  // How long until the clock shows another time or date, a little past that moment. TIME is
  // the DOS time rounded to the nearest second, so it changes at the half second; DATE changes
  // at midnight.
  int untilShownTimeChangesMs() const {
    constexpr std::int64_t kSecond = 1'000'000;
    constexpr std::int64_t kDay = 86'400 * kSecond;
    const LocalMicros now = core.dosNow(hostLocalNow());
    const std::int64_t intoSecond = ((now % kSecond) + kSecond) % kSecond;
    const std::int64_t intoDay = ((now % kDay) + kDay) % kDay;
    std::int64_t left =
        intoSecond < kSecond / 2 ? kSecond / 2 - intoSecond : kSecond + kSecond / 2 - intoSecond;
    left = std::min(left, kDay - intoDay);
    return static_cast<int>((left + 999) / 1000 + 1);
  }

  // How long a wait may last: at most `limitMs`, and never past the decoder's next deadline.
  int waitLimit(int limitMs) const {
    const std::optional<std::int64_t> deadline = decoder.nextDeadline();
    if (!deadline) return limitMs;
    const std::int64_t left = *deadline - monotonicMs();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, limitMs));
  }

  // Reads what the terminal sent, as much as the timeline has room for, waiting up to
  // `timeoutMs` for it or for an end request, and lets the decoder's time pass. The end of the
  // input, or a terminal gone, is a hang-up.
  void pumpInput(int timeoutMs) {
    const std::size_t room = readRoom(bios.size());
    pollfd waits[2] = {{room > 0 ? inputFd : -1, POLLIN, 0}, {tty::wakeFd(), POLLIN, 0}};
    const int ready = ::poll(waits, 2, timeoutMs);
    if (ready > 0 && (waits[0].revents & POLLIN) != 0) {
      char buffer[kLargestRead];
      const ssize_t got = ::read(inputFd, buffer, room);
      if (got > 0) {
        feed(std::string_view(buffer, static_cast<std::size_t>(got)), monotonicMs());
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        hungUp = true;
      }
    } else if (ready > 0 && (waits[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      hungUp = true;
    }
    decoder.advance(monotonicMs());
  }

  void feed(std::string_view bytes, std::int64_t nowMs) {
    if (kitty != Kitty::kAsked) {
      decoder.feed(bytes, nowMs);
      return;
    }
    // Until the answers are in, a byte at a time: which answer came first decides, and both
    // may come in one read.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      decoder.feed(bytes.substr(i, 1), nowMs);
      if (decoder.kittyFlagsReply()) {
        kitty = Kitty::kPushDue;
      } else if (decoder.deviceAttributesSeen()) {
        kitty = Kitty::kAbsent;
      } else {
        continue;
      }
      decoder.feed(bytes.substr(i + 1), nowMs);
      return;
    }
  }

  std::vector<std::string> arguments;
  int inputFd = openKeyboard();
  int foundColumns = 0;  // the terminal's size as the last video-mode query found it
  int foundRows = 0;
  CellScreen cells;
  BiosKeyboard bios;
  KeyDecoder decoder{bios};
  DosClockCore core;
  HostDisk disk;
  HostPrinter printer;
  HostSerial serial;
  HostRescue rescueFiles{disk, currentDirectory(), HostRescue::stateDirectoryFromEnvironment()};
  TerminalDisplay display;
  ScreenKeeper keeper;
  Mode mode = Mode::kPlain;
  // Read by the keeper's thread when a resize changes the end bytes.
  std::atomic<Kitty> kitty = Kitty::kNotAsked;
  bool hungUp = false;  // the input has ended or the terminal has gone
};

TerminalMachine::TerminalMachine(int argc, char** argv)
    : impl_(std::make_unique<Impl>(argc, argv)) {}

TerminalMachine::~TerminalMachine() {
  if (impl_->mode == Impl::Mode::kFullScreen) {
    impl_->keeper.stop();
    impl_->flush();
    impl_->leaveFullScreen();
  }
}

Machine TerminalMachine::services() {
  Machine m;
  m.screen = impl_.get();
  m.keyboard = impl_.get();
  m.clock = impl_.get();
  m.speaker = impl_.get();
  m.disk = &impl_->disk;
  m.printer = &impl_->printer;
  m.serial = &impl_->serial;
  m.process = impl_.get();
  m.rescue = &impl_->rescueFiles;
  return m;
}

void TerminalMachine::finish() {
  impl_->keeper.stop();
  impl_->flush();
  impl_->leaveFullScreen();
  impl_->mode = Impl::Mode::kEnded;
}

void TerminalMachine::endAsSignal(int signal) {
  tty::endAsSignal(signal);
}

void TerminalMachine::fail(const std::string& what) {
  impl_->keeper.stop();
  impl_->flush();
  impl_->leaveFullScreen();
  impl_->mode = Impl::Mode::kEnded;
  tty::writeAll(kErrorFd, what + "\n");
}

}  // namespace platform

// The machine the program runs on, as one set of services: screen, keyboard, clock, speaker,
// disk, printer and serial ports, and the process. The rest of the program reaches them only
// through machine(), so that a test can put the headless machine behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// DOS error codes, as INT 21h reports them.
enum DosError : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosInvalidAccess = 12,
  kDosInvalidDrive = 15,
  kDosNoMoreFiles = 18,
  kDosNotReady = 21,
  kDosWriteFault = 29,
  kDosReadFault = 30,
  kDosGeneralFailure = 31,
  kDosDiskFull = 39,
};

struct DosStatus {
  int error = kDosOk;
  bool ok() const { return error == kDosOk; }
};

template <class T>
struct DosResult {
  T value{};
  int error = kDosOk;
  bool ok() const { return error == kDosOk; }
};

// ---------------------------------------------------------------------------------------------
// Video: 80 x 25 cells of a code-page-437 byte and a colour attribute, a border colour and the
// hardware cursor. Writing text never moves the cursor.
class Screen {
 public:
  virtual ~Screen() = default;
  // The video-mode query: 80 when the display holds an 80 x 25 picture, else its column count.
  virtual int videoColumns() = 0;
  // After a video-mode query that answered another width: the size found and the size needed,
  // as a line for the refusal; empty where the display has nothing to add.
  virtual std::string sizeNote() { return {}; }
  // Writes text at a row and column in one attribute; cells past column 79 are dropped.
  virtual void writeText(int row, int column, std::uint8_t attribute, std::string_view text) = 0;
  // Fills the whole screen with blanks in one attribute.
  virtual void clear(std::uint8_t attribute) = 0;
  virtual void setBorder(std::uint8_t colour) = 0;
  virtual void setCursor(int row, int column) = 0;
  // Console output at the cursor, as DOS prints before the full screen is up: CR and LF move
  // the cursor, other bytes are written in the attribute and advance it.
  virtual void teletype(std::string_view text, std::uint8_t attribute) = 0;
};

// ---------------------------------------------------------------------------------------------
// Keyboard BIOS. A keystroke is the pair the enhanced keyboard BIOS reports.
struct BiosKey {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  bool operator==(const BiosKey&) const = default;
};

// Bits of the shift-state byte.
constexpr std::uint8_t kShiftRight = 0x01;
constexpr std::uint8_t kShiftLeft = 0x02;
constexpr std::uint8_t kShiftCtrl = 0x04;
constexpr std::uint8_t kShiftAlt = 0x08;

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Takes the next keystroke, or answers nothing at once. Consumes at most one event of the
  // input timeline: a modifier press or release changes the shift state and answers nothing.
  // When nothing is waiting it waits briefly for input, so polling loops stay cheap.
  virtual std::optional<BiosKey> poll() = 0;
  virtual std::uint8_t shiftFlags() = 0;
};

// ---------------------------------------------------------------------------------------------
// The DOS clock: the host's local time plus the program's own offset.
struct DosDate {
  int year = 1980, month = 1, day = 1;
  int weekday = 2;  // 0 = Sunday
};
struct DosTime {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DosDate date() = 0;
  // Answers at once, however often it is asked.
  virtual DosTime time() = 0;
  // Waits about that many hundredths of a second, as the BIOS wait service does: a loop that
  // waits for time to pass sleeps here instead of reading the clock again and again. The
  // picture goes out first; an end request cuts the wait short.
  virtual void sleep(int hundredths) = 0;
  // Accept what DOS accepts (1980-2099, existing days; 0-23 h, 0-59 min and s), else change
  // nothing and answer false.
  virtual bool setDate(int year, int month, int day) = 0;
  virtual bool setTime(int hour, int minute, int second, int hundredths) = 0;
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void beep() = 0;
};

// ---------------------------------------------------------------------------------------------
// DOS file services. Drives count from 0 = A where a drive number is asked for; paths are DOS
// paths (drive letter, "\" or "/" separators, 8.3 names in any case).
constexpr std::uint8_t kAttrReadOnly = 0x01;
constexpr std::uint8_t kAttrHidden = 0x02;
constexpr std::uint8_t kAttrSystem = 0x04;
constexpr std::uint8_t kAttrDirectory = 0x10;
constexpr std::uint8_t kAttrArchive = 0x20;

struct FindEntry {
  std::string name;  // the 8.3 name DOS shows, upper case
  std::uint8_t attributes = 0;
  std::uint64_t size = 0;
  std::uint16_t date = 0;  // DOS packed date and time
  std::uint16_t time = 0;
};

struct DiskSpace {
  std::uint64_t freeBytes = 0;
  std::uint64_t totalBytes = 0;
};

struct FileStamp {
  std::uint16_t date = 0;  // bits 15-9 year - 1980, 8-5 month, 4-0 day
  std::uint16_t time = 0;  // bits 15-11 hours, 10-5 minutes, 4-0 seconds / 2
};

enum class OpenMode { kRead = 0, kWrite = 1, kReadWrite = 2 };
enum class SeekFrom { kStart = 0, kCurrent = 1, kEnd = 2 };

class Disk {
 public:
  virtual ~Disk() = default;
  // Select disk (0 = A). A letter with no drive behind it changes nothing. Answers the number of
  // logical drives.
  virtual int selectDisk(int drive) = 0;
  virtual int currentDrive() = 0;  // 0 = A
  // The current directory of a drive (0 = default, 1 = A), as DOS gives it: without drive and
  // leading "\", "" in a root directory, for example "HOME\ANN".
  virtual DosResult<std::string> currentDirectory(int drive) = 0;
  virtual DosStatus changeDirectory(std::string_view path) = 0;
  virtual DosResult<DiskSpace> freeSpace(int drive) = 0;  // 0 = default, 1 = A
  virtual DosResult<FindEntry> findFirst(std::string_view pattern, std::uint8_t attributes) = 0;
  virtual DosResult<FindEntry> findNext() = 0;
  virtual DosResult<int> createFile(std::string_view path) = 0;
  virtual DosResult<int> openFile(std::string_view path, OpenMode mode) = 0;
  virtual DosResult<std::string> readFile(int handle, std::size_t count) = 0;
  virtual DosResult<std::size_t> writeFile(int handle, std::string_view bytes) = 0;
  virtual DosResult<std::int64_t> seekFile(int handle, std::int64_t offset, SeekFrom from) = 0;
  virtual DosStatus closeFile(int handle) = 0;
  virtual void closeAll() = 0;
  virtual DosStatus deleteFile(std::string_view path) = 0;
  virtual DosResult<FileStamp> fileStamp(int handle) = 0;
  // Safe replacement: the old contents survive any failure.
  virtual DosStatus replaceFile(std::string_view path, std::string_view contents) = 0;
  // The same, for a copy of the file with bytes overwritten at an offset (its length unchanged).
  virtual DosStatus patchFile(std::string_view path, std::int64_t offset,
                              std::string_view bytes) = 0;
  // The DOS form of a host path (as the user names one on the command line), through the drive
  // table and the name view: /home/ann/cards/friends.vlx is C:\HOME\ANN\CARDS\FRIENDS.VLX. The
  // directories must exist and lie inside a drive; the last name is its DOS name when it
  // exists (an alias for a long name), else upper-cased as it stands. A relative path is taken
  // from the process's current directory.
  virtual DosResult<std::string> dosPathOf(std::string_view hostPath) = 0;
};

// ---------------------------------------------------------------------------------------------
// Parallel and serial ports: open one port, write, close. Any failure is one error.
class Printer {
 public:
  virtual ~Printer() = default;
  virtual DosStatus open(int port) = 0;  // LPT1-LPT3
  virtual DosStatus write(std::string_view bytes) = 0;
  virtual DosStatus close() = 0;
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  virtual DosStatus open(int port) = 0;  // COM1-COM4
  virtual DosStatus write(std::string_view bytes) = 0;
  virtual DosStatus close() = 0;
};

// ---------------------------------------------------------------------------------------------
// The running program: its command tail and its end.

// Thrown by Process::endProgram: the program end unwinds to the entry point, which restores the
// terminal and exits with this status.
struct ProgramEnd {
  int status = 0;
  // The signal that asked for the end (a hang-up of the terminal counts as SIGHUP), or 0: the
  // process then ends as that signal would, once the terminal is restored.
  int signal = 0;
};

class Process {
 public:
  virtual ~Process() = default;
  // The command tail: the arguments, each after one blank.
  virtual std::string commandTail() = 0;
  // The DOS path of the program's own executable where the host names one (a user's copy kept
  // apart from the directory the user works in), else empty: the program is in the current
  // directory.
  virtual std::string programFile() { return {}; }
  [[noreturn]] virtual void endProgram(int status) = 0;
};

// ---------------------------------------------------------------------------------------------
// The rescue file: the cards of a session that ended without Quit (a hang-up, a termination, a
// signal, no memory left), kept where the next start in the same directory hears of them.

// Where the cards go, a piece at a time.
class RescueSink {
 public:
  virtual void put(std::string_view bytes) = 0;

 protected:
  ~RescueSink() = default;
};

// The cards in the address file format, given piece by piece to a sink, or nothing when there is
// nothing to keep. It only reads and allocates nothing, so that a signal handler may call it at a
// moment the program's state stands still.
struct RescueSource {
  void (*give)(const void* context, RescueSink& sink) = nullptr;
  const void* context = nullptr;
};

class Rescue {
 public:
  virtual ~Rescue() = default;
  // Writes what the source gives to a rescue file of its own, under a name no other file has,
  // never replacing one; answers the host path written, or nothing when there was nothing to
  // keep or no place would take it. One rescue file a session: a second call keeps nothing.
  virtual std::optional<std::string> keep(RescueSource source) = 0;
  // The source for an end that comes at once, from a signal handler, while the program waits
  // in the host.
  virtual void keepAtOnceFrom(RescueSource source) = 0;
  // A rescue file this program wrote for a session started in the start directory, as the
  // start-up notice names it: its name when it lies there, else its DOS path.
  virtual std::optional<std::string> found() = 0;
};

struct Machine {
  Screen* screen = nullptr;
  Keyboard* keyboard = nullptr;
  Clock* clock = nullptr;
  Speaker* speaker = nullptr;
  Disk* disk = nullptr;
  Printer* printer = nullptr;
  SerialPort* serial = nullptr;
  Process* process = nullptr;
  Rescue* rescue = nullptr;
};

// The machine the program runs on; installMachine puts one behind it.
Machine& machine();
void installMachine(const Machine& m);

inline Screen& screen() {
  return *machine().screen;
}
inline Keyboard& keyboard() {
  return *machine().keyboard;
}
inline Clock& clock() {
  return *machine().clock;
}
inline Speaker& speaker() {
  return *machine().speaker;
}
inline Disk& disk() {
  return *machine().disk;
}
inline Printer& printer() {
  return *machine().printer;
}
inline SerialPort& serial() {
  return *machine().serial;
}
inline Process& process() {
  return *machine().process;
}
inline Rescue& rescue() {
  return *machine().rescue;
}

// Ends the program through the machine's process service.
[[noreturn]] void endProgram(int status);

}  // namespace platform

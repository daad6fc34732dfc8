#include "platform/host/host_rescue.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/host/host_files.h"
#include "platform/host/host_wait.h"
#include "platform/host/temp_file_slot.h"
#include "platform/host/write_all.h"

namespace platform {

namespace {

// The start and the current directory offer ten names, the state directory a hundred.
constexpr std::size_t kDirectoryNames = 10;
constexpr std::size_t kStateNames = 100;
constexpr std::string_view kRecordName = "rescues";
// The record names this many rescue files; older lines go when the record has twice as many.
constexpr std::size_t kRecordLines = 100;
// The temporary name: the form of the safe replacement's, so that a later start removes one a
// killed writer left behind.
constexpr std::string_view kTemporaryTail = "RESCUE";

using Path = std::array<char, HostRescue::kPathCapacity>;

// The program's rescue files for the handlers: the last one made, and the file an end at once
// wrote.
HostRescue* atOnce = nullptr;
Path keptAtOnce{};

// Appends text to a path being built; false when it does not fit.
bool append(Path& path, std::size_t& length, std::string_view text) {
  if (length + text.size() + 1 > path.size()) return false;
  std::memcpy(path.data() + length, text.data(), text.size());
  length += text.size();
  path[length] = '\0';
  return true;
}

bool appendNumber(Path& path, std::size_t& length, unsigned long long number) {
  char digits[24];
  std::size_t n = 0;
  do {
    digits[sizeof digits - 1 - n++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  return append(path, length, std::string_view(digits + sizeof digits - n, n));
}

// DIRECTORY/NAME.
bool joinInto(Path& path, const char* directory, std::string_view name) {
  std::size_t length = 0;
  path[0] = '\0';
  const std::string_view dir(directory);
  return append(path, length, dir) && (dir.ends_with('/') || append(path, length, "/")) &&
         append(path, length, name);
}

// The rescue name number i: VBRESCUE.VLX, VBRESCU1.VLX to VBRESCU9.VLX, VBRESC10.VLX to
// VBRESC99.VLX.
std::string_view rescueName(std::size_t i, std::array<char, 13>& buffer) {
  std::memcpy(buffer.data(), "VBRESCUE.VLX", 13);
  if (i >= 1 && i <= 9) buffer[7] = static_cast<char>('0' + i);
  if (i >= 10) {
    buffer[6] = static_cast<char>('0' + i / 10);
    buffer[7] = static_cast<char>('0' + i % 10);
  }
  return {buffer.data(), 12};
}

// Makes a directory and those above it; true when it is there afterwards.
bool makeDirectories(const char* directory) {
  if (directory[0] != '/') return false;
  Path path{};
  std::size_t length = 0;
  if (!append(path, length, directory)) return false;
  for (std::size_t i = 1; i <= length; ++i) {
    if (path[i] != '/' && path[i] != '\0') continue;
    const char kept = path[i];
    path[i] = '\0';
    const bool made = mkdir(path.data(), 0700) == 0 || errno == EEXIST;
    path[i] = kept;
    if (!made) return false;
  }
  struct stat st {};
  return stat(directory, &st) == 0 && S_ISDIR(st.st_mode);
}

class CountingSink : public RescueSink {
 public:
  void put(std::string_view bytes) override { size += bytes.size(); }
  std::size_t size = 0;
};

class FileSink : public RescueSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  void put(std::string_view bytes) override {
    if (error == 0) error = writeAll(fd_, bytes);
  }
  int error = 0;

 private:
  int fd_;
};

void giveText(const void* context, RescueSink& sink) {
  const auto* text = static_cast<const std::string_view*>(context);
  if (!text->empty()) sink.put(*text);
}

// The rename that never replaces, for file systems without hard links.
bool renameNoReplace(const char* from, const char* to) {
  return syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0;
}

void flushDirectory(const char* directory) {
  const int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// What identifies a file the program wrote: a later Save or an edit elsewhere replaces it or
// changes its size or stamp.
struct Identity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long size = 0;
  long long seconds = 0;
  long long nanoseconds = 0;
  bool operator==(const Identity&) const = default;
};

Identity identityOf(const struct stat& st) {
  return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
          static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
          static_cast<long long>(st.st_mtim.tv_nsec)};
}

std::optional<Identity> identityOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return identityOf(st);
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

struct RecordLine {
  Identity identity;
  std::string start;  // the directory the session was started in
  std::string path;
};

bool takeNumber(std::string_view& text, unsigned long long& number) {
  const std::size_t blank = text.find(' ');
  if (blank == 0 || blank == std::string_view::npos) return false;
  number = 0;
  for (const char c : text.substr(0, blank)) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<unsigned long long>(c - '0');
  }
  text.remove_prefix(blank + 1);
  return true;
}

// One line of the record: five numbers, the length of the start directory, the start directory
// and the path, separated by single blanks. A line of the earlier form has no start directory:
// its file lies in it.
std::optional<RecordLine> parseLine(std::string_view text) {
  unsigned long long numbers[5] = {};
  for (unsigned long long& number : numbers)
    if (!takeNumber(text, number)) return std::nullopt;
  RecordLine line;
  line.identity = {numbers[0], numbers[1], static_cast<long long>(numbers[2]),
                   static_cast<long long>(numbers[3]), static_cast<long long>(numbers[4])};
  if (!text.empty() && text.front() == '/') {
    line.path = std::string(text);
    line.start = directoryOf(line.path);
    return line;
  }
  unsigned long long startLength = 0;
  if (!takeNumber(text, startLength) || startLength + 1 >= text.size() || text[startLength] != ' ')
    return std::nullopt;
  line.start = std::string(text.substr(0, startLength));
  line.path = std::string(text.substr(startLength + 1));
  if (line.start.empty() || line.start.front() != '/' || line.path.front() != '/')
    return std::nullopt;
  return line;
}

std::vector<RecordLine> readRecord(const std::string& file) {
  std::vector<RecordLine> lines;
  std::string ignored;
  // A record that cannot be read names no rescue file.
  const std::string text = readHostFile(file, ignored).value_or(std::string());
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    if (std::optional<RecordLine> line = parseLine(rest.substr(0, end))) lines.push_back(*line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}

// Only lines that still name a rescue file as it was written are worth keeping; the record is
// replaced whole, so that a reader never sees half of it.
void pruneRecord(const std::string& file, const std::vector<RecordLine>& lines) {
  std::string bytes;
  std::size_t kept = 0;
  for (auto line = lines.rbegin(); line != lines.rend() && kept < kRecordLines; ++line) {
    if (identityOf(line->path) != line->identity) continue;
    const Identity& id = line->identity;
    bytes.insert(0, std::to_string(id.device) + ' ' + std::to_string(id.inode) + ' ' +
                        std::to_string(id.size) + ' ' + std::to_string(id.seconds) + ' ' +
                        std::to_string(id.nanoseconds) + ' ' + std::to_string(line->start.size()) +
                        ' ' + line->start + ' ' + line->path + '\n');
    ++kept;
  }
  const std::string temporary = file + "." + std::to_string(getpid());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const bool whole = writeAll(fd, bytes) == 0;
  if (close(fd) != 0 || !whole || rename(temporary.c_str(), file.c_str()) != 0)
    unlink(temporary.c_str());
}

void copyPath(Path& path, const std::string& text) {
  std::size_t length = 0;
  path[0] = '\0';
  if (!append(path, length, text)) path[0] = '\0';
}

}  // namespace

HostRescue::HostRescue(HostDisk& disk, std::string startDirectory, std::string stateDirectory)
    : disk_(disk),
      startDirectory_(std::move(startDirectory)),
      stateDirectory_(std::move(stateDirectory)) {
  copyPath(start_, startDirectory_);
  copyPath(state_, stateDirectory_);
  atOnce = this;
}

HostRescue::~HostRescue() {
  if (atOnce == this) atOnce = nullptr;
}

std::string HostRescue::stateDirectoryFromEnvironment() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/vellobox";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/vellobox";
  return {};
}

std::optional<std::string> HostRescue::keep(RescueSource source) {
  if (begun_ || source.give == nullptr) return std::nullopt;
  std::vector<std::string> places{startDirectory_};
  const DosResult<std::string> current = disk_.currentDirectory(0);
  if (current.ok()) {
    const std::string dos =
        std::string(1, static_cast<char>('A' + disk_.currentDrive())) + ":\\" + current.value;
    if (const std::optional<std::string> host = disk_.hostPath(dos)) places.push_back(*host);
  }
  std::vector<const char*> dirs;
  for (const std::string& place : places) dirs.push_back(place.c_str());
  disk_.closeAll();
  Path written{};
  if (keepFrom(dirs.data(), dirs.size(), source, written) != Kept::kWritten) return std::nullopt;
  return std::string(written.data());
}

std::optional<std::string> HostRescue::keep(std::string_view contents) {
  return keep(RescueSource{giveText, &contents});
}

bool HostRescue::keepAtOnce() {
  return HostWait::now() && keepWithoutMemory() == Kept::kWritten;
}

HostRescue::Kept HostRescue::keepWithoutMemory() {
  HostRescue* rescue = atOnce;
  if (rescue == nullptr) return Kept::kNothing;
  const char* dirs[] = {rescue->start_.data()};
  return rescue->keepFrom(dirs, rescue->start_[0] != '\0' ? 1 : 0, rescue->atOnceSource_,
                          keptAtOnce);
}

const char* HostRescue::keptPath() {
  return keptAtOnce.data();
}

// The places in turn, then the state directory; nothing at all when the source gives nothing.
HostRescue::Kept HostRescue::keepFrom(const char* const* places, std::size_t count,
                                      RescueSource source, Path& written) {
  if (begun_ || source.give == nullptr) return Kept::kNothing;
  begun_ = 1;
  CountingSink size;
  source.give(source.context, size);
  if (size.size == 0) {
    begun_ = 0;
    return Kept::kNothing;
  }
  for (std::size_t i = 0; i < count; ++i) {
    bool seen = false;
    for (std::size_t j = 0; j < i; ++j) seen = seen || std::strcmp(places[i], places[j]) == 0;
    if (!seen && keepIn(places[i], kDirectoryNames, source, written)) return Kept::kWritten;
  }
  if (state_[0] != '\0' && makeDirectories(state_.data()) &&
      keepIn(state_.data(), kStateNames, source, written))
    return Kept::kWritten;
  return Kept::kFailed;
}

bool HostRescue::keepIn(const char* directory, std::size_t names, RescueSource source,
                        Path& written) {
  Path temporary{};
  std::size_t length = 0;
  if (!joinInto(temporary, directory, kReplacementPrefix)) return false;
  length = std::strlen(temporary.data());
  if (!appendNumber(temporary, length, static_cast<unsigned long long>(getpid())) ||
      !append(temporary, length, "-") || !append(temporary, length, kTemporaryTail))
    return false;
  // One of this process's own, left by a rescue cut short: never a file anyone wants.
  unlink(temporary.data());
  const int fd = open(temporary.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // An end at once while the file is written removes it.
  char* slot = temp_file_slot::hold(std::string_view(temporary.data(), length));
  FileSink sink(fd);
  source.give(source.context, sink);
  bool whole = sink.error == 0 && (fsync(fd) == 0 || errno == EINVAL);
  struct stat st {};
  whole = fstat(fd, &st) == 0 && whole;
  whole = close(fd) == 0 && whole;
  bool placed = false;
  bool moved = false;
  std::array<char, 13> name{};
  for (std::size_t i = 0; whole && i < names; ++i) {
    if (!joinInto(written, directory, rescueName(i, name))) break;
    if (link(temporary.data(), written.data()) == 0) {
      placed = true;
      break;
    }
    if (errno == EEXIST) continue;
    // A file system without hard links.
    if (renameNoReplace(temporary.data(), written.data())) {
      placed = moved = true;
      break;
    }
    if (errno != EEXIST) break;
  }
  if (!moved) unlink(temporary.data());
  temp_file_slot::release(slot);
  if (!placed) return false;
  flushDirectory(directory);
  record(written, st);
  return true;
}

// A line added at the end of the record in one write, so that two sessions that end together
// add a whole line each.
void HostRescue::record(const Path& written, const struct stat& st) {
  if (state_[0] == '\0' || !makeDirectories(state_.data())) return;
  if (std::strchr(written.data(), '\n') != nullptr || std::strchr(start_.data(), '\n') != nullptr)
    return;
  Path file{};
  if (!joinInto(file, state_.data(), kRecordName)) return;
  static std::array<char, 2 * kPathCapacity + 160> line;
  std::size_t length = 0;
  const auto add = [&length](std::string_view text) {
    if (length + text.size() > line.size()) return false;
    std::memcpy(line.data() + length, text.data(), text.size());
    length += text.size();
    return true;
  };
  const auto addNumber = [&add](unsigned long long number) {
    Path digits{};
    std::size_t n = 0;
    return appendNumber(digits, n, number) && add(std::string_view(digits.data(), n)) && add(" ");
  };
  const Identity id = identityOf(st);
  const std::string_view start(start_.data());
  if (!addNumber(id.device) || !addNumber(id.inode) ||
      !addNumber(static_cast<unsigned long long>(id.size)) ||
      !addNumber(static_cast<unsigned long long>(id.seconds)) ||
      !addNumber(static_cast<unsigned long long>(id.nanoseconds)) || !addNumber(start.size()) ||
      !add(start) || !add(" ") || !add(written.data()) || !add("\n"))
    return;
  const int fd = open(file.data(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  writeAll(fd, std::string_view(line.data(), length));
  close(fd);
}

std::optional<std::string> HostRescue::found() {
  if (stateDirectory_.empty()) return std::nullopt;
  const std::string file = stateDirectory_ + "/" + std::string(kRecordName);
  const std::vector<RecordLine> lines = readRecord(file);
  if (lines.size() > 2 * kRecordLines) pruneRecord(file, lines);
  // The newest file of a session started here that is still as it was written.
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (line->start != startDirectory_ || identityOf(line->path) != line->identity) continue;
    const DosResult<std::string> dos = disk_.dosPathOf(line->path);
    if (!dos.ok()) return line->path;
    if (directoryOf(line->path) != startDirectory_) return dos.value;
    return dos.value.substr(dos.value.rfind('\\') + 1);
  }
  return std::nullopt;
}

}  // namespace platform

#include "platform/host/host_rescue.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/host/host_files.h"
#include "platform/host/write_all.h"

namespace platform {

namespace {

constexpr std::array<std::string_view, 10> kRescueNames = {
    "VBRESCUE.VLX", "VBRESCU1.VLX", "VBRESCU2.VLX", "VBRESCU3.VLX", "VBRESCU4.VLX",
    "VBRESCU5.VLX", "VBRESCU6.VLX", "VBRESCU7.VLX", "VBRESCU8.VLX", "VBRESCU9.VLX"};
constexpr std::string_view kRecordName = "rescues";
// The record keeps this many rescue files; older lines go.
constexpr std::size_t kRecordLines = 100;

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

std::optional<Identity> identityOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return Identity{static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                  static_cast<long long>(st.st_mtim.tv_sec),
                  static_cast<long long>(st.st_mtim.tv_nsec)};
}

struct RecordLine {
  Identity identity;
  std::string path;
};

// One line of the record: five numbers and the path, separated by single blanks.
std::optional<RecordLine> parseLine(std::string_view text) {
  RecordLine line;
  unsigned long long numbers[5] = {};
  for (unsigned long long& number : numbers) {
    const std::size_t blank = text.find(' ');
    if (blank == 0 || blank == std::string_view::npos) return std::nullopt;
    for (const char c : text.substr(0, blank)) {
      if (c < '0' || c > '9') return std::nullopt;
      number = number * 10 + static_cast<unsigned long long>(c - '0');
    }
    text.remove_prefix(blank + 1);
  }
  if (text.empty() || text.front() != '/') return std::nullopt;
  line.identity = {numbers[0], numbers[1], static_cast<long long>(numbers[2]),
                   static_cast<long long>(numbers[3]), static_cast<long long>(numbers[4])};
  line.path = std::string(text);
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

bool makeDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::string sofar;
  std::size_t at = 0;
  while (at != std::string::npos) {
    at = path.find('/', at + 1);
    sofar = path.substr(0, at);
    if (mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

HostRescue::HostRescue(HostDisk& disk, std::string startDirectory, std::string stateDirectory)
    : disk_(disk),
      startDirectory_(std::move(startDirectory)),
      stateDirectory_(std::move(stateDirectory)) {}

std::string HostRescue::stateDirectoryFromEnvironment() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/vellobox";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/vellobox";
  return {};
}

std::optional<std::string> HostRescue::keep(std::string_view contents) {
  std::vector<std::string> places{startDirectory_};
  const DosResult<std::string> current = disk_.currentDirectory(0);
  if (current.ok()) {
    const std::string dos =
        std::string(1, static_cast<char>('A' + disk_.currentDrive())) + ":\\" + current.value;
    if (const std::optional<std::string> host = disk_.hostPath(dos)) places.push_back(*host);
  }
  if (makeDirectories(stateDirectory_)) places.push_back(stateDirectory_);
  for (std::size_t i = 0; i < places.size(); ++i) {
    bool seen = false;
    for (std::size_t j = 0; j < i; ++j) seen = seen || places[j] == places[i];
    if (seen) continue;
    if (std::optional<std::string> written = keepIn(places[i], contents)) return written;
  }
  return std::nullopt;
}

std::optional<std::string> HostRescue::keepIn(const std::string& dir, std::string_view contents) {
  const DosResult<std::string> dosDir = disk_.dosPathOf(dir);
  if (!dosDir.ok()) return std::nullopt;
  const std::string prefix = dosDir.value.ends_with('\\') ? dosDir.value : dosDir.value + "\\";
  std::optional<std::string> chosen;
  std::optional<std::pair<long long, long long>> oldest;
  for (const std::string_view name : kRescueNames) {
    const std::string dos = prefix + std::string(name);
    const std::optional<std::string> host = disk_.hostPath(dos);
    if (!host) return std::nullopt;
    const std::optional<Identity> there = identityOf(*host);
    if (!there) {
      struct stat st {};
      if (lstat(host->c_str(), &st) == 0) continue;  // a directory or a link of that name
      chosen = dos;
      break;
    }
    const std::pair<long long, long long> written{there->seconds, there->nanoseconds};
    if (recorded(*host) && (!oldest || written < *oldest)) {
      oldest = written;
      chosen = dos;
    }
  }
  if (!chosen) return std::nullopt;
  disk_.closeAll();
  if (!disk_.replaceFile(*chosen, contents).ok()) return std::nullopt;
  const std::optional<std::string> written = disk_.hostPath(*chosen);
  if (written) record(*written);
  return written;
}

bool HostRescue::recorded(const std::string& hostPath) const {
  if (stateDirectory_.empty()) return false;
  const std::optional<Identity> there = identityOf(hostPath);
  if (!there) return false;
  for (const RecordLine& line : readRecord(stateDirectory_ + "/" + std::string(kRecordName)))
    if (line.path == hostPath && line.identity == *there) return true;
  return false;
}

void HostRescue::record(const std::string& hostPath) {
  const std::optional<Identity> written = identityOf(hostPath);
  if (!written || hostPath.find('\n') != std::string::npos) return;
  if (!makeDirectories(stateDirectory_)) return;
  const std::string file = stateDirectory_ + "/" + std::string(kRecordName);
  std::vector<RecordLine> lines;
  for (RecordLine& line : readRecord(file)) {
    // Only lines that still name a rescue file as it was written are worth keeping.
    if (line.path != hostPath && identityOf(line.path) == line.identity)
      lines.push_back(std::move(line));
  }
  lines.push_back({*written, hostPath});
  if (lines.size() > kRecordLines) lines.erase(lines.begin(), lines.end() - kRecordLines);
  std::string bytes;
  for (const RecordLine& line : lines) {
    const Identity& id = line.identity;
    bytes += std::to_string(id.device) + ' ' + std::to_string(id.inode) + ' ' +
             std::to_string(id.size) + ' ' + std::to_string(id.seconds) + ' ' +
             std::to_string(id.nanoseconds) + ' ' + line.path + '\n';
  }
  // The record is replaced whole, so that a reader never sees half of it.
  const std::string temporary = file + "." + std::to_string(getpid());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const bool whole = writeAll(fd, bytes) == 0;
  if (close(fd) != 0 || !whole || rename(temporary.c_str(), file.c_str()) != 0)
    unlink(temporary.c_str());
}

std::optional<std::string> HostRescue::found() {
  if (stateDirectory_.empty()) return std::nullopt;
  const DosResult<std::string> dosDir = disk_.dosPathOf(startDirectory_);
  if (!dosDir.ok()) return std::nullopt;
  const std::string prefix = dosDir.value.ends_with('\\') ? dosDir.value : dosDir.value + "\\";
  for (const std::string_view name : kRescueNames) {
    const std::optional<std::string> host = disk_.hostPath(prefix + std::string(name));
    if (host && recorded(*host)) return std::string(name);
  }
  return std::nullopt;
}

}  // namespace platform

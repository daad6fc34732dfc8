#include "platform/host/host_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>
#include <unordered_map>
#include <utility>

#include "platform/host/directory_watch.h"
#include "platform/host/dos_errors.h"
#include "platform/host/dos_names.h"
#include "platform/host/host_paths.h"
#include "platform/host/host_wait.h"
#include "platform/host/safe_replacement.h"
#include "platform/host/write_all.h"

namespace platform {

namespace {

constexpr int kFirstHandle = 5;
// DOS gives a program twenty handles, the first five being the standard devices.
constexpr int kHandleLimit = 20;
constexpr int kDriveLetters = 26;
constexpr int kDriveC = 2;
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::uint8_t kFindableBits = kAttrHidden | kAttrSystem | kAttrDirectory;
// The wait after a directory's last change before a listing of it is trusted, on a file system
// whose stamps have steps of 10 ms or less: five of the coarsest such steps.
constexpr std::int64_t kFineStampWait = 50'000'000;

// ---------------------------------------------------------------------------------------------
// Host helpers

std::string joinPath(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The names in a host directory without "." and "..", sorted; nothing when it cannot be read.
std::optional<std::vector<std::string>> listDirectory(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(d)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

LocalMicros localMicrosOf(const timespec& t) {
  tm local{};
  const time_t seconds = t.tv_sec;
  localtime_r(&seconds, &local);
  return (static_cast<std::int64_t>(seconds) + local.tm_gmtoff) * 1'000'000LL + t.tv_nsec / 1000;
}

// The host instant at which the local wall clock shows t.
std::optional<timespec> hostTimeOf(LocalMicros t) {
  const DosDate date = dateOf(t);
  const DosTime time = timeOf(t);
  tm local{};
  local.tm_year = date.year - 1900;
  local.tm_mon = date.month - 1;
  local.tm_mday = date.day;
  local.tm_hour = time.hour;
  local.tm_min = time.minute;
  local.tm_sec = time.second;
  local.tm_isdst = -1;
  const time_t seconds = mktime(&local);
  if (seconds == static_cast<time_t>(-1)) return std::nullopt;
  const std::int64_t micros = ((t % 1'000'000LL) + 1'000'000LL) % 1'000'000LL;
  timespec result{};
  result.tv_sec = seconds;
  result.tv_nsec = static_cast<long>(micros * 1000);
  return result;
}

// Opens regular files only: a device or pipe behind a DOS name could block or misbehave.
DosResult<int> openRegular(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return {-1, dosErrorOf(errno, kDosAccessDenied)};
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return {-1, kDosAccessDenied};
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return {fd, kDosOk};
}

// The DOS status of a step of the safe replacement, from its host error (0 for none).
DosStatus statusOf(int hostError) {
  if (hostError == 0) return {};
  return {dosErrorOf(hostError, kDosWriteFault)};
}

void setStamp(int fd, std::optional<timespec> stamp) {
  if (!stamp) return;
  const timespec times[2] = {{0, UTIME_OMIT}, *stamp};
  futimens(fd, times);
}

// The names that came and went in a watched directory, put into its view as a listing would
// put them: those gone forgotten, the new ones named in their sorted order.
void takeChanges(DosNameView& view, const DirectoryWatch::Changes& changes) {
  std::vector<std::string> gone;
  std::vector<std::string> fresh;
  for (const auto& [name, there] : changes) {
    const bool named = view.dosNameOf(name).has_value();
    if (there && !named) fresh.push_back(name);
    if (!there && named) gone.push_back(name);
  }
  for (const std::string& name : gone) view.remove(name);
  if (!fresh.empty()) view.name(fresh);
}

// ---------------------------------------------------------------------------------------------
// Paths

struct DosPath {
  int drive = 0;
  bool fromRoot = false;
  bool endsInSeparator = false;
  std::vector<std::string_view> parts;
};

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

DosPath parsePath(std::string_view path, int currentDrive) {
  DosPath parsed;
  parsed.drive = currentDrive;
  if (path.size() >= 2 && path[1] == ':' && isLetter(path[0])) {
    parsed.drive = dosUpper(path[0]) - 'A';
    path.remove_prefix(2);
  }
  parsed.fromRoot = !path.empty() && isSeparator(path.front());
  parsed.endsInSeparator = !path.empty() && isSeparator(path.back());
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    if (end > start) parsed.parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parsed;
}

// Splits a find pattern into its directory and the name pattern after it.
std::pair<std::string_view, std::string_view> splitPattern(std::string_view pattern) {
  const auto separator = pattern.find_last_of("\\/");
  if (separator != std::string_view::npos)
    return {pattern.substr(0, separator + 1), pattern.substr(separator + 1)};
  if (pattern.size() >= 2 && pattern[1] == ':' && isLetter(pattern[0]))
    return {pattern.substr(0, 2), pattern.substr(2)};
  return {std::string_view{}, pattern};
}

// The directories below the root that lead to dir; none when dir is not inside root.
std::vector<std::string> componentsBelow(const std::string& root, const std::string& dir) {
  return namesBelow(weaklyRealPath(root), weaklyRealPath(dir)).value_or(std::vector<std::string>{});
}

struct Drive {
  bool exists = false;
  bool removable = false;  // A: and B:, which never hold a disk
  std::string root;
  std::vector<std::string> current;  // host names of the directories below the root
};

struct OpenFile {
  int fd = -1;
  OpenMode mode = OpenMode::kRead;
};

// A place on a drive: the directory and the name asked for in it.
struct Entry {
  std::string dir;
  std::string dosName;
  std::optional<std::string> host;  // the host name that has dosName, when there is one

  std::string path() const { return joinPath(dir, host ? *host : dosName); }
};

struct Location {
  int drive = 0;
  std::vector<std::string> dirs;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

struct HostDisk::Impl {
  std::array<Drive, kDriveLetters> drives;
  int currentDrive = kDriveC;
  std::function<LocalMicros()> dosNow;
  std::string startDirectory;  // the host directory relative host paths are taken from
  std::unordered_map<std::string, DosNameView> views;
  // What each directory looked like when it was last listed.
  struct Listing {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
    timespec listedAt{};
  };
  std::unordered_map<std::string, Listing> listings;
  std::unordered_map<std::string, int> timesListed;
  DirectoryWatch watches;
  std::chrono::milliseconds trustListingsAfter{2000};
  std::map<int, OpenFile> handles;
  // The names the last search matched, each looked at only when findNext comes to it: the
  // file box takes no more entries than it has room for from a directory of thousands.
  struct Candidate {
    std::string dosName;
    std::string path;
    bool hidden;
  };
  std::vector<Candidate> candidates;
  std::size_t nextCandidate = 0;
  std::uint8_t searchAttributes = 0;

  std::optional<timespec> stampNow() const {
    return hostTimeOf(dosNow ? dosNow() : hostLocalNow());
  }

  // The drive a path or drive number names, when it can be read; `missing` is the error for a
  // letter with no drive behind it.
  DosResult<Drive*> readyDrive(int index, int missing) {
    if (index < 0 || index >= kDriveLetters || !drives[index].exists) return {nullptr, missing};
    Drive& drive = drives[index];
    // The host's root is always there; the directory of a mapped drive may not be.
    if (drive.removable || (drive.root != "/" && !isDirectory(drive.root)))
      return {nullptr, kDosNotReady};
    return {&drive, kDosOk};
  }

  static std::string hostDir(const Drive& drive, const std::vector<std::string>& dirs) {
    std::string path = drive.root;
    for (const std::string& dir : dirs) path = joinPath(path, dir);
    return path;
  }

  // The directory's view brought up to date, or nothing when it cannot be read. A directory
  // that has not changed since it was listed is not listed again. Its times tell a change only
  // to the resolution of the file system's stamps: a change in the same step of that clock as
  // the one before leaves them as they were. So a listing is trusted only when it began at
  // least one such step after the directory's last change, and is listed again until then.
  // A directory the program writes to (`watch`) is watched from then on where the kernel can
  // report its changes: its view takes them and needs no listing while the watch holds.
  DosNameView* view(const std::string& dir, bool watch = false) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    struct stat st {};
    const bool known = ::stat(dir.c_str(), &st) == 0;
    if (known && watches.holds(dir, st.st_dev, st.st_ino)) {
      const auto v = views.find(dir);
      if (v != views.end()) {
        takeChanges(v->second, watches.take(dir));
        return &v->second;
      }
    }
    if (watches.watching(dir)) {
      // Changes were lost, or the path leads elsewhere now: listed afresh.
      watches.end(dir);
      listings.erase(dir);
    }
    if (watch && known && watches.begin(dir, st.st_dev, st.st_ino)) {
      // What the listing or the stamps below say holds from the watch's start on, when the path
      // still leads to the directory watched: every change after it is reported.
      struct stat again {};
      if (::stat(dir.c_str(), &again) == 0 && again.st_dev == st.st_dev &&
          again.st_ino == st.st_ino)
        st = again;
      else
        watches.end(dir);
    }
    DosNameView* v = nullptr;
    const auto it = listings.find(dir);
    if (known && it != listings.end() && unchangedSince(it->second, st)) {
      const auto found = views.find(dir);
      if (found != views.end()) v = &found->second;
    }
    if (v == nullptr) {
      const std::optional<std::vector<std::string>> names = listDirectory(dir);
      ++timesListed[dir];
      if (!names) {
        listings.erase(dir);
        watches.end(dir);
        return nullptr;
      }
      v = &views[dir];
      v->update(*names);
      // Taken before the directory was read, so that a change while it was read is not
      // trusted away.
      if (known) listings[dir] = {st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, now};
    }
    if (watches.watching(dir)) takeChanges(*v, watches.take(dir));
    return v;
  }

  // How long after a change a listing must begin to be trusted, judged by the stamps. Stamps
  // with a part below the second come from a clock of fine steps (the kernel's tick, at most
  // 10 ms, or a file system's own of 10 ms or less): a short wait covers them. Whole seconds
  // tell a file system that keeps one or two, which needs the long wait.
  std::int64_t trustAfterNanos(const struct stat& st) const {
    const std::int64_t full = static_cast<std::int64_t>(trustListingsAfter.count()) * 1'000'000;
    const bool fineStamps = st.st_mtim.tv_nsec != 0 && st.st_ctim.tv_nsec != 0;
    return fineStamps ? std::min(full, kFineStampWait) : full;
  }

  bool unchangedSince(const Listing& listing, const struct stat& st) const {
    const auto nanos = [](const timespec& t) {
      return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    const auto same = [&](const timespec& a, const timespec& b) { return nanos(a) == nanos(b); };
    const std::int64_t lastChange = std::max(nanos(st.st_mtim), nanos(st.st_ctim));
    return listing.device == st.st_dev && listing.inode == st.st_ino &&
           same(listing.modified, st.st_mtim) && same(listing.changed, st.st_ctim) &&
           nanos(listing.listedAt) - lastChange > trustAfterNanos(st);
  }

  std::optional<std::string> lookup(const std::string& dir, const std::string& dosName) {
    const DosNameView* v = view(dir);
    if (v == nullptr) return std::nullopt;
    return v->hostNameOf(dosName);
  }

  // The host name a DOS name already has in the directory's view, listed or not, when that
  // entry is still there as `wanted` says (a directory, or anything). A name keeps its DOS name
  // for as long as it exists, so the directory need not be listed again to find it: a busy
  // directory such as /tmp on the way to the current one changes all the time.
  std::optional<std::string> known(const std::string& dir, const std::string& dosName,
                                   bool directory) {
    const auto v = views.find(dir);
    if (v == views.end()) return std::nullopt;
    const std::optional<std::string> host = v->second.hostNameOf(dosName);
    if (!host) return std::nullopt;
    struct stat st {};
    const std::string path = joinPath(dir, *host);
    const bool there = directory ? ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
                                 : ::lstat(path.c_str(), &st) == 0;
    return there ? host : std::nullopt;
  }

  // The DOS name of a host entry, also in a directory that cannot be listed. A name that is
  // its own DOS name and not taken in the view gets it without a listing: the directories
  // above the current one are named so, and only one whose name needs an alias has its
  // directory listed for it. Of two names equal but for case, the one named first keeps the
  // name, as it would once its directory is listed.
  std::string dosNameIn(const std::string& dir, const std::string& host) {
    const DosNameView& named = views[dir];
    if (const std::optional<std::string> shown = named.dosNameOf(host)) return *shown;
    const std::optional<std::string> own = ownDosName(host);
    if (!own || named.hostNameOf(*own)) view(dir);
    DosNameView& v = views[dir];
    if (!v.dosNameOf(host)) v.name({host});
    return *v.dosNameOf(host);
  }

  // Follows directory names: "." stays, ".." goes up but never above the drive's root, other
  // names are looked up through the name view.
  DosStatus walk(const Drive& drive, std::vector<std::string>& at,
                 const std::vector<std::string_view>& parts, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::string_view part = parts[i];
      if (part == ".") continue;
      if (part == "..") {
        if (!at.empty()) at.pop_back();
        continue;
      }
      const std::optional<std::string> name = askedDosName(part);
      if (!name) return {kDosPathNotFound};
      const std::string dir = hostDir(drive, at);
      std::optional<std::string> host = known(dir, *name, true);
      if (!host) {
        host = lookup(dir, *name);
        if (!host || !isDirectory(joinPath(dir, *host))) return {kDosPathNotFound};
      }
      at.push_back(*host);
    }
    return {};
  }

  DosResult<Location> resolveDirectory(std::string_view path) {
    const DosPath parsed = parsePath(path, currentDrive);
    const DosResult<Drive*> drive = readyDrive(parsed.drive, kDosPathNotFound);
    if (!drive.ok()) return {{}, drive.error};
    Location location{parsed.drive,
                      parsed.fromRoot ? std::vector<std::string>{} : drive.value->current};
    const DosStatus walked = walk(*drive.value, location.dirs, parsed.parts, parsed.parts.size());
    if (!walked.ok()) return {{}, walked.error};
    return {std::move(location), kDosOk};
  }

  DosResult<Entry> resolveEntry(std::string_view path) {
    const DosPath parsed = parsePath(path, currentDrive);
    const DosResult<Drive*> drive = readyDrive(parsed.drive, kDosPathNotFound);
    if (!drive.ok()) return {{}, drive.error};
    if (parsed.parts.empty() || parsed.endsInSeparator) return {{}, kDosFileNotFound};
    const std::string_view last = parsed.parts.back();
    if (last == "." || last == "..") return {{}, kDosAccessDenied};  // a directory
    std::vector<std::string> dirs =
        parsed.fromRoot ? std::vector<std::string>{} : drive.value->current;
    const DosStatus walked = walk(*drive.value, dirs, parsed.parts, parsed.parts.size() - 1);
    if (!walked.ok()) return {{}, walked.error};
    const std::optional<std::string> name = askedDosName(last);
    if (!name) return {{}, kDosPathNotFound};
    Entry entry{hostDir(*drive.value, dirs), *name, std::nullopt};
    entry.host = known(entry.dir, *name, false);
    if (!entry.host) entry.host = lookup(entry.dir, *name);
    return {std::move(entry), kDosOk};
  }

  // A file the program made gets the upper-case name it asked for.
  void noteCreated(const Entry& entry) {
    DosNameView& v = views[entry.dir];
    if (!v.hostNameOf(entry.dosName)) v.add(entry.dosName, entry.dosName);
  }

  std::optional<int> freeHandle() const {
    for (int h = kFirstHandle; h < kHandleLimit; ++h)
      if (handles.count(h) == 0) return h;
    return std::nullopt;
  }

  OpenFile* handle(int number) {
    const auto it = handles.find(number);
    return it == handles.end() ? nullptr : &it->second;
  }

  DosResult<int> openEntry(std::string_view path, int flags, bool create) {
    const std::optional<int> number = freeHandle();
    if (!number) return {0, kDosTooManyOpenFiles};
    const DosResult<Entry> entry = resolveEntry(path);
    if (!entry.ok()) return {0, entry.error};
    if (entry.value.host) {
      struct stat st {};
      const bool present = stat(entry.value.path().c_str(), &st) == 0;
      if (present && S_ISDIR(st.st_mode)) return {0, kDosAccessDenied};
      // Pipes, devices and dangling links are not files to DOS.
      if (!present || !S_ISREG(st.st_mode))
        return {0, create ? kDosAccessDenied : kDosFileNotFound};
    } else if (!create) {
      return {0, kDosFileNotFound};
    }
    const DosResult<int> fd = openRegular(entry.value.path(), flags);
    if (!fd.ok()) return {0, fd.error};
    if (create) {
      if (!entry.value.host) noteCreated(entry.value);
      setStamp(fd.value, stampNow());
    }
    const OpenMode mode = (flags & O_ACCMODE) == O_RDONLY   ? OpenMode::kRead
                          : (flags & O_ACCMODE) == O_WRONLY ? OpenMode::kWrite
                                                            : OpenMode::kReadWrite;
    handles[*number] = {fd.value, mode};
    return {*number, kDosOk};
  }

  using Fill = std::function<DosStatus(const std::string& old, SafeReplacement& replacement)>;

  // The safe replacement of the file a DOS path names (of the target of a symbolic link).
  DosStatus replace(std::string_view path, bool mustExist,
                    const std::optional<ReplacementFault>& fault,
                    const std::function<void(const std::string&)>& watch, const Fill& fill) {
    const DosResult<Entry> entry = resolveEntry(path);
    if (!entry.ok()) return {entry.error};
    if (!entry.value.host && mustExist) return {kDosFileNotFound};
    std::string target = entry.value.path();
    struct stat old {};
    const bool existed = entry.value.host.has_value();
    bool linked = false;
    if (existed) {
      if (lstat(target.c_str(), &old) != 0) return {dosErrorOf(errno, kDosFileNotFound)};
      // Only a link is followed to the file it names, which is replaced in its own directory:
      // a file in the directory the path leads to is replaced there, whatever the way.
      linked = S_ISLNK(old.st_mode);
      if (linked) {
        char* real = realpath(target.c_str(), nullptr);
        if (real == nullptr) return {dosErrorOf(errno, kDosFileNotFound)};
        target = real;
        std::free(real);
        if (stat(target.c_str(), &old) != 0) return {dosErrorOf(errno, kDosFileNotFound)};
      }
      if (!S_ISREG(old.st_mode)) return {kDosAccessDenied};
      // A file the user may not write stays as it is, although its directory would let a
      // rename replace it.
      if (access(target.c_str(), W_OK) != 0 && errno != ETXTBSY) return {kDosAccessDenied};
    }
    // The stale temporary files of the directory are among the names of its view, which the
    // file box has mostly just brought up to date: no listing of its own.
    bool staleRemoved = false;
    if (!linked) {
      if (DosNameView* v = view(entry.value.dir, true)) {
        std::vector<std::string> temporary;
        for (const auto& [dos, host] : v->byDosName())
          if (host.starts_with(kReplacementPrefix)) temporary.push_back(host);
        for (const std::string& removed : removeStaleReplacements(entry.value.dir, temporary))
          v->remove(removed);
        staleRemoved = true;
      }
    }
    SafeReplacement replacement(fault, watch);
    if (const int error = replacement.begin(target, staleRemoved)) return statusOf(error);
    if (const DosStatus filled = fill(target, replacement); !filled.ok()) return filled;
    if (const int error = replacement.place(existed ? &old : nullptr, stampNow()))
      return statusOf(error);
    if (!existed) noteCreated(entry.value);
    return {};
  }
};

// ---------------------------------------------------------------------------------------------

HostDisk::HostDisk(std::vector<DriveMapping> drives, std::string startDirectory,
                   std::function<LocalMicros()> dosNow)
    : impl_(std::make_unique<Impl>()) {
  impl_->dosNow = std::move(dosNow);
  for (int removable = 0; removable < kDriveC; ++removable) {
    impl_->drives[removable].exists = true;
    impl_->drives[removable].removable = true;
  }
  for (const DriveMapping& mapping : drives) {
    const char letter = dosUpper(mapping.letter);
    if (letter < 'C' || letter > 'Z' || mapping.hostRoot.empty()) continue;
    Drive& drive = impl_->drives[letter - 'A'];
    if (drive.exists) continue;  // the first mapping of a letter holds
    drive.exists = true;
    drive.root = absolutePath(mapping.hostRoot);
  }
  impl_->startDirectory = absolutePath(startDirectory);
  Drive& c = impl_->drives[kDriveC];
  if (c.exists) c.current = componentsBelow(c.root, impl_->startDirectory);
  // The start directory's listing, which the file box shows next, also finds the temporary
  // files of writers that are gone.
  if (DosNameView* start = impl_->view(impl_->startDirectory)) {
    std::vector<std::string> temporary;
    for (const auto& [dos, host] : start->byDosName())
      if (host.starts_with(kReplacementPrefix)) temporary.push_back(host);
    for (const std::string& removed : removeStaleReplacements(impl_->startDirectory, temporary))
      start->remove(removed);
  }
}

HostDisk::~HostDisk() {
  closeAll();
}

std::vector<DriveMapping> HostDisk::drivesFromEnvironment() {
  std::vector<DriveMapping> drives{{'C', "/"}};
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    const std::string variable = std::string("VELLOBOX_DRIVE_") + letter;
    const char* value = std::getenv(variable.c_str());
    if (value != nullptr && *value != '\0') drives.push_back({letter, value});
  }
  return drives;
}

int HostDisk::selectDisk(int drive) {
  if (drive >= 0 && drive < kDriveLetters && impl_->drives[drive].exists)
    impl_->currentDrive = drive;
  int last = 0;
  for (int d = 0; d < kDriveLetters; ++d)
    if (impl_->drives[d].exists) last = d;
  return std::max(5, last + 2);
}

int HostDisk::currentDrive() {
  return impl_->currentDrive;
}

DosResult<std::string> HostDisk::currentDirectory(int drive) {
  const int index = drive == 0 ? impl_->currentDrive : drive - 1;
  const DosResult<Drive*> ready = impl_->readyDrive(index, kDosInvalidDrive);
  if (!ready.ok()) return {{}, ready.error};
  std::string shown;
  std::string at = ready.value->root;
  for (const std::string& dir : ready.value->current) {
    if (!shown.empty()) shown += '\\';
    shown += impl_->dosNameIn(at, dir);
    at = joinPath(at, dir);
  }
  return {shown, kDosOk};
}

DosStatus HostDisk::changeDirectory(std::string_view path) {
  if (path.empty()) return {kDosPathNotFound};
  DosResult<Location> location = impl_->resolveDirectory(path);
  if (!location.ok()) return {location.error};
  Drive& drive = impl_->drives[location.value.drive];
  // A directory that cannot be listed could show no names and be left by none.
  if (access(Impl::hostDir(drive, location.value.dirs).c_str(), R_OK | X_OK) != 0)
    return {kDosAccessDenied};
  drive.current = std::move(location.value.dirs);
  return {};
}

DosResult<DiskSpace> HostDisk::freeSpace(int drive) {
  const int index = drive == 0 ? impl_->currentDrive : drive - 1;
  const DosResult<Drive*> ready = impl_->readyDrive(index, kDosInvalidDrive);
  if (!ready.ok()) return {{}, ready.error};
  // The file system of the current directory is the one a save there would fill.
  struct statvfs fs {};
  if (statvfs(Impl::hostDir(*ready.value, ready.value->current).c_str(), &fs) != 0 &&
      statvfs(ready.value->root.c_str(), &fs) != 0)
    return {{}, kDosNotReady};
  const std::uint64_t unit = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
  return {{static_cast<std::uint64_t>(fs.f_bavail) * unit,
           static_cast<std::uint64_t>(fs.f_blocks) * unit},
          kDosOk};
}

DosResult<FindEntry> HostDisk::findFirst(std::string_view pattern, std::uint8_t attributes) {
  impl_->candidates.clear();
  impl_->nextCandidate = 0;
  impl_->searchAttributes = attributes;
  const auto [directory, namePattern] = splitPattern(pattern);
  const DosResult<Location> location = impl_->resolveDirectory(directory);
  if (!location.ok()) return {{}, location.error};
  const std::string dir = Impl::hostDir(impl_->drives[location.value.drive], location.value.dirs);
  const DosNameView* view = impl_->view(dir);
  if (view == nullptr) return {{}, kDosPathNotFound};
  const std::optional<std::string> wanted = fcbForm(namePattern);
  if (!wanted) return {{}, kDosFileNotFound};
  for (const auto& [dosName, host] : view->byDosName())
    if (fcbMatch(*wanted, *fcbForm(dosName)))
      impl_->candidates.push_back({dosName, joinPath(dir, host), host.front() == '.'});
  const DosResult<FindEntry> first = findNext();
  if (first.error == kDosNoMoreFiles) return {{}, kDosFileNotFound};
  return first;
}

DosResult<FindEntry> HostDisk::findNext() {
  while (impl_->nextCandidate < impl_->candidates.size()) {
    const Impl::Candidate& candidate = impl_->candidates[impl_->nextCandidate++];
    struct stat st {};
    if (stat(candidate.path.c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    std::uint8_t found = 0;
    if (S_ISDIR(st.st_mode))
      found |= kAttrDirectory;
    else if (access(candidate.path.c_str(), W_OK) != 0)
      found |= kAttrReadOnly;
    if (candidate.hidden) found |= kAttrHidden;
    if ((found & kFindableBits & ~impl_->searchAttributes) != 0) continue;
    const FileStamp stamp = packStamp(localMicrosOf(st.st_mtim));
    return {
        {candidate.dosName, found, S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size),
         stamp.date, stamp.time},
        kDosOk};
  }
  return {{}, kDosNoMoreFiles};
}

DosResult<int> HostDisk::createFile(std::string_view path) {
  return impl_->openEntry(path, O_RDWR | O_CREAT | O_TRUNC, true);
}

DosResult<int> HostDisk::openFile(std::string_view path, OpenMode mode) {
  int flags = O_RDONLY;
  if (mode == OpenMode::kWrite) flags = O_WRONLY;
  if (mode == OpenMode::kReadWrite) flags = O_RDWR;
  return impl_->openEntry(path, flags, false);
}

DosResult<std::string> HostDisk::readFile(int handle, std::size_t count) {
  const HostWait waiting;
  const OpenFile* file = impl_->handle(handle);
  if (file == nullptr) return {{}, kDosInvalidHandle};
  if (file->mode == OpenMode::kWrite) return {{}, kDosAccessDenied};
  std::string bytes;
  while (bytes.size() < count) {
    const std::size_t had = bytes.size();
    const std::size_t want = std::min(count - had, kChunk);
    bytes.resize(had + want);
    const ssize_t n = read(file->fd, bytes.data() + had, want);
    if (n < 0 && errno == EINTR) {
      bytes.resize(had);
      continue;
    }
    if (n < 0) return {{}, kDosReadFault};
    bytes.resize(had + static_cast<std::size_t>(n));
    if (n == 0) break;
  }
  return {std::move(bytes), kDosOk};
}

DosResult<std::size_t> HostDisk::writeFile(int handle, std::string_view bytes) {
  const OpenFile* file = impl_->handle(handle);
  if (file == nullptr) return {0, kDosInvalidHandle};
  if (file->mode == OpenMode::kRead) return {0, kDosAccessDenied};
  std::size_t done = 0;
  // A short write is an error here: DOS would report it as success with fewer bytes.
  const int failed = writeAll(file->fd, bytes, &done);
  if (done > 0) setStamp(file->fd, impl_->stampNow());
  return {done, failed == 0 ? kDosOk : dosErrorOf(failed, kDosWriteFault)};
}

DosResult<std::int64_t> HostDisk::seekFile(int handle, std::int64_t offset, SeekFrom from) {
  const OpenFile* file = impl_->handle(handle);
  if (file == nullptr) return {0, kDosInvalidHandle};
  int whence = SEEK_SET;
  if (from == SeekFrom::kCurrent) whence = SEEK_CUR;
  if (from == SeekFrom::kEnd) whence = SEEK_END;
  const off_t at = lseek(file->fd, static_cast<off_t>(offset), whence);
  if (at < 0) return {0, kDosGeneralFailure};
  return {static_cast<std::int64_t>(at), kDosOk};
}

DosStatus HostDisk::closeFile(int handle) {
  const auto it = impl_->handles.find(handle);
  if (it == impl_->handles.end()) return {kDosInvalidHandle};
  const int fd = it->second.fd;
  impl_->handles.erase(it);
  if (close(fd) != 0 && errno != EINTR) return {dosErrorOf(errno, kDosWriteFault)};
  return {};
}

void HostDisk::closeAll() {
  for (const auto& [number, file] : impl_->handles) close(file.fd);
  impl_->handles.clear();
}

DosStatus HostDisk::deleteFile(std::string_view path) {
  const DosResult<Entry> entry = impl_->resolveEntry(path);
  if (!entry.ok()) return {entry.error};
  if (!entry.value.host) return {kDosFileNotFound};
  const std::string host = entry.value.path();
  struct stat st {};
  if (stat(host.c_str(), &st) != 0) return {kDosFileNotFound};
  if (S_ISDIR(st.st_mode)) return {kDosAccessDenied};
  if (!S_ISREG(st.st_mode)) return {kDosFileNotFound};
  if (unlink(host.c_str()) != 0) return {dosErrorOf(errno, kDosAccessDenied)};
  impl_->views[entry.value.dir].remove(*entry.value.host);
  return {};
}

DosResult<FileStamp> HostDisk::fileStamp(int handle) {
  const OpenFile* file = impl_->handle(handle);
  if (file == nullptr) return {{}, kDosInvalidHandle};
  struct stat st {};
  if (fstat(file->fd, &st) != 0) return {{}, kDosGeneralFailure};
  return {packStamp(localMicrosOf(st.st_mtim)), kDosOk};
}

DosStatus HostDisk::replaceFile(std::string_view path, std::string_view contents) {
  return impl_->replace(path, false, fault_, watch_,
                        [contents](const std::string&, SafeReplacement& replacement) {
                          return statusOf(replacement.put(contents));
                        });
}

DosStatus HostDisk::patchFile(std::string_view path, std::int64_t offset, std::string_view bytes) {
  // The copy is streamed, so the file is never held in memory; it may be running, which is
  // why it is replaced rather than written in place.
  const auto copy = [offset, bytes](const std::string& old, SafeReplacement& replacement) {
    const int fd = open(old.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return DosStatus{dosErrorOf(errno, kDosReadFault)};
    struct stat st {};
    const std::int64_t length = static_cast<std::int64_t>(bytes.size());
    if (fstat(fd, &st) != 0 || offset < 0 || offset > st.st_size || length > st.st_size - offset) {
      close(fd);
      return DosStatus{kDosGeneralFailure};
    }
    std::string chunk(kChunk, '\0');
    std::int64_t at = 0;
    DosStatus status;
    while (status.ok()) {
      const ssize_t n = read(fd, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        status = {kDosReadFault};
        break;
      }
      if (n == 0) break;
      const std::int64_t from = std::max(at, offset);
      const std::int64_t to = std::min(at + n, offset + length);
      if (from < to)
        std::copy(bytes.begin() + (from - offset), bytes.begin() + (to - offset),
                  chunk.begin() + (from - at));
      status =
          statusOf(replacement.put(std::string_view(chunk.data(), static_cast<std::size_t>(n))));
      at += n;
    }
    close(fd);
    // A file that changed length while it was copied would not get the patch it was meant to.
    if (status.ok() && at != st.st_size) status = {kDosReadFault};
    return status;
  };
  return impl_->replace(path, true, fault_, watch_, copy);
}

std::optional<std::string> HostDisk::hostPath(std::string_view dosPath) {
  const DosPath parsed = parsePath(dosPath, impl_->currentDrive);
  const bool namesDirectory = parsed.parts.empty() || parsed.endsInSeparator ||
                              parsed.parts.back() == "." || parsed.parts.back() == "..";
  if (namesDirectory) {
    const DosResult<Location> location = impl_->resolveDirectory(dosPath);
    if (!location.ok()) return std::nullopt;
    return Impl::hostDir(impl_->drives[location.value.drive], location.value.dirs);
  }
  const DosResult<Entry> entry = impl_->resolveEntry(dosPath);
  if (!entry.ok()) return std::nullopt;
  return entry.value.path();
}

DosResult<std::string> HostDisk::dosPathOf(std::string_view hostPath) {
  if (hostPath.empty()) return {{}, kDosPathNotFound};
  const std::string path = hostPath.front() == '/'
                               ? std::string(hostPath)
                               : joinPath(impl_->startDirectory, std::string(hostPath));
  // A directory is given as the place it is (a drive's root as C:\); any other last name is
  // looked up in its directory as it stands, so that a link there keeps its own name.
  std::string name;
  std::string dir = path;
  if (hostPath.back() != '/' && !isDirectory(path)) {
    PathSplit split = splitLastName(path);
    name = std::move(split.name);
    dir = std::move(split.directory);
  }
  const std::optional<std::string> real = realPath(dir);
  if (!real || !isDirectory(*real)) return {{}, kDosPathNotFound};

  // The drive whose root holds the directory; of two that both do, the one mapped deeper.
  int drive = -1;
  std::vector<std::string> below;
  std::size_t rootLength = 0;
  for (int d = kDriveC; d < kDriveLetters; ++d) {
    const Drive& candidate = impl_->drives[d];
    if (!candidate.exists || !isDirectory(candidate.root)) continue;
    const std::optional<std::string> root = realPath(candidate.root);
    if (!root) continue;
    std::optional<std::vector<std::string>> names = namesBelow(*root, *real);
    if (!names) continue;
    if (drive >= 0 && root->size() <= rootLength) continue;
    drive = d;
    rootLength = root->size();
    below = std::move(*names);
  }
  if (drive < 0) return {{}, kDosPathNotFound};

  std::string shown = std::string(1, static_cast<char>('A' + drive)) + ":";
  std::string at = impl_->drives[drive].root;
  for (const std::string& part : below) {
    shown += '\\' + impl_->dosNameIn(at, part);
    at = joinPath(at, part);
  }
  if (!name.empty()) {
    struct stat st {};
    const bool exists = lstat(joinPath(at, name).c_str(), &st) == 0;
    shown += '\\' + (exists ? impl_->dosNameIn(at, name) : dosUpper(name));
  } else if (below.empty()) {
    shown += '\\';
  }
  return {shown, kDosOk};
}

std::string HostDisk::commandArgument(std::string_view argument) {
  std::string given(argument);
  if (argument.empty()) return given;
  if (argument.find('/') == std::string_view::npos) {
    struct stat st {};
    const std::string path = joinPath(impl_->startDirectory, given);
    if (lstat(path.c_str(), &st) != 0) return given;
  }
  const DosResult<std::string> dos = dosPathOf(argument);
  return dos.ok() ? dos.value : given;
}

void HostDisk::trustListingsAfter(std::chrono::milliseconds wait) {
  impl_->trustListingsAfter = wait;
}

int HostDisk::listingsOf(const std::string& hostDirectory) const {
  const auto it = impl_->timesListed.find(hostDirectory);
  return it == impl_->timesListed.end() ? 0 : it->second;
}

void HostDisk::failReplacementAfter(std::optional<std::size_t> bytes) {
  if (bytes)
    fault_ =
        ReplacementFault{ReplacementFault::At::kWrite, ReplacementFault::Kind::kIoError, *bytes};
  else
    fault_.reset();
}

}  // namespace platform

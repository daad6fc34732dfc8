#include "platform/host/safe_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/host/host_paths.h"
#include "platform/host/host_wait.h"
#include "platform/host/temp_file_slot.h"
#include "platform/host/write_all.h"

namespace platform {

namespace {

std::string joinPath(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

mode_t newFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// The process id in the name of a temporary file of the safe replacement, or 0 when the name
// has not that form.
pid_t replacementWriter(std::string_view name) {
  if (!name.starts_with(kReplacementPrefix)) return 0;
  name.remove_prefix(kReplacementPrefix.size());
  const auto dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || name.size() != dash + 7) return 0;
  pid_t pid = 0;
  for (const char c : name.substr(0, dash)) {
    if (c < '0' || c > '9' || pid > 100'000'000) return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

}  // namespace

// One whose writer is alive, this process included, may be about to take its file's place.
// Only the names of that form are kept from the listing: a directory may hold many others.
void removeStaleReplacements(const std::string& directory) {
  DIR* d = opendir(directory.c_str());
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(d))
    if (replacementWriter(entry->d_name) > 0) names.emplace_back(entry->d_name);
  closedir(d);
  removeStaleReplacements(directory, names);
}

std::vector<std::string> removeStaleReplacements(const std::string& directory,
                                                 const std::vector<std::string>& names) {
  std::vector<std::string> removed;
  for (const std::string& name : names) {
    const pid_t writer = replacementWriter(name);
    if (writer <= 0 || writer == getpid()) continue;
    if (kill(writer, 0) == 0 || errno != ESRCH) continue;
    const std::string path = joinPath(directory, name);
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(path.c_str()) == 0)
      removed.push_back(name);
  }
  return removed;
}

SafeReplacement::SafeReplacement(std::optional<ReplacementFault> fault,
                                 std::function<void(const std::string&)> watch)
    : fault_(fault), watch_(std::move(watch)) {}

SafeReplacement::~SafeReplacement() {
  if (fd_ >= 0) close(fd_);
  if (!path_.empty() && !placed_) unlink(path_.c_str());
  temp_file_slot::release(slot_);
}

int SafeReplacement::begin(const std::string& target, bool staleRemoved) {
  target_ = target;
  const std::string dir = splitLastName(target).directory;
  if (!staleRemoved) removeStaleReplacements(dir);
  std::string name =
      joinPath(dir, std::string(kReplacementPrefix) + std::to_string(getpid()) + "-XXXXXX");
  if (const int error = injected(ReplacementFault::At::kCreate)) return error;
  // Made in the slot's buffer, so that an end at once removes it from the moment it exists.
  slot_ = temp_file_slot::hold(name);
  fd_ = mkostemp(slot_ != nullptr ? slot_ : name.data(), O_CLOEXEC);
  if (fd_ < 0) return errno;
  path_ = slot_ != nullptr ? slot_ : name;
  return 0;
}

int SafeReplacement::put(std::string_view bytes) {
  const HostWait waiting;
  int fault = 0;
  if (const int error = injected(ReplacementFault::At::kWrite)) {
    const std::size_t room = fault_->afterBytes > written_ ? fault_->afterBytes - written_ : 0;
    if (bytes.size() > room) {
      bytes = bytes.substr(0, room);
      fault = error;
    }
  }
  std::size_t done = 0;
  const int error = writeAll(fd_, bytes, &done);
  written_ += done;
  return error != 0 ? error : fault;
}

int SafeReplacement::place(const struct stat* old, std::optional<timespec> stamp) {
  const HostWait waiting;
  if (old != nullptr && (old->st_uid != geteuid() || old->st_gid != getegid())) {
    // Only possible for a privileged user or a group the user is in; otherwise the new file
    // is the user's own, as a new file would be.
    [[maybe_unused]] const int ignored = fchown(fd_, old->st_uid, old->st_gid);
  }
  if (const int error = injected(ReplacementFault::At::kPermissions)) return error;
  if (fchmod(fd_, old != nullptr ? (old->st_mode & 07777) : newFileMode()) != 0) return errno;
  if (stamp) {
    const timespec times[2] = {{0, UTIME_OMIT}, *stamp};
    futimens(fd_, times);
  }
  if (const int error = injected(ReplacementFault::At::kFlush)) return error;
  if (fsync(fd_) != 0) return errno;
  const int fd = std::exchange(fd_, -1);
  // A file system may report a failed write only when the file is closed.
  if (close(fd) != 0 && errno != EINTR) return errno;
  if (const int error = injected(ReplacementFault::At::kClose)) return error;
  if (watch_) watch_(path_);
  if (const int error = injected(ReplacementFault::At::kRename)) return error;
  if (rename(path_.c_str(), target_.c_str()) != 0) return errno;
  placed_ = true;
  temp_file_slot::release(std::exchange(slot_, nullptr));
  return flushDirectory();
}

// The rename itself reaches the disk with the directory. A directory that cannot be opened (one
// the user may enter and write but not list) or whose file system has no flush for directories
// is taken as it is.
int SafeReplacement::flushDirectory() const {
  const int fd = open(splitLastName(target_).directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int error = injected(ReplacementFault::At::kDirectoryFlush);
  if (error == 0 && fsync(fd) != 0) error = errno;
  close(fd);
  if (error == EINVAL || error == EOPNOTSUPP) return 0;
  return error;
}

// The host error a test has put at this point, or 0.
int SafeReplacement::injected(ReplacementFault::At at) const {
  if (!fault_ || fault_->at != at) return 0;
  return fault_->kind == ReplacementFault::Kind::kDiskFull ? ENOSPC : EIO;
}

bool replaceHostFile(const std::string& path, std::string_view contents, std::string& error) {
  std::string target = path;
  struct stat old {};
  bool existed = false;
  if (char* real = realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
    if (stat(target.c_str(), &old) != 0) {
      error = std::strerror(errno);
      return false;
    }
    // A device or a directory is never renamed over.
    if (!S_ISREG(old.st_mode)) {
      error = "not a regular file";
      return false;
    }
    existed = true;
  }
  SafeReplacement replacement;
  int failed = replacement.begin(target);
  if (failed == 0) failed = replacement.put(contents);
  if (failed == 0) failed = replacement.place(existed ? &old : nullptr, std::nullopt);
  if (failed != 0) error = std::strerror(failed);
  return failed == 0;
}

}  // namespace platform

#include "platform/host/directory_watch.h"

#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

namespace platform {

namespace {

constexpr std::uint32_t kNamesComeOrGo = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;
constexpr std::uint32_t kDirectoryGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;
// A busy directory whose changes pile up while it is not looked at is listed again instead.
constexpr std::size_t kMostChanges = 4096;

}  // namespace

// A network's server, a FUSE program or the layers below an overlay may change a directory
// behind this kernel's back.
bool DirectoryWatch::changesPassThisKernel(const std::string& dir) {
  struct statfs fs {};
  if (statfs(dir.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
    case 0xF2F52010:  // f2fs
      return true;
    default:
      return false;
  }
}

DirectoryWatch::~DirectoryWatch() {
  if (fd_ >= 0) close(fd_);
}

bool DirectoryWatch::begin(const std::string& dir, dev_t device, ino_t inode) {
  if (const auto it = watches_.find(dir); it != watches_.end()) {
    if (!it->second.lost && it->second.device == device && it->second.inode == inode) return true;
    end(dir);
  }
  if (unavailable_ || !changesPassThisKernel(dir)) return false;
  if (fd_ < 0) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
      unavailable_ = true;
      return false;
    }
  }
  if (watches_.size() >= kMostDirectories) {
    const auto oldest = std::min_element(
        watches_.begin(), watches_.end(),
        [](const auto& a, const auto& b) { return a.second.begun < b.second.begun; });
    end(oldest->first);
  }
  const int descriptor = inotify_add_watch(
      fd_, dir.c_str(), kNamesComeOrGo | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
  if (descriptor < 0) return false;
  // The kernel watches a directory once, whatever the path: one reached by two paths is left to
  // the first.
  if (byDescriptor(descriptor) != nullptr) return false;
  watches_[dir] = Watch{descriptor, device, inode, ++begun_, false, {}};
  return true;
}

bool DirectoryWatch::holds(const std::string& dir, dev_t device, ino_t inode) {
  if (!watching(dir)) return false;
  read();
  const auto it = watches_.find(dir);
  return it != watches_.end() && !it->second.lost && it->second.device == device &&
         it->second.inode == inode;
}

DirectoryWatch::Changes DirectoryWatch::take(const std::string& dir) {
  const auto it = watches_.find(dir);
  if (it == watches_.end()) return {};
  return std::exchange(it->second.changes, Changes{});
}

void DirectoryWatch::end(const std::string& dir) {
  const auto it = watches_.find(dir);
  if (it == watches_.end()) return;
  // A watch the kernel has ended already is refused, which does no harm.
  inotify_rm_watch(fd_, it->second.descriptor);
  watches_.erase(it);
}

// Every change waiting in the kernel's queue, each put with its directory.
void DirectoryWatch::read() {
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    if (got <= 0) {
      // A queue that cannot be read tells nothing more.
      for (auto& [dir, watch] : watches_) watch.lost = true;
      return;
    }
    for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(got);) {
      inotify_event event{};
      std::copy_n(buffer + at, sizeof event, reinterpret_cast<char*>(&event));
      const char* name = buffer + at + sizeof event;
      at += sizeof event + event.len;
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        for (auto& [dir, watch] : watches_) watch.lost = true;
        continue;
      }
      Watch* watch = byDescriptor(event.wd);
      if (watch == nullptr || watch->lost) continue;
      if ((event.mask & kDirectoryGone) != 0) {
        watch->lost = true;
        watch->changes.clear();
        continue;
      }
      if ((event.mask & kNamesComeOrGo) == 0 || event.len == 0) continue;
      watch->changes[std::string(name)] = (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0;
      if (watch->changes.size() > kMostChanges) {
        watch->lost = true;
        watch->changes.clear();
      }
    }
    // A read that left room for one more change of the longest name took all there were.
    if (static_cast<std::size_t>(got) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buffer)
      return;
  }
}

DirectoryWatch::Watch* DirectoryWatch::byDescriptor(int descriptor) {
  for (auto& [dir, watch] : watches_)
    if (watch.descriptor == descriptor) return &watch;
  return nullptr;
}

}  // namespace platform

// The names that come and go in the few directories the program writes to, as the kernel
// reports them (inotify), so that the view of such a directory stays exact without a listing
// after each change: the program's own replacement of a file changes the directory's stamps as
// any other program's change would, and the stamps alone would have it listed again at once.
// The kernel queues a change before the call that made it returns, so whatever another program
// has done by the time a view is asked for is among the changes taken then.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

namespace platform {

class DirectoryWatch {
 public:
  // Names that came (true) or went (false) since the last take; the last change of a name
  // decides.
  using Changes = std::map<std::string, bool>;

  DirectoryWatch() = default;
  ~DirectoryWatch();
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // Begins to watch the directory that `dir` leads to, found as `device` and `inode` just
  // before, unless it is watched already; the oldest of the directories watched is given up
  // for it once kMostDirectories are. True only on a file system whose every change passes
  // through this kernel (not a network's, a FUSE program's or an overlay's), so that no change
  // can be missed, and only where the kernel gives a watch.
  bool begin(const std::string& dir, dev_t device, ino_t inode);
  // Whether `dir` is watched and still leads to the directory watched, with no change lost
  // since the watch began (the kernel's queue full, the directory removed or moved). Takes the
  // changes waiting first.
  bool holds(const std::string& dir, dev_t device, ino_t inode);
  bool watching(const std::string& dir) const { return watches_.count(dir) != 0; }
  // The changes of `dir` taken so far, handed over.
  Changes take(const std::string& dir);
  void end(const std::string& dir);

  // Whether every change of `dir`'s file system goes through this kernel, which reports it.
  static bool changesPassThisKernel(const std::string& dir);

  static constexpr std::size_t kMostDirectories = 4;

 private:
  struct Watch {
    int descriptor = -1;
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t begun = 0;  // the order the watches began in
    bool lost = false;
    Changes changes;
  };

  void read();
  Watch* byDescriptor(int descriptor);

  int fd_ = -1;
  bool unavailable_ = false;  // the kernel gave no instance: not asked again
  std::uint64_t begun_ = 0;
  std::map<std::string, Watch> watches_;
};

}  // namespace platform

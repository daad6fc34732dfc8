// The moments the program waits in the host (for a key, a disk, a port, a printout command): the
// program's own state stands still then, so that a signal handler that ends the program at once
// may read the cards and keep them.
#pragma once

#include <signal.h>

namespace platform {

class HostWait {
 public:
  HostWait() { depth() = depth() + 1; }
  ~HostWait() { depth() = depth() - 1; }
  HostWait(const HostWait&) = delete;
  HostWait& operator=(const HostWait&) = delete;

  // Whether the program waits in the host now. Async-signal-safe.
  static bool now() { return depth() > 0; }

 private:
  // Only the program's own thread waits here; the screen keeper's thread never does.
  static volatile sig_atomic_t& depth() {
    static volatile sig_atomic_t waiting = 0;
    return waiting;
  }
};

}  // namespace platform

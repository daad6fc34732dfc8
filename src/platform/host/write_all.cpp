/*
 * Loops over write, resuming after each short count until the buffer is drained or a call fails.
 */
#include "platform/host/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

int writeAll(int fd, std::string_view bytes, std::size_t* written) {
  const int savedErrno = errno;
  std::size_t done = 0;
  int error = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A zero count sets no errno and retrying it could spin forever, so it ends the loop too.
    error = n < 0 ? errno : EIO;
    break;
  }
  if (written != nullptr) *written = done;
  errno = savedErrno;
  return error;
}

}  // namespace platform

/*
 * Reads a whole regular file into memory and writes bytes to the standard streams. Failures come
 * back through the return value, with a reason in the caller's string, which success leaves
 * untouched. Standard error is the exception: its failures are dropped.
 */
#include "platform/host/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/write_all.h"

namespace platform {

namespace {

std::string reason(int error) {
  return std::strerror(error);
}

}  // namespace

std::optional<std::string> readHostFile(const std::string& path, std::string& error) {
  // Opened without waiting: a FIFO would wait for a writer for good before the check below.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = reason(errno);
    return std::nullopt;
  }
  struct stat st {};
  // The check is made on the open descriptor, so the file judged is the very one read, even if the
  // path is renamed meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = fstat(fd, &st) != 0   ? reason(errno)
            : S_ISDIR(st.st_mode) ? reason(EISDIR)
                                  : "not a regular file";
    close(fd);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  while (true) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = reason(errno);
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    // Tested before appending, so the limit holds even for a file that grows during the reading;
    // exactly 256 MiB still passes.
    if (bytes.size() + static_cast<std::size_t>(n) > kLargestHostFile) {
      error = "larger than " + std::to_string(kLargestHostFile >> 20) + " MiB";
      close(fd);
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

bool writeStandardOutput(std::string_view bytes, std::string& error) {
  const int failed = writeAll(STDOUT_FILENO, bytes);
  if (failed != 0) error = reason(failed);
  return failed == 0;
}

void writeStandardError(std::string_view text) {
  writeAll(STDERR_FILENO, text);
}

}  // namespace platform

#include "platform/host/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/host_disk.h"
#include "platform/host/host_paths.h"
#include "platform/host/write_all.h"

namespace platform {

namespace {

std::string reason(int error) {
  return std::strerror(error);
}

}  // namespace

std::optional<std::string> readHostFile(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = reason(errno);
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

bool replaceHostFile(const std::string& path, std::string_view contents, std::string& error) {
  std::string target = path;
  struct stat old {};
  bool existed = false;
  if (char* real = realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
    if (stat(target.c_str(), &old) != 0) {
      error = reason(errno);
      return false;
    }
    // A device or a directory is never renamed over.
    if (!S_ISREG(old.st_mode)) {
      error = "not a regular file";
      return false;
    }
    existed = true;
  }
  const std::string directory = splitLastName(target).directory;
  std::string temporary = directory + "/" + std::string(HostDisk::kReplacementPrefix) +
                          std::to_string(getpid()) + "-XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = reason(errno);
    return false;
  }
  const auto fail = [&](int code) {
    error = reason(code);
    close(fd);
    unlink(temporary.c_str());
    return false;
  };
  mode_t mode = old.st_mode & 07777;
  if (!existed) {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (const int failed = writeAll(fd, contents); failed != 0) {
    error = reason(failed);
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  if (fchmod(fd, mode) != 0) return fail(errno);
  if (fsync(fd) != 0) return fail(errno);
  if (close(fd) != 0) {
    error = reason(errno);
    unlink(temporary.c_str());
    return false;
  }
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    error = reason(errno);
    unlink(temporary.c_str());
    return false;
  }
  // The rename reaches the disk with its directory.
  const int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

}  // namespace platform

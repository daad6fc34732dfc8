// The physical floor of a save, the same steps for the floor in the benchmark's own process and
// for the floor program: `contents` written to a temporary file beside `target`, flushed, closed
// and renamed over it, and the directory flushed, so that the rename is on the disk too, as the
// program's save does.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace bench {

inline bool PhysicalSave(const std::string& contents, const std::filesystem::path& target) {
  const std::filesystem::path directory = target.parent_path();
  const std::string temporary = (directory / ".floor-save.tmp").string();
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
  const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ok = ok && dir >= 0 && ::fsync(dir) == 0;
  if (dir >= 0) ::close(dir);
  return ok;
}

}  // namespace bench

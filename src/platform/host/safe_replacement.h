// The safe replacement of a host file, the one way the program rewrites a file: Save, the
// settings writer and the rescue file through the disk, and the import's --output. The new
// contents go to a temporary file beside the file, reach the disk, and only then take the old
// file's place by a rename; a failure on the way leaves the old file as it was and removes the
// temporary file.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The temporary file is named ".vellobox-<pid>-XXXXXX" after the process that writes it: the
// hidden name keeps the half-written file out of the file box, the process id tells a later run
// whether its writer is still at work.
constexpr std::string_view kReplacementPrefix = ".vellobox-";

// Removes the temporary files in the directory whose writers are gone (a run that was killed
// while it replaced a file).
void removeStaleReplacements(const std::string& directory);
// The same among names of the directory that the caller has listed; answers those removed.
std::vector<std::string> removeStaleReplacements(const std::string& directory,
                                                 const std::vector<std::string>& names);

// Test hook: the replacement fails at one point with a host error.
struct ReplacementFault {
  enum class At {
    kCreate,          // making the temporary file
    kWrite,           // writing the new contents, once `afterBytes` of them are written
    kPermissions,     // giving it the old file's permission bits
    kFlush,           // flushing it to disk
    kClose,           // closing it
    kRename,          // renaming it over the old file
    kDirectoryFlush,  // flushing the directory after the rename
  };
  enum class Kind { kDiskFull, kIoError };
  At at = At::kWrite;
  Kind kind = Kind::kIoError;
  std::size_t afterBytes = 0;
};

// One replacement of one file: begin, put the new contents in as many pieces as come, place.
// Each step answers 0 or the host error that stopped it; after an error only the destructor is
// left, which removes the temporary file. The caller maps the host error to its own message.
class SafeReplacement {
 public:
  // The test hooks: a fault at one point, and a look at the temporary file once it holds the
  // new contents, flushed and closed, just before it takes the old file's place.
  explicit SafeReplacement(std::optional<ReplacementFault> fault = std::nullopt,
                           std::function<void(const std::string&)> watch = {});
  ~SafeReplacement();
  SafeReplacement(const SafeReplacement&) = delete;
  SafeReplacement& operator=(const SafeReplacement&) = delete;

  // Makes the temporary file beside target (a real path, no link), after removing the stale
  // temporary files there: they would stay hidden for good, taking up the space the new file
  // needs.
  // Makes the temporary file beside `target`, after removing the stale ones of its directory
  // unless the caller, which knows its names, has done so.
  int begin(const std::string& target, bool staleRemoved = false);
  // Adds bytes to the new contents.
  int put(std::string_view bytes);
  // Gives the new file the owner and permission bits of the old one (`old`, none for a new
  // file, which gets the bits a new file gets) and the stamp when one is given, makes it
  // durable and renames it over the target. A failure to flush the directory after the rename
  // is reported, although the new contents are then in place.
  int place(const struct stat* old, std::optional<timespec> stamp);

 private:
  int injected(ReplacementFault::At at) const;
  int flushDirectory() const;

  std::optional<ReplacementFault> fault_;
  std::function<void(const std::string&)> watch_;
  std::string target_;
  std::string path_;  // the temporary file's
  int fd_ = -1;
  std::size_t written_ = 0;
  char* slot_ = nullptr;  // where an end at once finds the temporary file
  bool placed_ = false;
};

// The safe replacement of the file at a host path by the whole of `contents`, for the import's
// --output: a symbolic link's target is replaced; a device or a directory is refused. False,
// with the reason, on failure.
bool replaceHostFile(const std::string& path, std::string_view contents, std::string& error);

}  // namespace platform

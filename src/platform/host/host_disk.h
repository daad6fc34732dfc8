// The DOS file services over the host's file system: the drive table, a current directory per
// drive, the 8.3 names of host directories (platform/host/dos_names.h), attributes, handles,
// stamps, free space, the safe replacement, and the DOS form of the host paths a user types.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/dos_clock.h"
#include "platform/host/safe_replacement.h"
#include "platform/machine.h"

namespace platform {

struct DriveMapping {
  char letter = 'C';     // 'C' to 'Z'; A: and B: are always removable drives with no disk
  std::string hostRoot;  // the host directory that is the drive's root
};

class HostDisk : public Disk {
 public:
  // startDirectory is a host directory inside drive C:'s root; it becomes C:'s current
  // directory and C: the current drive. dosNow gives the DOS clock for the stamps of files
  // the program writes.
  HostDisk(std::vector<DriveMapping> drives, std::string startDirectory,
           std::function<LocalMicros()> dosNow);
  ~HostDisk() override;
  HostDisk(const HostDisk&) = delete;
  HostDisk& operator=(const HostDisk&) = delete;

  // The drives of the terminal machine: C: is "/", D: to Z: from VELLOBOX_DRIVE_D ... _Z.
  static std::vector<DriveMapping> drivesFromEnvironment();

  int selectDisk(int drive) override;
  int currentDrive() override;
  DosResult<std::string> currentDirectory(int drive) override;
  DosStatus changeDirectory(std::string_view path) override;
  DosResult<DiskSpace> freeSpace(int drive) override;
  DosResult<FindEntry> findFirst(std::string_view pattern, std::uint8_t attributes) override;
  DosResult<FindEntry> findNext() override;
  DosResult<int> createFile(std::string_view path) override;
  DosResult<int> openFile(std::string_view path, OpenMode mode) override;
  DosResult<std::string> readFile(int handle, std::size_t count) override;
  DosResult<std::size_t> writeFile(int handle, std::string_view bytes) override;
  DosResult<std::int64_t> seekFile(int handle, std::int64_t offset, SeekFrom from) override;
  DosStatus closeFile(int handle) override;
  void closeAll() override;
  DosStatus deleteFile(std::string_view path) override;
  DosResult<FileStamp> fileStamp(int handle) override;
  DosStatus replaceFile(std::string_view path, std::string_view contents) override;
  DosStatus patchFile(std::string_view path, std::int64_t offset, std::string_view bytes) override;
  // A relative host path is taken from the start directory, which the terminal machine makes
  // the process's current directory.
  DosResult<std::string> dosPathOf(std::string_view hostPath) override;

  // A command-line argument as the program is to read it: one that holds "/" or names an
  // existing entry of the start directory is a host path and is given in its DOS form; any
  // other (a DOS name such as PHONE or C:\DATA\PHONE), or a host path with no DOS form, stays
  // as it is.
  std::string commandArgument(std::string_view argument);

  // The host path a DOS path names (for tests and for the machine itself), if it resolves: the
  // entry of that name, or where a file of that name would be created in an existing directory.
  std::optional<std::string> hostPath(std::string_view dosPath);

  // Test hook: the safe replacement fails at one point with a host error.
  void failReplacement(std::optional<ReplacementFault> fault) { fault_ = fault; }
  // The same, as an I/O error once this many bytes of new contents are written.
  void failReplacementAfter(std::optional<std::size_t> bytes);
  // Test hook: how long after a directory's last change its listing may be kept (2 s).
  void trustListingsAfter(std::chrono::milliseconds wait);
  // Test hook: how many times the host directory has been listed for its DOS names.
  int listingsOf(const std::string& hostDirectory) const;
  // Test hook: called with the host path of the temporary file once it holds the new contents,
  // flushed and closed, just before it takes the old file's place.
  void watchReplacement(std::function<void(const std::string&)> watch) {
    watch_ = std::move(watch);
  }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::optional<ReplacementFault> fault_;
  std::function<void(const std::string&)> watch_;
};

}  // namespace platform

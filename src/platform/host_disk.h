// The DOS file services over the host's file system: the drive table, a current directory per
// drive, the 8.3 name view with aliases, DOS wildcards and attributes, handles, stamps, free
// space and the safe replacement.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_clock.h"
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

  // The host path a DOS path names (for tests and for the machine itself), if it resolves: the
  // entry of that name, or where a file of that name would be created in an existing directory.
  std::optional<std::string> hostPath(std::string_view dosPath);
  // Test hook: the safe replacement fails after this many bytes of new contents are written.
  void failReplacementAfter(std::optional<std::size_t> bytes) { failAfter_ = bytes; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::optional<std::size_t> failAfter_;
};

}  // namespace platform

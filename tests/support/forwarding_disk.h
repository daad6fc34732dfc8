// A disk that passes every service on to another one: the ground of the disks a test puts in
// front of the machine's own, each of which overrides only the services it makes fail or
// watches.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace vellobox::testing {

// Each override hands its arguments to inner_ and returns the answer as it is, errors included. A
// derived disk replaces single services and calls the ForwardingDisk version for the ordinary
// case. As inner_ is itself a Disk, such disks can be stacked.
class ForwardingDisk : public platform::Disk {
 public:
  // Keeps a reference and owns nothing, so inner must outlive this object.
  explicit ForwardingDisk(platform::Disk& inner) : inner_(inner) {}

  int selectDisk(int drive) override { return inner_.selectDisk(drive); }
  int currentDrive() override { return inner_.currentDrive(); }
  platform::DosResult<std::string> currentDirectory(int drive) override {
    return inner_.currentDirectory(drive);
  }
  platform::DosStatus changeDirectory(std::string_view path) override {
    return inner_.changeDirectory(path);
  }
  platform::DosResult<platform::DiskSpace> freeSpace(int drive) override {
    return inner_.freeSpace(drive);
  }
  platform::DosResult<platform::FindEntry> findFirst(std::string_view pattern,
                                                     std::uint8_t attributes) override {
    return inner_.findFirst(pattern, attributes);
  }
  // The search begun by findFirst is not kept here; it goes on in inner_, so both calls must reach
  // the same disk.
  platform::DosResult<platform::FindEntry> findNext() override { return inner_.findNext(); }
  platform::DosResult<int> createFile(std::string_view path) override {
    return inner_.createFile(path);
  }
  // The handle is the one inner_ gave out, and the read, write, seek and close calls pass it back
  // unchanged.
  platform::DosResult<int> openFile(std::string_view path, platform::OpenMode mode) override {
    return inner_.openFile(path, mode);
  }
  platform::DosResult<std::string> readFile(int handle, std::size_t count) override {
    return inner_.readFile(handle, count);
  }
  platform::DosResult<std::size_t> writeFile(int handle, std::string_view bytes) override {
    return inner_.writeFile(handle, bytes);
  }
  platform::DosResult<std::int64_t> seekFile(int handle, std::int64_t offset,
                                             platform::SeekFrom from) override {
    return inner_.seekFile(handle, offset, from);
  }
  platform::DosStatus closeFile(int handle) override { return inner_.closeFile(handle); }
  void closeAll() override { inner_.closeAll(); }
  platform::DosStatus deleteFile(std::string_view path) override { return inner_.deleteFile(path); }
  platform::DosResult<platform::FileStamp> fileStamp(int handle) override {
    return inner_.fileStamp(handle);
  }
  // The whole replacement runs inside inner_. Whatever calls it makes there do not come back
  // through this object, so a derived disk that overrides openFile or writeFile does not see them;
  // to make a replacement fail, override this method.
  platform::DosStatus replaceFile(std::string_view path, std::string_view contents) override {
    return inner_.replaceFile(path, contents);
  }
  platform::DosStatus patchFile(std::string_view path, std::int64_t offset,
                                std::string_view bytes) override {
    return inner_.patchFile(path, offset, bytes);
  }
  platform::DosResult<std::string> dosPathOf(std::string_view hostPath) override {
    return inner_.dosPathOf(hostPath);
  }

 private:
  platform::Disk& inner_;
};

}  // namespace vellobox::testing

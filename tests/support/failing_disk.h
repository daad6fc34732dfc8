// A disk that passes every service on to another one, except those a test makes fail or
// answer in a fixed way.
#pragma once

#include <optional>

#include "support/forwarding_disk.h"

namespace vellobox::testing {

class FailingDisk : public ForwardingDisk {
 public:
  using ForwardingDisk::ForwardingDisk;

  bool failOpen = false;
  bool failFreeSpace = false;
  bool failReplace = false;
  // From now on this many reads succeed, and every read after them fails.
  void failReadsAfter(int reads) { readsLeft_ = reads; }
  std::optional<platform::DiskSpace> freeSpaceAnswer;  // a fixed answer instead of the disk's

  platform::DosResult<platform::DiskSpace> freeSpace(int drive) override {
    if (failFreeSpace) return {{}, platform::kDosNotReady};
    if (freeSpaceAnswer) return {*freeSpaceAnswer, platform::kDosOk};
    return ForwardingDisk::freeSpace(drive);
  }
  platform::DosResult<int> openFile(std::string_view path, platform::OpenMode mode) override {
    if (failOpen) return {0, platform::kDosAccessDenied};
    return ForwardingDisk::openFile(path, mode);
  }
  platform::DosResult<std::string> readFile(int handle, std::size_t count) override {
    if (readsLeft_ && (*readsLeft_)-- <= 0) return {{}, platform::kDosReadFault};
    return ForwardingDisk::readFile(handle, count);
  }
  platform::DosStatus replaceFile(std::string_view path, std::string_view contents) override {
    if (failReplace) return {platform::kDosDiskFull};
    return ForwardingDisk::replaceFile(path, contents);
  }

 private:
  std::optional<int> readsLeft_;
};

}  // namespace vellobox::testing

#include "console/settings.h"

#include <algorithm>
#include <cstdint>

#include "console/constants.h"
#include "console/message_row.h"
#include "console/primitives.h"
#include "console/program_state.h"
#include "platform/machine.h"

namespace vellobox {

namespace {
constexpr std::int64_t kRegion = 6000;  // the records lie within this many bytes of the end
constexpr std::int64_t kBlock = 250;
constexpr std::int64_t kStride = 200;  // blocks overlap by 50, so no marker falls between two

struct MarkerSearch {
  bool readable = false;           // the file could be opened and read
  std::optional<std::int64_t> at;  // offset of the value after the marker
};

// Reads the executable in overlapping blocks from 6,000 bytes before its end; the lowest block
// holding the marker wins. The file is opened for reading only: a running program cannot be
// opened for writing here, so the writer replaces the file instead of writing into it.
MarkerSearch FindMarker(const std::string& program, const std::string& marker) {
  platform::Disk& disk = platform::disk();
  disk.closeAll();
  MarkerSearch result;
  const platform::DosResult<int> handle = disk.openFile(program, platform::OpenMode::kRead);
  if (!handle.ok()) return result;
  const platform::DosResult<std::int64_t> size =
      disk.seekFile(handle.value, 0, platform::SeekFrom::kEnd);
  if (!size.ok()) {
    disk.closeAll();
    return result;
  }
  result.readable = true;
  const std::int64_t lastStart = size.value - kBlock;
  for (std::int64_t blockStart = std::max<std::int64_t>(size.value - kRegion, 0);
       blockStart <= lastStart; blockStart += kStride) {
    const auto seek = disk.seekFile(handle.value, blockStart, platform::SeekFrom::kStart);
    const auto block = disk.readFile(handle.value, static_cast<std::size_t>(kBlock));
    if (!seek.ok() || !block.ok()) {
      result.readable = false;
      break;
    }
    const std::size_t hit = block.value.find(marker);
    if (hit != std::string::npos) {
      result.at = blockStart + static_cast<std::int64_t>(hit + marker.size());
      break;
    }
  }
  disk.closeAll();
  return result;
}
}  // namespace

std::optional<std::string> ReadSetting(const std::string& marker, int length) {
  return ReadSettingOf(state.programPath, marker, length);
}

std::optional<std::string> ReadSettingOf(const std::string& program, const std::string& marker,
                                         int length) {
  std::string result(static_cast<std::size_t>(length), ' ');
  const MarkerSearch search = FindMarker(program, marker);
  if (!search.readable) return std::nullopt;
  if (!search.at) return result;
  platform::Disk& disk = platform::disk();
  const platform::DosResult<int> handle = disk.openFile(program, platform::OpenMode::kRead);
  if (!handle.ok()) return std::nullopt;
  const auto seek = disk.seekFile(handle.value, *search.at, platform::SeekFrom::kStart);
  const auto bytes = disk.readFile(handle.value, static_cast<std::size_t>(length));
  disk.closeAll();
  if (!seek.ok() || !bytes.ok()) return std::nullopt;
  result.replace(0, bytes.value.size(), bytes.value);
  return result;
}

bool WriteSetting(const std::string& number, const std::string& value) {
  const MarkerSearch search = FindMarker(state.programPath, SettingMarker(number));
  if (!search.at) return false;
  const platform::DosStatus written =
      platform::disk().patchFile(state.programPath, *search.at, value);
  platform::disk().closeAll();
  return written.ok();
}

bool SaveSetting(const std::string& number, const std::string& value) {
  if (WriteSetting(number, value)) return true;
  AlertError("Setting not saved in VELLOBOX.EXE...");
  return false;
}

}  // namespace vellobox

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
}  // namespace

// The region is read whole, with one open and one read, and searched in memory block by
// block. The file is opened for reading only: a running program cannot be opened for writing
// here, so the writer replaces the file instead of writing into it.
std::optional<SettingsArea> SettingsArea::Read(const std::string& program) {
  platform::Disk& disk = platform::disk();
  disk.closeAll();
  const platform::DosResult<int> handle = disk.openFile(program, platform::OpenMode::kRead);
  if (!handle.ok()) return std::nullopt;
  SettingsArea area;
  const platform::DosResult<std::int64_t> size =
      disk.seekFile(handle.value, 0, platform::SeekFrom::kEnd);
  bool read = size.ok();
  if (read) {
    area.size_ = size.value;
    area.start_ = std::max<std::int64_t>(size.value - kRegion, 0);
    const auto seek = disk.seekFile(handle.value, area.start_, platform::SeekFrom::kStart);
    const auto bytes =
        disk.readFile(handle.value, static_cast<std::size_t>(area.size_ - area.start_));
    read = seek.ok() && bytes.ok();
    if (read) area.bytes_ = bytes.value;
  }
  disk.closeAll();
  if (!read) return std::nullopt;
  return area;
}

// The lowest block holding the marker wins, and in it the first copy.
std::optional<std::int64_t> SettingsArea::ValueAt(const std::string& marker) const {
  const std::int64_t lastStart = size_ - kBlock;
  for (std::int64_t blockStart = start_; blockStart <= lastStart; blockStart += kStride) {
    const auto offset = static_cast<std::size_t>(blockStart - start_);
    if (offset >= bytes_.size()) break;
    const std::size_t hit = bytes_.substr(offset, kBlock).find(marker);
    if (hit != std::string::npos)
      return blockStart + static_cast<std::int64_t>(hit + marker.size());
  }
  return std::nullopt;
}

std::string SettingsArea::Value(const std::string& marker, int length) const {
  std::string result(static_cast<std::size_t>(length), ' ');
  const std::optional<std::int64_t> at = ValueAt(marker);
  if (!at) return result;
  const auto offset = static_cast<std::size_t>(*at - start_);
  const std::string bytes = bytes_.substr(std::min(offset, bytes_.size()), result.size());
  result.replace(0, bytes.size(), bytes);
  return result;
}

std::optional<std::string> ReadSetting(const std::string& marker, int length) {
  return ReadSettingOf(state.programPath, marker, length);
}

std::optional<std::string> ReadSettingOf(const std::string& program, const std::string& marker,
                                         int length) {
  const std::optional<SettingsArea> area = SettingsArea::Read(program);
  if (!area) return std::nullopt;
  return area->Value(marker, length);
}

bool WriteSetting(const std::string& number, const std::string& value) {
  const std::optional<SettingsArea> area = SettingsArea::Read(state.programPath);
  const std::optional<std::int64_t> at = area ? area->ValueAt(SettingMarker(number)) : std::nullopt;
  if (!at) return false;
  const platform::DosStatus written = platform::disk().patchFile(state.programPath, *at, value);
  platform::disk().closeAll();
  return written.ok();
}

bool SaveSetting(const std::string& number, const std::string& value) {
  if (WriteSetting(number, value)) return true;
  AlertError("Setting not saved in VELLOBOX.EXE...");
  return false;
}

}  // namespace vellobox

// The three user settings, kept inside the program's own executable: each a six-character
// marker followed by a fixed-width value, within the file's last 6,000 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vellobox {

// The region of an executable that holds the records: its last 6,000 bytes (all of a shorter
// file), read once, so that the three records come from one open of the file.
class SettingsArea {
 public:
  // The area of the executable named by its DOS path; nothing when it cannot be opened or
  // read. Every file the program has open is closed, before and after.
  static std::optional<SettingsArea> Read(const std::string& program);
  // Where in the file the value after the marker begins: the marker searched for in blocks of
  // 250 bytes that start 200 apart from 6,000 bytes before the end (the last 150 bytes are
  // never searched), the lowest block holding it winning. Nothing when it is not there.
  std::optional<std::int64_t> ValueAt(const std::string& marker) const;
  // The length bytes that follow the marker, or blanks when the marker is not there.
  std::string Value(const std::string& marker, int length) const;

 private:
  std::int64_t size_ = 0;   // the file's length
  std::int64_t start_ = 0;  // the offset of the area's first byte
  std::string bytes_;
};

// The length bytes that follow the marker, or blanks when the marker is not there; nothing
// when the executable cannot be opened or read.
std::optional<std::string> ReadSetting(const std::string& marker, int length);
// ReadSetting on another copy of the program, named by its DOS path, whose settings are carried
// over into this one.
std::optional<std::string> ReadSettingOf(const std::string& program, const std::string& marker,
                                         int length);
// Writes value over the bytes after the marker "DATA" + number ("09", "10" or "11"), in place:
// the file keeps its length. Answers whether the value is now kept in the executable: false
// when the marker is not found or the file cannot be read or replaced, which leaves it as it
// was. The caller's in-memory value stays in effect either way.
[[nodiscard]] bool WriteSetting(const std::string& number, const std::string& value);
// WriteSetting for a change the user made: when the value is not kept, the message row says so
// with the alert. Answers whether it was kept.
bool SaveSetting(const std::string& number, const std::string& value);

}  // namespace vellobox

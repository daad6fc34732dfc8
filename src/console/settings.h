// The three user settings, kept inside the program's own executable: each a six-character
// marker followed by a fixed-width value, within the file's last 6,000 bytes.
#pragma once

#include <optional>
#include <string>

namespace vellobox {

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

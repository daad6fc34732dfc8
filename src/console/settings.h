// The three user settings, kept inside the program's own executable: each a six-character
// marker followed by a fixed-width value, within the file's last 6,000 bytes.
#pragma once

#include <optional>
#include <string>

namespace vellobox {

// The length bytes that follow the marker, or blanks when the marker is not there; nothing
// when the executable cannot be opened or read.
std::optional<std::string> ReadSetting(const std::string& marker, int length);
// Writes value over the bytes after the marker "DATA" + number ("09", "10" or "11"), in place:
// the file keeps its length. Nothing is written when the marker is not found; failures are
// silent and the in-memory value stays in effect.
void WriteSetting(const std::string& number, const std::string& value);

}  // namespace vellobox

// Host files named by host paths, for the commands that exchange cards with other address
// books outside the DOS drives: read a whole file and write the standard streams. A file they
// write goes through the safe replacement (platform/host/safe_replacement.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The largest file read whole: address books with a picture for every contact fit easily.
constexpr std::size_t kLargestHostFile = std::size_t{256} << 20;

// The whole file; nothing, with the reason in `error`, when it cannot be read, is no regular
// file (a directory, a FIFO, a device) or is larger than kLargestHostFile.
std::optional<std::string> readHostFile(const std::string& path, std::string& error);
// False, with the reason, when the bytes could not all be written.
bool writeStandardOutput(std::string_view bytes, std::string& error);
void writeStandardError(std::string_view text);

}  // namespace platform

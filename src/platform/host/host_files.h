// Host files named by host paths, for the commands that exchange cards with other address
// books outside the DOS drives: read a whole file, write the standard streams, and replace a
// file safely (a temporary file beside it, flushed, then renamed over it).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The largest file read whole: address books with a picture for every contact fit easily.
constexpr std::size_t kLargestHostFile = std::size_t{256} << 20;

// The whole file; nothing, with the reason in `error`, when it cannot be read or is larger
// than kLargestHostFile.
std::optional<std::string> readHostFile(const std::string& path, std::string& error);
// False, with the reason, when the bytes could not all be written.
bool writeStandardOutput(std::string_view bytes, std::string& error);
void writeStandardError(std::string_view text);
// Writes the file so that its old contents survive any failure; an existing file keeps its
// permission bits, a symbolic link's target is replaced. False, with the reason, on failure.
bool replaceHostFile(const std::string& path, std::string_view contents, std::string& error);

}  // namespace platform

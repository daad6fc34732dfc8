// The one loop that writes every byte to a descriptor: the tty, the standard streams, the files
// the program writes and the safe replacement all go through it.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// Writes all of the bytes, retrying after interruptions. Answers 0 once every byte is written,
// else the host error of the write that failed (EIO for one that took nothing); `written`, when
// given, counts the bytes that went out either way. Async-signal-safe, and leaves errno as it
// was, so that a signal handler may call it.
int writeAll(int fd, std::string_view bytes, std::size_t* written = nullptr);

}  // namespace platform

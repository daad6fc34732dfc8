// A child process on a disk with little room: its files may grow to a limit and no further,
// so that a real write() fails part way (with EFBIG) in every build, where no small file system
// can be mounted.
#pragma once

#include <cstddef>
#include <functional>

namespace vellobox::testing {

// Runs body in a child process whose writes past `bytes` of a file fail; SIGXFSZ, which would
// end it there, is ignored, also by a program the child executes. Answers the child's exit
// code: body's answer, or 127 + n when it ended by signal n, or -1 when it could not be made.
int WithFileSizeLimit(std::size_t bytes, const std::function<int()>& body);

}  // namespace vellobox::testing

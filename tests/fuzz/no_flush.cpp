// The disk of every harness flushes nothing: this fsync takes the C library's place in the
// harness programs, so that a write of the program reaches the page cache and no further. The
// harnesses check what the files hold, never that they outlive a power cut, and a flush waits
// for the disk, several times an input (the safe replacement flushes the file and its
// directory).
#include <unistd.h>

extern "C" int fsync(int) {
  return 0;
}

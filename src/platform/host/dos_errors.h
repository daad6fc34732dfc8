// How an error of the host reads as a DOS error code: one table for the disk and the ports.
#pragma once

namespace platform {

// The DOS error for a host error number (errno); `otherwise` for one DOS has no counterpart
// for, which the caller chooses after what failed: a port that does not respond is "not ready",
// a file that cannot be written has a "write fault".
int dosErrorOf(int hostError, int otherwise);

}  // namespace platform

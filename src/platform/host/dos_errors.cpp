/*
 * Translates errno values through one stateless switch; several host errors share a DOS code, and
 * the rest give the caller's fallback.
 */
#include "platform/host/dos_errors.h"

#include <cerrno>

#include "platform/machine.h"

namespace platform {

int dosErrorOf(int hostError, int otherwise) {
  switch (hostError) {
    // The host also reports ENOENT for a missing directory along the path.
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR:
    case EEXIST:
    case EBUSY:
      return kDosAccessDenied;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
      return kDosDiskFull;
    // A device that is not there, or a pipe nobody reads.
    case ENXIO:
    case ENODEV:
      return kDosNotReady;
    default:
      return otherwise;
  }
}

}  // namespace platform

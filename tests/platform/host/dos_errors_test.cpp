/*
 * Checks dosErrorOf from both sides: host error codes with a fixed DOS meaning, and codes for
 * which the caller's fallback comes back unchanged. Each code is tried with two different
 * fallbacks, so a result that merely happens to equal one of them is noticed.
 */
#include "platform/host/dos_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "platform/machine.h"

namespace platform {
namespace {

TEST(DosErrors, HostErrorsReadAsDosErrors) {
  struct Row {
    int host;
    int dos;
  };
  const Row rows[] = {
      {ENOENT, kDosFileNotFound},     {ENOTDIR, kDosPathNotFound}, {ENAMETOOLONG, kDosPathNotFound},
      {ELOOP, kDosPathNotFound},      {EACCES, kDosAccessDenied},  {EPERM, kDosAccessDenied},
      {EROFS, kDosAccessDenied},      {ETXTBSY, kDosAccessDenied}, {EISDIR, kDosAccessDenied},
      {EEXIST, kDosAccessDenied},     {EBUSY, kDosAccessDenied},   {EMFILE, kDosTooManyOpenFiles},
      {ENFILE, kDosTooManyOpenFiles}, {ENOSPC, kDosDiskFull},      {EDQUOT, kDosDiskFull},
      {ENXIO, kDosNotReady},          {ENODEV, kDosNotReady},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::strerror(row.host));
    // The caller's own error counts only where the table has none.
    EXPECT_EQ(dosErrorOf(row.host, kDosNotReady), row.dos);
    // The ENXIO and ENODEV rows expect kDosNotReady, which the first fallback would give even
    // without a table entry; only this second call proves the entry exists.
    EXPECT_EQ(dosErrorOf(row.host, kDosWriteFault), row.dos);
  }
}

TEST(DosErrors, OthersAreTheCallersOwn) {
  // Zero, which is no error at all, also yields the fallback.
  for (const int host : {EIO, EINVAL, EAGAIN, EFBIG, 0}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(dosErrorOf(host, kDosNotReady), kDosNotReady);      // a port
    EXPECT_EQ(dosErrorOf(host, kDosWriteFault), kDosWriteFault);  // a file being written
  }
}

}  // namespace
}  // namespace platform

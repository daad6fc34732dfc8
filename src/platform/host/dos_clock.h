// The DOS clock: a local wall-clock time source plus the program's own offset. Setting the date
// or time moves the offset only; the host clock is never changed.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace platform {

// Local wall-clock time in microseconds since 1970-01-01 00:00, counted as if it were UTC.
using LocalMicros = std::int64_t;

// Days since 1970-01-01 of a civil date, and back.
std::int64_t daysFromCivil(int year, int month, int day);
DosDate civilFromDays(std::int64_t days);
bool validDosDate(int year, int month, int day);

// The host's local time now, as LocalMicros.
LocalMicros hostLocalNow();

class DosClockCore {
 public:
  DosDate date(LocalMicros source) const;
  DosTime time(LocalMicros source) const;
  bool setDate(LocalMicros source, int year, int month, int day);
  bool setTime(LocalMicros source, int hour, int minute, int second, int hundredths);
  LocalMicros dosNow(LocalMicros source) const { return source + offset_; }
  std::int64_t offset() const { return offset_; }

 private:
  std::int64_t offset_ = 0;
};

// Breaks a DOS-clock instant into date and time, and packs it the way DOS stamps files.
DosDate dateOf(LocalMicros t);
DosTime timeOf(LocalMicros t);
FileStamp packStamp(LocalMicros t);

// The fields of a DOS stamp as its bits hold them, unchecked: a stamp written elsewhere may
// hold a month 0 or 13 or a 25th hour.
struct StampFields {
  int year = 1980, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
};
StampFields unpackStamp(FileStamp stamp);

}  // namespace platform

/*
 * Turns microsecond counts of local time into civil dates, times of day and packed DOS stamps, and
 * back. The conversions go through a count of days since 1970: floorDiv splits an instant into day
 * and remainder, and the two calendar functions translate the day. The clock class holds nothing
 * but an offset, which is added to the reading the caller passes in, so the host's clock is read
 * in hostLocalNow alone.
 */
#include "platform/host/dos_clock.h"

#include <algorithm>
#include <ctime>

namespace platform {

namespace {
constexpr std::int64_t kMicrosPerDay = 86'400'000'000LL;

// Rounds down where C++ division rounds towards zero, so that an instant before 1970 falls in its
// own day: -1 microsecond is in day -1, not day 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
}  // namespace

// Howard Hinnant's civil calendar algorithms.
std::int64_t daysFromCivil(int year, int month, int day) {
  // The year is counted from March, which puts a leap day at its very end; January and February
  // belong to the year before.
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = floorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (month + 9) % 12;
  // March is month 0 here, and the fraction gives the days before a month: April (1) has 155 / 5 =
  // 31, May (2) has 308 / 5 = 61.
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

DosDate civilFromDays(std::int64_t days) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last term matters on the last day of an
  // era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  DosDate d;
  d.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  d.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  d.year = static_cast<int>(yoe + era * 400 + (d.month <= 2 ? 1 : 0));
  // 1970-01-01 was a Thursday.
  d.weekday = static_cast<int>(((days % 7) + 11) % 7);
  return d;
}

bool validDosDate(int year, int month, int day) {
  if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= last;
}

LocalMicros hostLocalNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // The offset from UTC changes only from one second to another: the several reads of the clock
  // within a second, as each tick of the clock on screen makes, work it out once.
  thread_local time_t offsetSecond = -1;
  thread_local long offset = 0;
  if (ts.tv_sec != offsetSecond) {
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    offset = local.tm_gmtoff;
    offsetSecond = ts.tv_sec;
  }
  return (static_cast<std::int64_t>(ts.tv_sec) + offset) * 1'000'000LL + ts.tv_nsec / 1000;
}

DosDate dateOf(LocalMicros t) {
  return civilFromDays(floorDiv(t, kMicrosPerDay));
}

DosTime timeOf(LocalMicros t) {
  // Never negative, whatever the sign of t, because floorDiv rounds down.
  const std::int64_t inDay = t - floorDiv(t, kMicrosPerDay) * kMicrosPerDay;
  DosTime time;
  time.hour = static_cast<int>(inDay / 3'600'000'000LL);
  time.minute = static_cast<int>(inDay / 60'000'000LL % 60);
  time.second = static_cast<int>(inDay / 1'000'000LL % 60);
  time.hundredths = static_cast<int>(inDay / 10'000LL % 100);
  return time;
}

FileStamp packStamp(LocalMicros t) {
  // A DOS stamp holds the years 1980 to 2107 in its seven bits: a time outside them takes the
  // nearest date it holds, whole, rather than its own month and day in another year.
  static const LocalMicros kFirst = daysFromCivil(1980, 1, 1) * kMicrosPerDay;
  static const LocalMicros kLast = daysFromCivil(2108, 1, 1) * kMicrosPerDay - 1;
  t = std::clamp(t, kFirst, kLast);
  const DosDate d = dateOf(t);
  const DosTime h = timeOf(t);
  FileStamp stamp;
  const int year = d.year - 1980;
  // Seven bits of year, four of month, five of day: 1990-05-17 is 10 * 512 + 5 * 32 + 17 = 5297.
  stamp.date = static_cast<std::uint16_t>((year << 9) | (d.month << 5) | d.day);
  // Five bits are left for the seconds, so they count in twos: 31 seconds is stored as 15 and
  // unpacks as 30.
  stamp.time = static_cast<std::uint16_t>((h.hour << 11) | (h.minute << 5) | (h.second / 2));
  return stamp;
}

StampFields unpackStamp(FileStamp stamp) {
  StampFields fields;
  fields.year = 1980 + stamp.date / 512;
  fields.month = stamp.date % 512 / 32;
  fields.day = stamp.date % 32;
  fields.hour = stamp.time / 2048;
  fields.minute = stamp.time % 2048 / 32;
  fields.second = stamp.time % 32 * 2;
  return fields;
}

DosDate DosClockCore::date(LocalMicros source) const {
  return dateOf(dosNow(source));
}
DosTime DosClockCore::time(LocalMicros source) const {
  return timeOf(dosNow(source));
}

bool DosClockCore::setDate(LocalMicros source, int year, int month, int day) {
  if (!validDosDate(year, month, day)) return false;
  const LocalMicros now = dosNow(source);
  const std::int64_t inDay = now - floorDiv(now, kMicrosPerDay) * kMicrosPerDay;
  const LocalMicros wanted = daysFromCivil(year, month, day) * kMicrosPerDay + inDay;
  // dosNow adds offset_ to the source, so moving it by the difference makes the same source read
  // as the wanted date with the time of day kept. A refused date returns earlier and leaves the
  // offset alone.
  offset_ += wanted - now;
  return true;
}

bool DosClockCore::setTime(LocalMicros source, int hour, int minute, int second, int hundredths) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      hundredths < 0 || hundredths > 99)
    return false;
  const LocalMicros now = dosNow(source);
  // The date stays as the DOS clock shows it, which may differ from the host's.
  const LocalMicros midnight = floorDiv(now, kMicrosPerDay) * kMicrosPerDay;
  const LocalMicros wanted =
      midnight + ((hour * 60LL + minute) * 60LL + second) * 1'000'000LL + hundredths * 10'000LL;
  offset_ += wanted - now;
  return true;
}

}  // namespace platform

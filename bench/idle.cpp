// Waiting: the wake-ups a second and the processor time of the program waiting at a place
// (the main screen, the file box, a question, the card editor), beside the bare ncurses program
// waiting for a key, and how late the TIME field turns on the idle main screen.
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "figures.h"

namespace bench {

namespace {

constexpr double kIdleWakeupsTarget = 2.0;
constexpr double kIdlePercentTarget = 0.05;
constexpr double kClockLagTargetMs = 30.0;
constexpr double kTickProcessorTarget = 1.2;

long long voluntarySwitches(pid_t pid) {
  const std::string field = statusField(pid, "voluntary_ctxt_switches:");
  return field == "?" ? -1 : std::atoll(field.c_str());
}

// The host's local time of day now, in milliseconds.
double localMsOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
  return seconds * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The TIME field ("hh:mm:ss AM") as seconds of the day, or -1.
int shownSecondOfDay(const std::u32string& field) {
  std::string text;
  for (const char32_t c : field) text += c < 128 ? static_cast<char>(c) : '?';
  int hour = 0, minute = 0, second = 0;
  char half[3] = {};
  if (std::sscanf(text.c_str(), "%d:%d:%d %2s", &hour, &minute, &second, half) != 4) return -1;
  hour %= 12;
  if (half[0] == 'P') hour += 12;
  return (hour * 60 + minute) * 60 + second;
}

}  // namespace

Idle measureIdle(Child& child, MiniTerminal& terminal, int seconds) {
  const long long switchesBefore = voluntarySwitches(child.pid);
  const double processorBefore = processorMs(child.pid);
  const auto start = Clock::now();
  Idle idle;
  pump(child, terminal, start + std::chrono::seconds(seconds), [] { return false; });
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  idle.wakeupsPerSecond = static_cast<double>(voluntarySwitches(child.pid) - switchesBefore) / wall;
  idle.processorMs = processorMs(child.pid) - processorBefore;
  idle.percent = idle.processorMs / 10.0 / wall;
  return idle;
}

namespace {

// Reads what either program wrote until `until`, feeding each its terminal; false when one of
// them has gone.
bool pumpBoth(Child& ours, MiniTerminal& ourTerminal, Child& clock, MiniTerminal& clockTerminal,
              Clock::time_point until) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return true;
    pollfd both[2] = {{ours.master, POLLIN, 0}, {clock.master, POLLIN, 0}};
    if (::poll(both, 2, static_cast<int>(std::min<long long>(left.count(), 100))) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if ((both[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      Child& child = i == 0 ? ours : clock;
      MiniTerminal& terminal = i == 0 ? ourTerminal : clockTerminal;
      char buffer[8192];
      const ssize_t n = ::read(child.master, buffer, sizeof buffer);
      if (n <= 0) return false;
      child.received += static_cast<std::size_t>(n);
      std::string replies;
      terminal.feed(std::string_view(buffer, static_cast<std::size_t>(n)), replies);
      if (!replies.empty() && ::write(child.master, replies.data(), replies.size()) < 0)
        return false;
    }
  }
}

// The next whole second of the host's clock: both clocks turn at the half second, so that each
// whole second to the next holds one tick of each.
Clock::time_point nextWholeSecond() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return Clock::now() + std::chrono::nanoseconds(1'000'000'000L - now.tv_nsec);
}

}  // namespace

bool measureTickProcessor(Child& child, MiniTerminal& terminal,
                          const std::filesystem::path& directory, int seconds, bool& allMet) {
  MiniTerminal clockTerminal;
  Child clock = launchIn(directory, VELLOBOX_CLOCK_PATH, {});
  if (!waitFor(clock, clockTerminal, 10'000, "the bare clock's screen",
               [&] { return clockTerminal.stringsEnded() > 0; })) {
    stop(clock, clockTerminal);
    return false;
  }
  // Each second's processor time of the two, side by side: the same seconds find the machine
  // as loaded for both.
  const int samples = std::max(seconds, 10) + 1;
  std::vector<double> ours, bare;
  std::vector<double> before;
  bool ok = pumpBoth(child, terminal, clock, clockTerminal, nextWholeSecond());
  for (int sample = 0; ok && sample < samples; ++sample) {
    const std::vector<double> now = {processorMs(child.pid), processorMs(clock.pid)};
    if (!before.empty()) {
      ours.push_back((now[0] - before[0]) * 1000.0);
      bare.push_back((now[1] - before[1]) * 1000.0);
    }
    before = now;
    if (sample + 1 < samples)
      ok = pumpBoth(child, terminal, clock, clockTerminal,
                    nextWholeSecond() + std::chrono::milliseconds(1));
  }
  type(clock, "q");
  waitForEnd(clock, clockTerminal, 5000, "the bare clock to end after q");
  stop(clock, clockTerminal);
  if (!ok || ours.empty()) {
    std::fprintf(stderr, "a program ended while their clock ticks were measured\n");
    return false;
  }
  const double perTick = median(ours);
  const double clockPerTick = median(bare);
  std::printf(
      "%-27s%6.1f us   bare clock %.1f us   ratio %.2f   target: at most %.2f (medians of %zu "
      "seconds side by side)",
      "clock tick, processor time", perTick, clockPerTick, perTick / clockPerTick,
      kTickProcessorTarget, ours.size());
  verdict(allMet, perTick / clockPerTick <= kTickProcessorTarget);
  return true;
}

std::optional<FloorIdle> measureFloorIdle(const std::filesystem::path& directory,
                                          const Frame& frame, int seconds) {
  const std::filesystem::path path = scratchDirectory() / "floor-idle.txt";
  writeFloorScreens(path, {frame});
  MiniTerminal terminal;
  Child child = launchIn(directory, VELLOBOX_FLOOR_PATH, {"--wait", path.string()});
  if (!waitFor(child, terminal, 10'000, "the bare ncurses program's screen", [&] {
        const Frame shown = terminal.frame();
        for (std::size_t i = 0; i < shown.size(); ++i)
          if (!(visible(shown[i]) == visible(frame[i]))) return false;
        return true;
      })) {
    stop(child, terminal);
    return std::nullopt;
  }
  drain(child, terminal, 20, 500);
  FloorIdle figures;
  figures.idle = measureIdle(child, terminal, seconds);
  figures.peakKb = peakKb(child.pid);
  type(child, "x");
  waitForEnd(child, terminal, 5000, "the bare ncurses program to end after a key");
  stop(child, terminal);
  return figures;
}

// One line of the idle table: the program's figures at one place beside the floor's.
void reportIdle(const char* place, const Idle& ours, const FloorIdle& floor, bool& allMet) {
  std::printf(
      "%-27s%6.2f /s %7.3f %%   bare ncurses %.2f /s %.3f %%   target: at most %.0f /s, "
      "%.2f %%",
      place, ours.wakeupsPerSecond, ours.percent, floor.idle.wakeupsPerSecond, floor.idle.percent,
      kIdleWakeupsTarget, kIdlePercentTarget);
  verdict(allMet,
          ours.wakeupsPerSecond <= kIdleWakeupsTarget && ours.percent <= kIdlePercentTarget);
}

// How late the TIME field turns on the idle main screen, against the host's time rounded to the
// nearest second (the program's clock starts as the host's): over `seconds`, each change of the
// field as it reaches the terminal, from the moment the rounded host time turned to the value
// shown (half a second before it). Median and worst, in milliseconds.
bool measureClockLag(Child& child, MiniTerminal& terminal, int seconds, bool& allMet) {
  std::vector<double> lags;
  std::u32string last = timeField(terminal);
  pump(child, terminal, Clock::now() + std::chrono::seconds(seconds), [&] {
    const std::u32string now = timeField(terminal);
    if (now == last) return false;
    last = now;
    const int shown = shownSecondOfDay(now);
    if (shown < 0) return false;
    constexpr double kDayMs = 86'400'000.0;
    double lag = localMsOfDay() - (shown * 1000.0 - 500.0);
    if (lag > kDayMs / 2) lag -= kDayMs;
    if (lag < -kDayMs / 2) lag += kDayMs;
    lags.push_back(lag);
    return false;
  });
  if (lags.empty()) {
    std::fprintf(stderr, "the TIME field did not change in %d s\n", seconds);
    return false;
  }
  const double worst = *std::max_element(lags.begin(), lags.end());
  const double earliest = *std::min_element(lags.begin(), lags.end());
  std::printf(
      "%-27s%8.1f ms   target: under %.0f ms (median of %zu changes over %d s; worst %.1f ms, "
      "earliest %.1f ms)",
      "clock lag", median(lags), kClockLagTargetMs, lags.size(), seconds, worst, earliest);
  verdict(allMet, median(lags) < kClockLagTargetMs && earliest > -kClockLagTargetMs);
  return true;
}

}  // namespace bench

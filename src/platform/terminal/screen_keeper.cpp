#include "platform/terminal/screen_keeper.h"

#include <signal.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/terminal/terminal_tty.h"

namespace platform {

namespace {
// The thread only waits and sends: a small stack is plenty, and keeps the process's memory
// where it was.
constexpr std::size_t kStackBytes = 256 * 1024;
}  // namespace

bool ScreenKeeper::start(std::function<void()> send) {
  if (running_) return true;
  timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  if (timer_ < 0) return false;
  send_ = std::move(send);
  stopping_ = false;
  working_ = false;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) == 0) {
    pthread_attr_setstacksize(&attributes, kStackBytes);
    // The thread inherits the mask in force when it is made: all signals blocked.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    running_ = pthread_create(&thread_, &attributes, &ScreenKeeper::run, this) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pthread_attr_destroy(&attributes);
  }
  if (!running_) {
    close(timer_);
    timer_ = -1;
  }
  return running_;
}

void ScreenKeeper::stop() {
  if (!running_) return;
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
    arm(std::chrono::nanoseconds(1));
  }
  pthread_join(thread_, nullptr);
  close(timer_);
  timer_ = -1;
  running_ = false;
}

void ScreenKeeper::working() {
  if (working_) return;
  working_ = true;
  due_ = std::chrono::steady_clock::now() + interval_;
  if (running_) arm(interval_);
}

void ScreenKeeper::arm(std::chrono::nanoseconds after) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(after);
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(seconds.count());
  when.it_value.tv_nsec = static_cast<long>((after - seconds).count());
  timerfd_settime(timer_, 0, &when, nullptr);
}

void* ScreenKeeper::run(void* self) {
  static_cast<ScreenKeeper*>(self)->keep();
  return nullptr;
}

void ScreenKeeper::keep() {
  for (;;) {
    std::uint64_t expirations = 0;
    const ssize_t got = read(timer_, &expirations, sizeof expirations);
    // A timer that cannot be read ends the keeping: the picture still goes out when the
    // program waits.
    if (got < 0 && errno != EINTR) return;
    const std::lock_guard<std::mutex> hold(mutex_);
    if (stopping_) return;
    // The program may have waited since the timer was set, or begun new work and set it
    // again: only work that has gone on for its interval is sent.
    const auto now = std::chrono::steady_clock::now();
    if (!working_ || now < due_) continue;
    // An end from a signal handler has the terminal from the moment it begins.
    if (tty::beginKeeperSend()) send_();
    tty::endKeeperSend();
    due_ = std::chrono::steady_clock::now() + interval_;
    arm(interval_);
  }
}

}  // namespace platform

#include "platform/terminal/screen_keeper.h"

#include <signal.h>

#include "platform/terminal/terminal_tty.h"

namespace platform {

namespace {
// The thread only waits and sends: a small stack is plenty, and keeps the process's memory
// where it was.
constexpr std::size_t kStackBytes = 256 * 1024;
}  // namespace

bool ScreenKeeper::start(std::function<void()> send) {
  if (running_) return true;
  send_ = std::move(send);
  stopping_ = false;
  working_ = false;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, kStackBytes);
  // The thread inherits the mask in force when it is made: all signals blocked.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  running_ = pthread_create(&thread_, &attributes, &ScreenKeeper::run, this) == 0;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  pthread_attr_destroy(&attributes);
  return running_;
}

void ScreenKeeper::stop() {
  if (!running_) return;
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  pthread_join(thread_, nullptr);
  running_ = false;
}

void ScreenKeeper::working() {
  if (working_) return;
  working_ = true;
  due_ = std::chrono::steady_clock::now() + interval_;
  // Only a thread that waits for work needs waking; one that waits for a time finds the work
  // when it wakes.
  if (asleep_) wake_.notify_one();
}

void* ScreenKeeper::run(void* self) {
  static_cast<ScreenKeeper*>(self)->keep();
  return nullptr;
}

void ScreenKeeper::keep() {
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    asleep_ = true;
    wake_.wait(hold, [this] { return stopping_ || working_; });
    asleep_ = false;
    if (stopping_) return;
    if (std::chrono::steady_clock::now() < due_) {
      wake_.wait_until(hold, due_, [this] { return stopping_ || !working_; });
      continue;
    }
    // An end from a signal handler has the terminal from the moment it begins.
    if (tty::beginKeeperSend()) send_();
    tty::endKeeperSend();
    due_ = std::chrono::steady_clock::now() + interval_;
  }
}

}  // namespace platform

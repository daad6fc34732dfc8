// The picture while the program works. The terminal machine sends the screen when the program
// waits for a key, so that a command's redraw goes out as one update. Work that holds the program
// up for longer (a load from a slow disk, a sort of many cards, a printer or a modem that takes
// its time) would leave the last picture standing, and what the program says meanwhile
// ("Loading: ", "Printing . . .", the CARDS figure counting up) would never be seen. So while the
// program works, a thread of the keeper's own sends what has changed once every kIntervalMs.
// Work that is over within the interval sends nothing more than before: the program's own send,
// when it next waits, takes all of it. The thread sleeps on a timer that the program sets when
// its work begins, so that no second thread is woken while the program answers a key: the
// timer's end, an interval later, finds the program waiting again and sends nothing.
#pragma once

#include <pthread.h>

#include <chrono>
#include <functional>
#include <mutex>

namespace platform {

class ScreenKeeper {
 public:
  static constexpr std::chrono::milliseconds kInterval{33};

  // A test gives another interval.
  explicit ScreenKeeper(std::chrono::milliseconds interval = kInterval) : interval_(interval) {}
  ~ScreenKeeper() { stop(); }
  ScreenKeeper(const ScreenKeeper&) = delete;
  ScreenKeeper& operator=(const ScreenKeeper&) = delete;

  // Starts the thread, which calls `send` with lock() held whenever the work has gone on for an
  // interval since the last send. Every signal stays blocked in it, so that the handlers run
  // where they always ran. False when no thread or timer could be made: the picture then goes
  // out only when the program waits, as it would without the keeper.
  bool start(std::function<void()> send);
  // Ends the thread; lock() must not be held.
  void stop();

  // Held by whoever touches the picture or writes to the terminal, the thread while it sends.
  std::mutex& lock() { return mutex_; }
  // With lock() held: the program works from now on, and the first send is due an interval
  // from now.
  void working();
  // With lock() held: the program is about to send its picture itself and wait.
  void waiting() { working_ = false; }

 private:
  static void* run(void* self);
  void keep();
  // Sets the thread's timer to go off `after` from now.
  void arm(std::chrono::nanoseconds after);

  const std::chrono::milliseconds interval_;
  std::mutex mutex_;
  int timer_ = -1;
  pthread_t thread_{};
  bool running_ = false;
  std::function<void()> send_;
  // Guarded by mutex_.
  bool working_ = false;
  bool stopping_ = false;
  std::chrono::steady_clock::time_point due_{};
};

}  // namespace platform

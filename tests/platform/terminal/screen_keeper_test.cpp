/*
 * Drives the screen keeper, which calls a given send function at intervals from its own thread
 * while the program is marked as working. Each test passes start() a lambda that fills a SendLog,
 * marks work and waiting under keeper.lock(), and then reads the log. The log is declared before
 * the keeper, so it outlives the object that calls into it.
 */
#include "platform/terminal/screen_keeper.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace platform {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// Counts the keeper's sends, and whether each found every signal blocked.
struct SendLog {
  std::atomic<int> sends{0};
  std::atomic<bool> signalsLetThrough{false};
  void send() {
    sigset_t mask;
    // A null new set changes nothing: the call only reads the mask of the thread that runs send().
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    for (const int s : {SIGTERM, SIGHUP, SIGINT, SIGWINCH, SIGCONT, SIGTSTP, SIGALRM})
      if (sigismember(&mask, s) == 0) signalsLetThrough = true;
    // Counted last, so a test that has seen this send's count also sees its signal result.
    ++sends;
  }
};

// Waits until the keeper has sent `count` times; false after five seconds.
bool sendsReach(const SendLog& log, int count) {
  const auto until = SteadyClock::now() + std::chrono::seconds(5);
  while (log.sends < count) {
    if (SteadyClock::now() > until) return false;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return true;
}

TEST(ScreenKeeper, WorkOverWithinTheIntervalSendsNothing) {
  SendLog log;
  ScreenKeeper keeper(std::chrono::seconds(30));
  ASSERT_TRUE(keeper.start([&] { log.send(); }));
  for (int i = 0; i < 20; ++i) {
    const std::lock_guard<std::mutex> hold(keeper.lock());
    keeper.working();
    keeper.waiting();
  }
  std::this_thread::sleep_for(milliseconds(50));
  keeper.stop();
  EXPECT_EQ(log.sends, 0);
}

TEST(ScreenKeeper, SendsOnceAnIntervalWhileTheWorkGoesOnAndStopsWhenTheProgramWaits) {
  SendLog log;
  ScreenKeeper keeper(milliseconds(5));
  ASSERT_TRUE(keeper.start([&] { log.send(); }));
  {
    // The block frees the lock before the wait below; a send needs it, so holding on would run
    // sendsReach into its timeout.
    const std::lock_guard<std::mutex> hold(keeper.lock());
    keeper.working();
  }
  ASSERT_TRUE(sendsReach(log, 3)) << "sent " << log.sends << " times while working";
  int before = 0;
  {
    const std::lock_guard<std::mutex> hold(keeper.lock());
    keeper.waiting();
    before = log.sends;  // a send holds the lock: none runs from here on
  }
  // Twelve intervals of 5 ms, long enough for a keeper that went on sending to show.
  std::this_thread::sleep_for(milliseconds(60));
  EXPECT_EQ(log.sends, before);
  EXPECT_FALSE(log.signalsLetThrough) << "the keeper's thread takes signals the handlers expect";

  // The next work is kept as well.
  {
    const std::lock_guard<std::mutex> hold(keeper.lock());
    keeper.working();
  }
  EXPECT_TRUE(sendsReach(log, before + 1));
  keeper.stop();
}

TEST(ScreenKeeper, StopsWhileItWaitsForTimeAndCanStartAgain) {
  SendLog log;
  ScreenKeeper keeper(std::chrono::seconds(30));
  ASSERT_TRUE(keeper.start([&] { log.send(); }));
  {
    const std::lock_guard<std::mutex> hold(keeper.lock());
    keeper.working();
  }
  const auto before = SteadyClock::now();
  keeper.stop();  // must not wait out the 30 s
  // Well short of the 30 s interval, yet wide enough for a loaded machine.
  EXPECT_LT(SteadyClock::now() - before, std::chrono::seconds(20));
  EXPECT_EQ(log.sends, 0);
  ASSERT_TRUE(keeper.start([&] { log.send(); }));
  keeper.stop();
}

}  // namespace
}  // namespace platform

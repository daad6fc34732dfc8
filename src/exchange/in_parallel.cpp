#include "exchange/in_parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vellobox {

namespace {

// A thread for each processor: an export of 10,000 cards takes a third less time on fifteen
// than on eight, though the matcher's library takes a lock for each of its patterns. More than
// sixteen were never tried.
constexpr std::size_t kMostThreads = 16;
// The items a thread takes at a time, and the fewest that pay for starting one.
constexpr std::size_t kItemsTaken = 8;
constexpr std::size_t kFewestPerThread = 32;

}  // namespace

void InParallel(std::size_t count, const std::function<void(std::size_t)>& work) {
  const std::size_t processors = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  const std::size_t wanted = std::min({processors, kMostThreads, count / kFewestPerThread});
  std::atomic<std::size_t> next{0};
  std::exception_ptr thrown;
  std::mutex thrownLock;
  const auto take = [&]() {
    while (true) {
      const std::size_t from = next.fetch_add(kItemsTaken);
      if (from >= count) return;
      try {
        for (std::size_t i = from; i < std::min(count, from + kItemsTaken); ++i) work(i);
      } catch (...) {
        const std::lock_guard<std::mutex> held(thrownLock);
        if (!thrown) thrown = std::current_exception();
        next = count;  // the others stop at their next items
        return;
      }
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t t = 1; t < wanted; ++t) {
    try {
      threads.emplace_back(take);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones there are do the work
    }
  }
  take();
  for (std::thread& thread : threads) thread.join();
  if (thrown) std::rethrow_exception(thrown);
}

}  // namespace vellobox

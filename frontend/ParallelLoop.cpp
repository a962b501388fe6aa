/*
 * Shares out item numbers through one atomic counter, so a thread that finishes early simply takes
 * the next item.
 */
#include "frontend/ParallelLoop.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Interrupt.h"

namespace kelvane {

void ForEachInParallel(std::size_t count, int limit, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr firstFailure;
  std::mutex failureMutex;

  const auto run = [&] {
    while (!failed && platform::InterruptSignal() == 0) {
      const std::size_t item = next++;
      if (item >= count) return;
      try {
        work(item);
      } catch (...) {
        std::lock_guard lock(failureMutex);
        // Later exceptions are dropped; only the first can be rethrown to the caller.
        if (!firstFailure) firstFailure = std::current_exception();
        failed = true;
      }
    }
  };

  // The caller counts as a helper: limit 8 with 3 items starts 2 threads.
  const std::size_t helpers =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(limit, 1)), count);
  {
    // Leaving this scope joins the threads, so firstFailure can then be read without the lock.
    std::vector<std::jthread> threads;
    for (std::size_t i = 1; i < helpers; ++i) threads.emplace_back(run);
    run();
  }
  if (firstFailure) std::rethrow_exception(firstFailure);
}

}  // namespace kelvane

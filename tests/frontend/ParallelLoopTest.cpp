#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "frontend/ParallelLoop.h"

namespace kelvane {
namespace {

TEST(ForEachInParallel, RunsEveryItemOnceWithinTheLimit) {
  for (const int limit : {1, 3, 8}) {
    std::vector<std::atomic<int>> runs(40);
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    ForEachInParallel(runs.size(), limit, [&](std::size_t item) {
      const int now = ++running;
      int seen = most;
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ++runs[item];
      --running;
    });
    for (const auto& count : runs) EXPECT_EQ(count, 1);
    EXPECT_LE(most, limit);
    if (limit > 1) {
      EXPECT_GT(most, 1) << "items never overlapped";
    }
  }
}

TEST(ForEachInParallel, UsesTheCallingThread) {
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> ranOnCaller{false};
  ForEachInParallel(5, 1, [&](std::size_t) {
    if (std::this_thread::get_id() == caller) ranOnCaller = true;
  });
  EXPECT_TRUE(ranOnCaller);
}

TEST(ForEachInParallel, StopsAfterAFailureAndRethrowsIt) {
  std::atomic<int> started{0};
  EXPECT_THROW(ForEachInParallel(1000, 2,
                                 [&](std::size_t item) {
                                   ++started;
                                   if (item == 0) throw std::runtime_error("broken");
                                   std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                 }),
               std::runtime_error);
  EXPECT_LT(started, 1000);
}

TEST(ForEachInParallel, DoesNothingForNoItems) {
  ForEachInParallel(0, 4, [](std::size_t) { FAIL() << "an item ran"; });
}

}  // namespace
}  // namespace kelvane

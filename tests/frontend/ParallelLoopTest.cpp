#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "frontend/ParallelLoop.h"

namespace kelvane {
namespace {

// Items that wait for each other: the first `wanted` to start wait until that many run at once.
// The wait has a bound only so that a loop that never reaches `wanted` fails instead of hanging.
class Gathering {
 public:
  explicit Gathering(int wanted) : wanted_(wanted) {}

  void Join() {
    std::unique_lock lock(mutex_);
    most_ = std::max(most_, ++running_);
    if (running_ >= wanted_) met_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::minutes(1), [this] { return met_; });
    --running_;
  }
  int most() const { return most_; }

 private:
  const int wanted_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int running_ = 0;
  int most_ = 0;
  bool met_ = false;
};

TEST(ForEachInParallel, RunsEveryItemOnceAndAsManyAtOnceAsTheLimit) {
  for (const int limit : {1, 3, 8}) {
    std::vector<std::atomic<int>> runs(40);
    Gathering gathering(limit);
    ForEachInParallel(runs.size(), limit, [&](std::size_t item) {
      gathering.Join();
      ++runs[item];
    });
    for (const auto& count : runs) EXPECT_EQ(count, 1) << "limit " << limit;
    EXPECT_EQ(gathering.most(), limit);
  }
}

TEST(ForEachInParallel, WithALimitOfOneRunsInOrderOnTheCallingThread) {
  const auto caller = std::this_thread::get_id();
  std::vector<std::size_t> order;
  ForEachInParallel(5, 1, [&](std::size_t item) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    order.push_back(item);
  });
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

// One at a time, nothing starts after the item that failed, and its exception comes back.
TEST(ForEachInParallel, StartsNothingAfterAFailureAndRethrowsIt) {
  std::vector<std::size_t> started;
  try {
    ForEachInParallel(1000, 1, [&](std::size_t item) {
      started.push_back(item);
      if (item == 2) throw std::runtime_error("item 2");
      if (item == 3) throw std::logic_error("item 3");
    });
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::runtime_error& failure) {
    EXPECT_EQ(std::string(failure.what()), "item 2");
  }
  EXPECT_EQ(started, (std::vector<std::size_t>{0, 1, 2}));
}

// In parallel, the failure comes back only once the items still running have finished: they
// go on a while after it, so that a loop that returned at once would leave them running.
TEST(ForEachInParallel, RethrowsOnlyWhenTheRunningItemsHaveFinished) {
  std::atomic<int> running{0};
  Gathering gathering(4);
  EXPECT_THROW(ForEachInParallel(4, 4,
                                 [&](std::size_t item) {
                                   ++running;
                                   gathering.Join();
                                   if (item == 0) {
                                     --running;
                                     throw std::runtime_error("broken");
                                   }
                                   std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                   --running;
                                 }),
               std::runtime_error);
  EXPECT_EQ(running, 0);
}

TEST(ForEachInParallel, DoesNothingForNoItems) {
  std::atomic<int> runs{0};
  ForEachInParallel(0, 4, [&](std::size_t) { ++runs; });
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace kelvane

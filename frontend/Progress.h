#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace kelvane {

// One line on standard error that shows how far a batch is (files done, fakes, failures, time
// spent and left), kept only when standard error is a terminal and the report goes elsewhere.
// It is updated a few times a second and erased when the object goes.
class ProgressLine {
 public:
  // The counters are read under `lock`, the lock that guards them.
  ProgressLine(std::size_t total, const std::uint32_t& fake, const std::uint32_t& fail,
               std::mutex& lock);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void FileDone() { ++done_; }

 private:
  void Show();

  const std::size_t total_;
  const std::uint32_t& fake_;
  const std::uint32_t& fail_;
  std::mutex& countersLock_;
  std::atomic<std::size_t> done_{0};
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::mutex stopMutex_;
  std::condition_variable stopSignal_;
  bool stopping_ = false;
  std::thread updater_;
};

}  // namespace kelvane

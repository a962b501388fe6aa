/*
 * Runs a thread that redraws one status line until the object is destroyed. The constructor starts
 * it only when the line would not mix with a report on the same terminal; otherwise the other
 * methods have nothing to draw or erase. The counters and their lock are held by reference and
 * must outlive the object.
 */
#include "frontend/Progress.h"

#include "frontend/Duration.h"
#include "platform/Console.h"

namespace kelvane {
namespace {

constexpr std::chrono::milliseconds kUpdateInterval{250};

// Cuts off the fraction, so 1.9 s shows as 00:00:01.
std::string WholeSeconds(std::chrono::steady_clock::duration duration) {
  return FormatConstantDuration(std::chrono::duration_cast<std::chrono::seconds>(duration));
}

}  // namespace

ProgressLine::ProgressLine(std::size_t total, const std::uint32_t& fake, const std::uint32_t& fail,
                           std::mutex& lock)
    : total_(total), fake_(fake), fail_(fail), countersLock_(lock) {
  if (!platform::IsTerminal(platform::Stream::kError) ||
      platform::IsTerminal(platform::Stream::kOutput)) {
    return;
  }
  updater_ = std::thread([this] {
    // The wait releases stopMutex_ while it sleeps and tests stopping_ first, so a stop requested
    // before the wait begins is not missed.
    std::unique_lock stopLock(stopMutex_);
    while (!stopSignal_.wait_for(stopLock, kUpdateInterval, [this] { return stopping_; })) Show();
  });
}

ProgressLine::~ProgressLine() {
  if (!updater_.joinable()) return;
  {
    // The lock must be released before join, because the thread needs it to wake and see the flag.
    std::lock_guard stopLock(stopMutex_);
    stopping_ = true;
  }
  stopSignal_.notify_all();
  updater_.join();
  platform::WriteStandardError("\r\x1b[K");
}

void ProgressLine::Show() {
  std::uint32_t fake = 0;
  std::uint32_t fail = 0;
  {
    // Held only for the copy, so that writing to the terminal does not hold up the checks.
    std::lock_guard lock(countersLock_);
    fake = fake_;
    fail = fail_;
  }
  const std::size_t done = done_;
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict for a literal followed
  // by "+ std::to_string(...)" (its bug 105329).
  std::string line = "\r";
  for (const std::string& piece :
       {std::to_string(done), std::string("/"), std::to_string(total_), std::string(" files, "),
        std::to_string(fake), std::string(" fake, "), std::to_string(fail),
        std::string(" failed, "), WholeSeconds(elapsed), std::string(" elapsed")}) {
    line += piece;
  }
  // Also keeps the division below from dividing by zero. With 10 of 40 files done in 20 s, it is 2
  // s times 30, or 60 s left.
  if (done > 0) {
    line += ", about " + WholeSeconds(elapsed / done * (total_ - done)) + " left";
  }
  // The escape clears what a longer earlier line left behind.
  platform::WriteStandardError(line + "\x1b[K");
}

}  // namespace kelvane

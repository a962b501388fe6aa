/*
 * Holds the interruption as one atomic number that checks poll and that stays set.
 */
#include "platform/Interrupt.h"

#include <atomic>

#include "platform/Subprocess.h"

namespace kelvane::platform {
namespace {

std::atomic<int> interruptSignal{0};

}  // namespace

int InterruptSignal() { return interruptSignal.load(); }

void ThrowIfInterrupted() {
  if (const int signal = InterruptSignal()) throw Interrupted(signal);
}

void RequestInterrupt(int signal) {
  int none = 0;
  // Only the first signal sticks: after 2, a later 15 changes nothing. It is stored before the
  // children are stopped, which RegisterChild relies on.
  interruptSignal.compare_exchange_strong(none, signal);
  StopAllChildren();
}

}  // namespace kelvane::platform

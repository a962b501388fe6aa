#include "platform/Interrupt.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "platform/Subprocess.h"

namespace kelvane::platform {
namespace {

std::atomic<int> interruptSignal{0};

// One watch at a time: a thread that takes the interrupting signals, which every other thread
// blocks.
struct Watch {
  std::thread watcher;
  sigset_t watched;
  sigset_t previous;
  std::atomic<bool> stopping{false};
};
Watch watch;

}  // namespace

InterruptWatch::InterruptWatch() {
  sigemptyset(&watch.watched);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&watch.watched, signal);
  ::pthread_sigmask(SIG_BLOCK, &watch.watched, &watch.previous);
  // A closed standard output then shows as a failed write, which interrupts the checks.
  ::signal(SIGPIPE, SIG_IGN);
  watch.stopping = false;
  watch.watcher = std::thread([] {
    for (;;) {
      int signal = 0;
      if (::sigwait(&watch.watched, &signal) != 0) continue;
      if (watch.stopping) return;
      RequestInterrupt(signal);
    }
  });
}

InterruptWatch::~InterruptWatch() {
  watch.stopping = true;
  ::pthread_kill(watch.watcher.native_handle(), SIGTERM);
  watch.watcher.join();
  ::pthread_sigmask(SIG_SETMASK, &watch.previous, nullptr);
}

int InterruptSignal() { return interruptSignal.load(); }

void RequestInterrupt(int signal) {
  int none = 0;
  interruptSignal.compare_exchange_strong(none, signal);
  StopAllChildren();
}

}  // namespace kelvane::platform

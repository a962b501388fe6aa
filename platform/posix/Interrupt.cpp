#include "platform/Interrupt.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

namespace kelvane::platform {
namespace {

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

}  // namespace kelvane::platform

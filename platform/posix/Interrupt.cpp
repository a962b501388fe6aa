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
  int wakeUp = 0;  // a watched signal, sent to the watcher to end it
  std::atomic<bool> stopping{false};
};
Watch watch;

}  // namespace

InterruptWatch::InterruptWatch() {
  sigemptyset(&watch.watched);
  // Each of these would end the program at once; an "ignore" inherited from the caller (nohup,
  // a background job) is kept.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU}) {
    struct sigaction inherited {};
    if (::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    sigaddset(&watch.watched, signal);
    if (watch.wakeUp == 0) watch.wakeUp = signal;
  }
  ::pthread_sigmask(SIG_BLOCK, &watch.watched, &watch.previous);
  // A closed standard output then shows as a failed write, which interrupts the checks; a file
  // grown past the size limit shows as a failed write too, and the clean-up runs.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  watch.stopping = false;
  if (watch.wakeUp == 0) return;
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
  if (watch.watcher.joinable()) {
    ::pthread_kill(watch.watcher.native_handle(), watch.wakeUp);
    watch.watcher.join();
  }
  ::pthread_sigmask(SIG_SETMASK, &watch.previous, nullptr);
}

}  // namespace kelvane::platform

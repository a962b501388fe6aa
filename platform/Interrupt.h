#pragma once

#include <exception>

namespace kelvane::platform {

// Thrown by a check that stopped because the user interrupted the program. Whoever catches
// std::exception around a check catches this first, or lets it pass.
struct Interrupted : std::exception {
  explicit Interrupted(int number) : signal(number) {}
  const char* what() const noexcept override { return "interrupted"; }
  int signal;
};

// While this object lives, an interruption (Ctrl-C, a termination request, a closed standard
// output) does not end the process at once: it is recorded, every running child process is
// stopped, and the checks stop cleanly so that nothing is left behind. Create it on the main
// thread before any other thread starts.
class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;
};

// The signal number of the interruption, or 0 while there was none.
int InterruptSignal();

// Throws Interrupted once the program has been interrupted.
void ThrowIfInterrupted();

// Records an interruption and stops the running child processes.
void RequestInterrupt(int signal);

}  // namespace kelvane::platform

#pragma once

#include <sys/types.h>

#include <array>

#include "platform/Confinement.h"

namespace kelvane::platform {

// What a confined child is started with: all of it prepared before the fork, since the child may
// only make system calls until it starts the program.
struct ConfinedStart {
  char* const* arguments;    // null-terminated
  char* const* environment;  // null-terminated
  int pipeWriter;            // becomes `capturedStream`
  int capturedStream;        // 1 or 2
  // Become descriptors 3, 4 and 5 (or are closed), all above 5: the input, the program file
  // (started as it is) and the work folder.
  std::array<int, 3> passed;
  const Confinement& limits;
};

// Forks and starts the program confined (see Confinement), and returns the child's process
// number. Throws std::system_error when the program cannot be started.
pid_t StartConfined(const ConfinedStart& start);

}  // namespace kelvane::platform

#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelvane::platform {

// The sandbox of a child that decodes untrusted input. Linux: no new privileges, a Landlock rule
// set (the program may be started and read, the folder passed to it written; nothing else opened,
// no TCP, no signals or abstract sockets outside), a system-call filter (no sockets, ptrace,
// other programs, new processes, mounts, namespaces, keys, modules and the like; each refused
// with an error), limits (address space, file size, open files, no core dumps), its own process
// group, and death with the program. Windows: a job object (killed with the program, one
// process, a memory limit, no breakaway).
struct Confinement {
  bool enabled = false;
  std::uint64_t memoryBytes = 0;    // the address space (Windows: the committed memory)
  std::uint64_t fileSizeBytes = 0;  // the largest file the child may write
};

// What this system leaves out of the confinement, for one notice per run; nothing when it gives
// all of it.
std::optional<std::string> ConfinementShortfall();

}  // namespace kelvane::platform

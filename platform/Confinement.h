#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kelvane::platform {

// The sandbox of a child that decodes untrusted input. Linux: none of the caller's descriptors
// (the null device for all but the captured output), no new privileges, a Landlock rule set (the
// program may be started and read, the folder passed to it written; nothing else opened, no
// device ioctls, no TCP, no signals or abstract sockets outside), a system-call filter (only what
// FFmpeg calls: no change of any file's mode, owner, times or attributes, no sockets, ptrace,
// programs from memory or other programs, new processes, signals to other processes, terminal
// input; each refused with an error), limits (address space, file size, open files, no core
// dumps), its own process group, and death with the program. Windows: a job object (killed with
// the program, one process, a memory limit, no breakaway, no desktop, clipboard or global atoms)
// and no handle of the caller's but the captured output.
struct Confinement {
  bool enabled = false;
  std::uint64_t memoryBytes = 0;    // the address space (Windows: the committed memory)
  std::uint64_t fileSizeBytes = 0;  // the largest file the child may write
};

// What this system leaves out of the confinement, for one notice per run; nothing when it gives
// all of it.
std::optional<std::string> ConfinementShortfall();

}  // namespace kelvane::platform

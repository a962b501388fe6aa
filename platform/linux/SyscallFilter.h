#pragma once

#include <linux/filter.h>
#include <sys/types.h>

#include <cstddef>
#include <vector>

namespace kelvane::platform {

// The system-call filter of one confined child: an allow-list of what FFmpeg calls (memory,
// threads, reading and writing open files, opening and removing files, which Landlock governs,
// signals to itself), with a small margin for the C library. Everything else fails with an
// error rather than a kill: ENOSYS for a call not on the list, as on a kernel without it, and
// EPERM for a call on it with other arguments (a new process rather than a thread, a signal to
// another process, a program other than the one being started, an ioctl other than reading a
// terminal's settings). Built for the architecture the program is compiled for; a system call
// of another architecture is refused too.
class SyscallFilter {
 public:
  // Built before the fork: the only execveat allowed is the start's own, of the program
  // descriptor with exactly these argument and environment lists (the new program's memory holds
  // other ones).
  SyscallFilter(char* const* arguments, char* const* environment);
  SyscallFilter(const SyscallFilter&) = delete;
  SyscallFilter& operator=(const SyscallFilter&) = delete;

  // In the child, before the filter is loaded: the process it may signal, its own. Writes into
  // the built program only, as a child after a fork must.
  void SetOwnProcess(pid_t process);
  const sock_fprog& program() const { return program_; }

 private:
  std::vector<sock_filter> code_;
  std::vector<std::size_t> ownProcessChecks_;  // the instructions that compare with it
  sock_fprog program_{};
};

}  // namespace kelvane::platform

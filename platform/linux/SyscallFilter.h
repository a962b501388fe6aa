#pragma once

#include <linux/filter.h>

namespace kelvane::platform {

// The system-call filter of a confined child: it refuses, with an error rather than a kill,
// what a decoder never needs (sockets, ptrace and reading other processes, starting programs
// other than through the program descriptor, new processes, mounts and namespaces, keys,
// modules, BPF, io_uring, and the like); threads may still be made. Built for the architecture
// the program is compiled for; a system call of another architecture is refused too.
const sock_fprog& ConfinedSyscallFilter();

}  // namespace kelvane::platform

#include "platform/linux/Confinement.h"

#include <fcntl.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "platform/Subprocess.h"
#include "platform/linux/Landlock.h"
#include "platform/linux/SyscallFilter.h"
#include "platform/posix/Descriptor.h"

namespace kelvane::platform {
namespace {

// Where the child keeps the end of the pipe that tells the program why the start failed; it
// closes on a successful start.
constexpr int kFailureDescriptor = kInheritedFolderDescriptor + 1;
constexpr rlim_t kOpenFiles = 64;
constexpr char kProgramThroughProc[] = "/proc/self/fd/4";
static_assert(kInheritedProgramDescriptor == 4);

[[noreturn]] void Fail(int failure) {
  const int error = errno;
  ::write(failure, &error, sizeof error);
  ::_exit(127);
}

// Never above the caller's own hard limit, which no unprivileged process may raise: a lower one
// is kept, and only a file that needs more fails.
void Limit(int resource, rlim_t value, int failure) {
  rlimit limit{};
  if (::getrlimit(resource, &limit) != 0) Fail(failure);
  limit.rlim_cur = limit.rlim_max = std::min(value, limit.rlim_max);
  if (::setrlimit(resource, &limit) != 0) Fail(failure);
}

// In the child, between fork and the start: system calls only (another thread of the program
// may have held a lock of the allocator at the fork).
[[noreturn]] void Confine(const ConfinedStart& start, SyscallFilter& filter, pid_t parent,
                          int ruleset, int failure) {
  // Its own process group, so that a terminal's signals reach the program only; and killed
  // when the program dies, even if that happened before this line.
  ::setpgid(0, 0);
  filter.SetOwnProcess(::getpid());
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGXFSZ, SIG_DFL);
  ::umask(077);  // the tool's files in the work folder are for the program alone

  if (::dup2(failure, kFailureDescriptor) < 0) Fail(failure);
  failure = kFailureDescriptor;
  ::fcntl(failure, F_SETFD, FD_CLOEXEC);
  // The null device for its input and its other output, so that it holds none of the caller's
  // terminal or report.
  const int nothing = ::open("/dev/null", O_RDWR);
  const int otherStream = start.capturedStream == STDOUT_FILENO ? STDERR_FILENO : STDOUT_FILENO;
  if (nothing < 0 || ::dup2(nothing, STDIN_FILENO) < 0) Fail(failure);
  if (::dup2(nothing, otherStream) < 0) Fail(failure);
  if (::dup2(start.pipeWriter, start.capturedStream) < 0) Fail(failure);
  for (std::size_t i = 0; i < start.passed.size(); ++i) {
    const int target = kInheritedInputDescriptor + static_cast<int>(i);
    if (start.passed[i] >= 0) {
      if (::dup2(start.passed[i], target) < 0) Fail(failure);
    } else {
      ::close(target);
    }
  }
  // The program file is started through its descriptor, which the program then no longer has.
  ::fcntl(kInheritedProgramDescriptor, F_SETFD, FD_CLOEXEC);

  Limit(RLIMIT_CORE, 0, failure);
  Limit(RLIMIT_NOFILE, kOpenFiles, failure);
  if (start.limits.memoryBytes != 0) Limit(RLIMIT_AS, start.limits.memoryBytes, failure);
  if (start.limits.fileSizeBytes != 0) Limit(RLIMIT_FSIZE, start.limits.fileSizeBytes, failure);
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) Fail(failure);
  if (ruleset >= 0 && ::syscall(SYS_landlock_restrict_self, ruleset, 0) != 0) Fail(failure);
  ::syscall(SYS_close_range, kFailureDescriptor + 1, ~0U, 0);
  // Without filters in the kernel, the rest of the confinement still holds.
  if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter.program()) != 0 && errno != EINVAL) {
    Fail(failure);
  }
  ::syscall(SYS_execveat, kInheritedProgramDescriptor, "", start.arguments, start.environment,
            AT_EMPTY_PATH);
  // An emulator without execveat (qemu-user 7) starts the same file through /proc, and opens it
  // again in the new program: there the descriptor has to stay open.
  if (errno == ENOSYS) {
    ::fcntl(kInheritedProgramDescriptor, F_SETFD, 0);
    ::execve(kProgramThroughProc, start.arguments, start.environment);
  }
  Fail(failure);
}

}  // namespace

pid_t StartConfined(const ConfinedStart& start) {
  // Prepared before the fork, which only system calls may follow.
  SyscallFilter filter(start.arguments, start.environment);
  const Descriptor ruleset(CreateLandlockRuleset(start.passed[1], start.passed[2]));
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot create a pipe");
  }
  const Descriptor failureReader(ends[0]);
  Descriptor failureWriter(ends[1]);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    // The child ends in a start or an exit: no destructor of the parent's runs in it.
    ::close(failureReader.get());
    Confine(start, filter, parent, ruleset.get(), failureWriter.get());
  }
  const int forkError = errno;
  // Closed here, so that the read below ends when the child starts the program.
  failureWriter = Descriptor();
  if (child < 0) {
    throw std::system_error(forkError, std::generic_category(), "cannot start a child process");
  }
  int error = 0;
  ssize_t count = 0;
  do {
    count = ::read(failureReader.get(), &error, sizeof error);
  } while (count < 0 && errno == EINTR);
  if (count == sizeof error) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    throw std::system_error(error, std::generic_category(), "cannot start the program");
  }
  return child;
}

std::optional<std::string> ConfinementShortfall() {
  // Filters are there when the kernel asks for one (EFAULT for none given), not when it knows
  // no such mode (EINVAL).
  const bool filters =
      ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, nullptr) != 0 && errno == EFAULT;
  const int landlock = LandlockAbi();
  std::string missing;
  if (landlock == 0) missing = "Landlock (file-system and network rules)";
  if (!filters) missing += std::string(missing.empty() ? "" : " and ") + "system-call filters";
  if (missing.empty()) return std::nullopt;
  return "this system's kernel offers no " + missing +
         ": FFmpeg runs with the rest of its confinement";
}

}  // namespace kelvane::platform

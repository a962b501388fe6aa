#include "platform/linux/SyscallFilter.h"

#include <asm/ioctls.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/prctl.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "platform/Subprocess.h"

namespace kelvane::platform {
namespace {

#if defined(__x86_64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_X86_64;
constexpr unsigned kForeignCalls = 0x40000000U;  // the x32 calls share the architecture
#elif defined(__aarch64__)
constexpr unsigned kArchitecture = AUDIT_ARCH_AARCH64;
constexpr unsigned kForeignCalls = 0;
#else
#error "no system-call filter for this architecture"
#endif
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "an argument's low word comes first");

constexpr unsigned kNumber = offsetof(seccomp_data, nr);
constexpr unsigned kArch = offsetof(seccomp_data, arch);
// The low word of an argument, all of an int the kernel reads (it ignores the high word).
constexpr unsigned Argument(int index) {
  return offsetof(seccomp_data, args) + static_cast<unsigned>(index) * sizeof(__u64);
}
constexpr unsigned HighWord(int index) { return Argument(index) + sizeof(__u32); }

constexpr __u32 kAllow = SECCOMP_RET_ALLOW;
constexpr __u32 kRefuse = SECCOMP_RET_ERRNO | EPERM;
// Also what makes the C library fall back from clone3, whose flags a filter cannot see, to clone.
constexpr __u32 kUnknown = SECCOMP_RET_ERRNO | ENOSYS;

// What FFmpeg was seen to call over every kind of check (the files of the end-to-end tests, an
// hour-long file with its spill file, both runs of kelvane-spectrum), the most frequent first,
// and what the C library's start, threads, signals, sleeps and exit may call instead.
const int kAllowed[] = {
    SYS_futex,
    SYS_read,
    SYS_lseek,
    SYS_write,
    SYS_mprotect,
    SYS_rt_sigprocmask,
    SYS_mmap,
    SYS_munmap,
    SYS_set_robust_list,
    SYS_rseq,
    SYS_madvise,
    SYS_exit,
    SYS_newfstatat,
    SYS_openat,
    SYS_close,
    SYS_rt_sigaction,
    SYS_brk,
    SYS_sched_getaffinity,
    SYS_getrusage,
    SYS_mremap,
    SYS_dup,
    SYS_getrandom,
    SYS_set_tid_address,
    SYS_pselect6,
    SYS_exit_group,
#ifdef __x86_64__
    SYS_arch_prctl,
    SYS_readlink,
    SYS_unlink,
    SYS_open,
    SYS_stat,
    SYS_lstat,
    SYS_access,
    SYS_dup2,
    SYS_poll,
    SYS_select,
    SYS_time,
#endif
    SYS_readlinkat,
    SYS_unlinkat,
    SYS_fstat,
    SYS_statx,
    SYS_faccessat,
    SYS_faccessat2,
    SYS_pread64,
    SYS_pwrite64,
    SYS_readv,
    SYS_writev,
    SYS_dup3,
    SYS_ftruncate,
    SYS_fsync,
    SYS_fdatasync,
    SYS_ppoll,
    SYS_close_range,
    SYS_rt_sigreturn,
    SYS_sigaltstack,
    SYS_restart_syscall,
    SYS_sched_yield,
    SYS_nanosleep,
    SYS_clock_nanosleep,
    SYS_clock_gettime,
    SYS_clock_getres,
    SYS_gettimeofday,
    SYS_getpid,
    SYS_getppid,
    SYS_gettid,
    SYS_getuid,
    SYS_geteuid,
    SYS_getgid,
    SYS_getegid,
    SYS_uname,
    SYS_sysinfo,
    SYS_getcwd,
};

// The calls that may signal: only the process itself (kill, and to a thread of its own group).
const int kSignalling[] = {SYS_kill, SYS_tgkill, SYS_rt_sigqueueinfo, SYS_rt_tgsigqueueinfo};

class Assembler {
 public:
  explicit Assembler(std::vector<sock_filter>& code) : code_(code) {}

  void Statement(__u16 op, __u32 k) { code_.push_back(BPF_STMT(op, k)); }
  void Jump(__u16 op, __u32 k, __u8 yes, __u8 no) { code_.push_back(BPF_JUMP(op, k, yes, no)); }
  void Return(__u32 action) { Statement(BPF_RET | BPF_K, action); }
  void Load(unsigned offset) { Statement(BPF_LD | BPF_W | BPF_ABS, offset); }
  // Skips the next `length` instructions unless the call is this one.
  void OnCall(int call, std::size_t length) {
    Jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(call), 0, static_cast<__u8>(length));
  }

  // The call is allowed when the word at `offset` is one of the values, else refused.
  void AllowWhenOneOf(int call, unsigned offset, std::initializer_list<__u32> values) {
    OnCall(call, values.size() + 3);
    Load(offset);
    std::size_t left = values.size();
    for (const __u32 value : values) {
      Jump(BPF_JMP | BPF_JEQ | BPF_K, value, static_cast<__u8>(left), 0);
      --left;
    }
    Return(kRefuse);
    Return(kAllow);
  }

  // The call is allowed when every word has its value, else refused; the index of each compare.
  std::vector<std::size_t> AllowWhenAll(int call,
                                        std::initializer_list<std::pair<unsigned, __u32>> words) {
    OnCall(call, 2 * words.size() + 2);
    std::vector<std::size_t> compares;
    std::size_t left = words.size();
    for (const auto& [offset, value] : words) {
      Load(offset);
      compares.push_back(code_.size());
      --left;
      Jump(BPF_JMP | BPF_JEQ | BPF_K, value, 0, static_cast<__u8>(2 * left + 1));
    }
    Return(kAllow);
    Return(kRefuse);
    return compares;
  }

 private:
  std::vector<sock_filter>& code_;
};

// One word of a pointer argument and its value.
std::pair<unsigned, __u32> Pointer(int index, bool high, const void* pointer) {
  const auto value = reinterpret_cast<std::uintptr_t>(pointer);
  return {high ? HighWord(index) : Argument(index),
          static_cast<__u32>(high ? static_cast<std::uint64_t>(value) >> 32 : value)};
}

}  // namespace

SyscallFilter::SyscallFilter(char* const* arguments, char* const* environment) {
  Assembler assemble(code_);
  assemble.Load(kArch);
  assemble.Jump(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0);
  assemble.Return(SECCOMP_RET_KILL_PROCESS);
  assemble.Load(kNumber);
  if (kForeignCalls != 0) {
    assemble.Jump(BPF_JMP | BPF_JGE | BPF_K, kForeignCalls, 0, 1);
    assemble.Return(kRefuse);
  }
  for (const int call : kAllowed) {
    assemble.OnCall(call, 1);
    assemble.Return(kAllow);
  }
  // clone: threads only, never a new process or namespace.
  assemble.OnCall(SYS_clone, 4);
  assemble.Load(Argument(0));
  assemble.Jump(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 1, 0);
  assemble.Return(kRefuse);
  assemble.Return(kAllow);
  // Reading a terminal's settings (the C library asks whether an output is one); never typing
  // into one (TIOCSTI) or taking over a console (TIOCLINUX).
  assemble.AllowWhenOneOf(SYS_ioctl, Argument(1), {TCGETS, TIOCGWINSZ, FIONREAD});
  // No owner for a descriptor's signals (F_SETOWN, F_SETSIG), which could signal another process.
  assemble.AllowWhenOneOf(SYS_fcntl, Argument(1),
                          {F_GETFD, F_SETFD, F_GETFL, F_SETFL, F_DUPFD, F_DUPFD_CLOEXEC});
  assemble.AllowWhenOneOf(SYS_prctl, Argument(0), {PR_SET_NAME, PR_GET_NAME});
  // Its own limits only: prlimit of another process of the user's would change that one's.
  assemble.AllowWhenOneOf(SYS_prlimit64, Argument(0), {0});
  for (const int call : kSignalling) {
    const std::vector<std::size_t> compare = assemble.AllowWhenAll(call, {{Argument(0), 0}});
    ownProcessChecks_.push_back(compare.front());
  }
  // execveat: the start's own only, of the program descriptor, with the start's lists. A program
  // that took over the tool does not know where those lay in Kelvane's memory, which it never
  // shared, so it cannot start another program, nor itself again, even through that descriptor.
  assemble.AllowWhenAll(SYS_execveat, {{Argument(0), kInheritedProgramDescriptor},
                                       {Argument(4), AT_EMPTY_PATH},
                                       Pointer(2, false, arguments),
                                       Pointer(2, true, arguments),
                                       Pointer(3, false, environment),
                                       Pointer(3, true, environment)});
  assemble.Return(kUnknown);
  program_ = {static_cast<unsigned short>(code_.size()), code_.data()};
}

void SyscallFilter::SetOwnProcess(pid_t process) {
  for (const std::size_t compare : ownProcessChecks_) {
    code_[compare].k = static_cast<__u32>(process);
  }
}

}  // namespace kelvane::platform

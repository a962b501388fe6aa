#include "platform/linux/SyscallFilter.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <vector>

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

constexpr unsigned kNumber = offsetof(seccomp_data, nr);
constexpr unsigned kArch = offsetof(seccomp_data, arch);
constexpr unsigned Argument(int index) {
  return offsetof(seccomp_data, args) + static_cast<unsigned>(index) * sizeof(__u64);
}

constexpr __u32 kAllow = SECCOMP_RET_ALLOW;
constexpr __u32 kRefuse = SECCOMP_RET_ERRNO | EPERM;
constexpr __u32 kUnknown = SECCOMP_RET_ERRNO | ENOSYS;

const int kRefused[] = {
    SYS_socket,
    SYS_socketpair,
    SYS_connect,
    SYS_bind,
    SYS_listen,
    SYS_accept,
    SYS_accept4,
    SYS_ptrace,
    SYS_process_vm_readv,
    SYS_process_vm_writev,
    SYS_execve,
    SYS_mount,
    SYS_umount2,
    SYS_pivot_root,
    SYS_chroot,
    SYS_unshare,
    SYS_setns,
    SYS_keyctl,
    SYS_add_key,
    SYS_request_key,
    SYS_init_module,
    SYS_finit_module,
    SYS_delete_module,
    SYS_kexec_load,
    SYS_kexec_file_load,
    SYS_bpf,
    SYS_perf_event_open,
    SYS_userfaultfd,
    SYS_io_uring_setup,
    SYS_io_uring_enter,
    SYS_io_uring_register,
    SYS_swapon,
    SYS_swapoff,
    SYS_reboot,
    SYS_settimeofday,
    SYS_clock_settime,
    SYS_open_by_handle_at,
    SYS_name_to_handle_at,
    SYS_fanotify_init,
    SYS_kcmp,
    SYS_fsopen,
    SYS_fsmount,
    SYS_fspick,
    SYS_move_mount,
    SYS_open_tree,
    SYS_mount_setattr,
    SYS_quotactl,
    SYS_acct,
    SYS_syslog,
    SYS_pidfd_getfd,
#ifdef SYS_fork
    SYS_fork,
    SYS_vfork,
#endif
};

std::vector<sock_filter> Build() {
  std::vector<sock_filter> code;
  const auto statement = [&](__u16 op, __u32 k) { code.push_back(BPF_STMT(op, k)); };
  const auto jump = [&](__u16 op, __u32 k, __u8 yes, __u8 no) {
    code.push_back(BPF_JUMP(op, k, yes, no));
  };
  statement(BPF_LD | BPF_W | BPF_ABS, kArch);
  jump(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0);
  statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS);
  statement(BPF_LD | BPF_W | BPF_ABS, kNumber);
  if (kForeignCalls != 0) {
    jump(BPF_JMP | BPF_JGE | BPF_K, kForeignCalls, 0, 1);
    statement(BPF_RET | BPF_K, kRefuse);
  }
  for (const int call : kRefused) {
    jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(call), 0, 1);
    statement(BPF_RET | BPF_K, kRefuse);
  }
  // The C library falls back from clone3, whose flags a filter cannot see, to clone.
  jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 0, 1);
  statement(BPF_RET | BPF_K, kUnknown);
  // clone: threads only, never a new process or namespace.
  jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 4);
  statement(BPF_LD | BPF_W | BPF_ABS, Argument(0));
  jump(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 1, 0);
  statement(BPF_RET | BPF_K, kRefuse);
  statement(BPF_RET | BPF_K, kAllow);
  // execveat: only the program descriptor itself, as the start does it.
  jump(BPF_JMP | BPF_JEQ | BPF_K, SYS_execveat, 0, 6);
  statement(BPF_LD | BPF_W | BPF_ABS, Argument(0));
  jump(BPF_JMP | BPF_JEQ | BPF_K, kInheritedProgramDescriptor, 0, 2);
  statement(BPF_LD | BPF_W | BPF_ABS, Argument(4));
  jump(BPF_JMP | BPF_JEQ | BPF_K, AT_EMPTY_PATH, 1, 0);
  statement(BPF_RET | BPF_K, kRefuse);
  statement(BPF_RET | BPF_K, kAllow);
  statement(BPF_RET | BPF_K, kAllow);  // everything else
  return code;
}

}  // namespace

const sock_fprog& ConfinedSyscallFilter() {
  static const std::vector<sock_filter> code = Build();
  static const sock_fprog program{static_cast<unsigned short>(code.size()),
                                  const_cast<sock_filter*>(code.data())};
  return program;
}

}  // namespace kelvane::platform

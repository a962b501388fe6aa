#include "platform/linux/Landlock.h"

#include <linux/landlock.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace kelvane::platform {
namespace {

// The kernel's interface as of ABI 6, spelled out here: Debian 12's headers know only ABI 3.
struct RulesetAttributes {
  std::uint64_t handledAccessFs;
  std::uint64_t handledAccessNet;  // ABI 4
  std::uint64_t scoped;            // ABI 6
};

struct PathBeneath {
  std::uint64_t allowedAccess;
  std::int32_t parentFd;
} __attribute__((packed));

constexpr std::uint64_t kExecute = 1ULL << 0;
constexpr std::uint64_t kWriteFile = 1ULL << 1;
constexpr std::uint64_t kReadFile = 1ULL << 2;
constexpr std::uint64_t kReadDir = 1ULL << 3;
constexpr std::uint64_t kRemoveFile = 1ULL << 5;
constexpr std::uint64_t kMakeReg = 1ULL << 8;
constexpr std::uint64_t kTruncate = 1ULL << 14;  // ABI 3
constexpr std::uint64_t kNetBindAndConnectTcp = 3;
constexpr std::uint64_t kScopeAbstractUnixSocket = 1ULL << 0;  // ABI 6
constexpr std::uint64_t kScopeSignal = 1ULL << 1;              // ABI 6

// Every file-system right of the ABI, none of them granted beyond the rules below: 13 in ABI 1,
// then Refer (2), Truncate (3), IoctlDev (5: no ioctl on a device the child opens).
std::uint64_t FileSystemRights(int abi) {
  int count = 13;
  if (abi >= 2) count = 14;
  if (abi >= 3) count = 15;
  if (abi >= 5) count = 16;
  return (1ULL << count) - 1;
}

void AddRule(int ruleset, int target, std::uint64_t access) {
  if (target < 0) return;
  const PathBeneath rule{access, target};
  // A file of no path (a program in memory) cannot have a rule, and needs none.
  ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
}

}  // namespace

int LandlockAbi() {
  static const int abi = [] {
    const long version =
        ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return version < 0 ? 0 : static_cast<int>(version);
  }();
  return abi;
}

int CreateLandlockRuleset(int program, int folder) {
  const int abi = LandlockAbi();
  if (abi == 0) return -1;
  const std::uint64_t rights = FileSystemRights(abi);
  const RulesetAttributes attributes{rights, abi >= 4 ? kNetBindAndConnectTcp : 0,
                                     abi >= 6 ? kScopeAbstractUnixSocket | kScopeSignal : 0};
  const std::size_t size = abi >= 6   ? sizeof attributes
                           : abi >= 4 ? offsetof(RulesetAttributes, scoped)
                                      : offsetof(RulesetAttributes, handledAccessNet);
  const int ruleset =
      static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, size, 0));
  if (ruleset < 0) return -1;
  AddRule(ruleset, program, kExecute | kReadFile);
  AddRule(ruleset, folder,
          (kReadFile | kWriteFile | kReadDir | kRemoveFile | kMakeReg | kTruncate) & rights);
  return ruleset;
}

}  // namespace kelvane::platform

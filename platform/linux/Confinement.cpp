#include "platform/Confinement.h"

#include <linux/seccomp.h>
#include <sys/prctl.h>

#include <cerrno>

#include "platform/linux/Landlock.h"

namespace kelvane::platform {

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
